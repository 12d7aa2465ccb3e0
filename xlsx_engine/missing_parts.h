// missing_parts.h -- the parts a damaged local header hid, taken from the source's own directory.
#pragma once

#include <exception>
#include <string>
#include <thread>

#include "temporary_objects.h"

namespace kendor {

// The source itself unpacked a second time (through its own central directory when that is
// sound) into a fresh temporary folder, for the files the first unpacking lacks or holds
// shorter: a member whose local header is damaged is invisible to a local-header scan but still
// listed in the directory. Where more than one thread may be used (WorkerThreadCount) the
// unpacking starts at once on a thread of its own, beside the container's repair and first
// unpacking; otherwise it runs when the parts are taken. Either way the same files are taken.
class SourceParts {
 public:
  explicit SourceParts(std::string source);
  // Waits for the unpacking; the folder and what is left in it are removed.
  ~SourceParts();
  SourceParts(const SourceParts&) = delete;
  SourceParts& operator=(const SourceParts&) = delete;

  // Moves into `workFolder` every file it lacks or holds shorter; folders are created as needed.
  // True when a file was taken over. An exception of the unpacking is thrown here.
  bool MoveMissingInto(const std::string& workFolder);

 private:
  void Unpack();

  std::string source_;
  TemporaryFolder folder_;
  bool unpacked_ = false;
  bool ran_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the members it uses exist
};

}  // namespace kendor
