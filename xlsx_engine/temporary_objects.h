// temporary_objects.h -- the run's temporary archive and work folder: their names, and owners that
// remove them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kendor {

// The temporary archive of a run, created empty and private in the temporary folder; empty
// when no name could be created.
std::string CreateTemporaryArchive();
// The work folder of a run, created private in the temporary folder; empty on failure.
std::string CreateWorkFolder();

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
