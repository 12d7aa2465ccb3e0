// temporary_objects.h -- the run's temporary archive and work folders: their names, owners that
// lock and remove them, and the removal of those a killed run left behind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kendor {

// The temporary archive of a run, created empty and private in the temporary folder; empty
// when no name could be created. Its name carries this process's id and random characters:
// "tessary<pid>-XXXXXX.tmp".
std::string CreateTemporaryArchive();
// A work folder of a run, created private in the temporary folder ("tessary<pid>-XXXXXX");
// empty on failure.
std::string CreateWorkFolder();

// Removes from the temporary folder the archives and work folders of runs whose process has
// gone without cleaning up (killed, or the machine stopped): the process named in the object's
// name no longer exists and nobody holds the object's lock. Objects of other users, and names
// this library does not make, are left alone.
void RemoveStaleTemporaryObjects();

// Locks a temporary file for as long as it lives and removes it when it goes out of scope,
// whichever way the run leaves.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }
  // Deletes the file now.
  void Remove();

 private:
  std::string path_;
  int lock_ = -1;
};
// Locks a work folder for as long as it lives; empties and removes it when it goes out of
// scope, whichever way the run leaves.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string path);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

}  // namespace kendor
