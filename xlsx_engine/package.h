// package.h -- preparing a damaged package for reading: container repair and temporary names.
#pragma once

#include <cstdint>
#include <string>

namespace kendor {

// Has pallis (loaded from this library's own folder for the one call) rebuild the container at
// `source` into `archive`. False when pallis is missing or recovered nothing.
bool RepairContainer(const std::u16string& source, const std::u16string& archive);

// The temporary archive of a run, created empty and private in the temporary folder; empty
// when no name could be created.
std::string CreateTemporaryArchive();

// Removes a file when it goes out of scope, whichever way the run leaves.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kendor
