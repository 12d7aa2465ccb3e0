// package.h -- preparing a damaged package for reading: container repair, unpacking into a
// private work folder, finding parts by name, and the run's temporary names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "communicator.h"

namespace kendor {

// Has pallis (loaded from this library's own folder for the one call) rebuild the container at
// `source` into `archive`. False when pallis is missing or recovered nothing.
bool RepairContainer(const std::u16string& source, const std::u16string& archive);

// Unpacks the rebuilt archive into `folder`, keeping its folder tree. Damaged, renamed or skipped
// members are told to the host as log lines, each one of the library's texts in the host's
// language. False when no file could be written.
bool UnpackContainer(const std::string& archive, const std::string& folder,
                     const CCommunicator& communicator);

// Unpacks the source itself (through its own central directory when that is sound) into a
// fresh temporary folder and moves into `workFolder` every file that the first unpacking lacks or
// holds shorter: a member whose local header is damaged is invisible to a local-header scan but
// still listed in the directory. True when a file was taken over.
bool TakeMissingPartsFromSource(const std::string& source, const std::string& workFolder);

// The temporary archive of a run, created empty and private in the temporary folder; empty
// when no name could be created.
std::string CreateTemporaryArchive();
// The work folder of a run, created private in the temporary folder; empty on failure.
std::string CreateWorkFolder();

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  bool isFolder = false;
};
// The entries of `folder` (symbolic links are neither followed nor listed as folders) in a
// stable order: by name ignoring case, digit runs compared as numbers (sheet2 before sheet10).
std::vector<FolderEntry> ListFolder(const std::string& folder);

// Depth-first search under `folder` for a file (or, with `wantFolder`, a folder) whose name
// equals `name` ignoring case; entries are visited in ListFolder order and the first match
// wins. The full path, or empty.
std::string FindPart(const std::string& folder, std::string_view name, bool wantFolder);

// Deletes everything inside `folder`, leaving the folder itself. True when everything went.
bool DeleteFolderContents(const std::string& folder);

// Removes a file when it goes out of scope, whichever way the run leaves.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }
  // Deletes the file now.
  void Remove();

 private:
  std::string path_;
};

// Empties and removes a folder when it goes out of scope, whichever way the run leaves.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string path) : path_(std::move(path)) {}
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kendor
