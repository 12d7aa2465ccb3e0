// paths.h -- path helpers, the temporary folder and exclusively created temporary names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kendor {

constexpr char kPathSeparator = '/';

// $TMPDIR when it names an absolute path, else /tmp; always with a trailing separator. The empty
// string when the result would be unusable (longer than the system allows).
std::string GetTempFolder();

// The part after the last separator; the whole path when it has none.
std::string FileNamePart(std::string_view path);
// The part before the last dot, when that dot belongs to the file name; else the whole path.
std::string StripExtension(std::string_view path);
// The extension from the last dot of the file name, dot included; empty when there is none.
std::string ExtensionPart(std::string_view path);
// The path with one trailing separator; an empty path stays empty.
std::string AddTrailingBackslash(std::string_view path);
// The path without one final separator. Throws std::invalid_argument for an empty path.
std::string RemoveTrailingBackslash(std::string_view path);
// With `folderWanted`, whether the path (one trailing separator removed) is an existing folder;
// otherwise whether it is an existing entry that is not a folder.
bool PathExists(std::string_view path, bool folderWanted);

// True only when another program holds the file locked in a way that conflicts with reading it
// while denying others write access; every other failure (missing file, no rights) is false.
bool IsSharingViolation(const std::string& path);

// Creates the file exclusively with mode 0600; false when the name is taken or creation fails.
bool CreateFileExclusively(const std::string& path);
// Creates the folder with mode 0700; false when the name is taken or creation fails.
bool CreateFolderExclusively(const std::string& path);

// Forms folder + prefix + number + suffix starting at `counter`, creating it exclusively (a file,
// or with `folder` a folder); a taken name raises the counter and tries again. The counter is left
// at the number used. Returns the path created, or empty when no name could be created.
std::string CreateNumberedTempFile(const std::string& folder, const std::string& prefix,
                                   const std::string& suffix, uint32_t& counter);
std::string CreateNumberedTempFolder(const std::string& folder, const std::string& prefix,
                                     uint32_t& counter);
// A new, uniquely named, empty private file in `folder` whose name begins with `prefix`.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

}  // namespace kendor
