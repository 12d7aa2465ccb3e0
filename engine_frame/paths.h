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

// A new, empty private file (mode 0600) in `folder` named `prefix`, six random characters and
// `suffix`, created exclusively; a name that is taken is retried with other random characters,
// so names planted in a shared folder are stepped over and cannot be exhausted the way a
// counter's can. Empty when no file could be created.
std::string CreateTempFile(const std::string& folder, const std::string& prefix,
                           const std::string& suffix);
// The same for a private folder (mode 0700), named `prefix` and six random characters.
std::string CreateTempFolder(const std::string& folder, const std::string& prefix);
// CreateTempFile without a suffix.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

}  // namespace kendor
