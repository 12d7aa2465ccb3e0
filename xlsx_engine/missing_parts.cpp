// missing_parts.cpp -- the parts the first unpacking lacks, merged in from a second one.
#include "missing_parts.h"

#include <sys/stat.h>

#include <cstdint>
#include <system_error>
#include <utility>

#include "folder_listing.h"
#include "kendor/unpack/unpack.h"
#include "kendor/worker_threads.h"
#include "paths.h"

namespace kendor {
namespace {

bool IsRegularFile(const std::string& path, uint64_t& size) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

// Moves the files of `from` that `into` lacks or holds shorter; folders are created as needed.
bool MergeTree(const std::string& from, const std::string& into, int depth) {
  if (depth > kMaxFolderDepth) return false;
  bool taken = false;
  for (const FolderEntry& entry : ListFolder(from)) {
    const std::string source = AddTrailingBackslash(from) + entry.name;
    const std::string target = AddTrailingBackslash(into) + entry.name;
    if (entry.isFolder) {
      struct stat info {};
      if (::lstat(target.c_str(), &info) != 0) {
        if (::mkdir(target.c_str(), 0700) != 0) continue;
      } else if (!S_ISDIR(info.st_mode)) {
        continue;
      }
      taken = MergeTree(source, target, depth + 1) || taken;
      continue;
    }
    uint64_t sourceSize = 0;
    uint64_t targetSize = 0;
    if (!IsRegularFile(source, sourceSize)) continue;
    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (exists && !(IsRegularFile(target, targetSize) && targetSize < sourceSize)) continue;
    if (::rename(source.c_str(), target.c_str()) == 0) taken = true;
  }
  return taken;
}

}  // namespace

SourceParts::SourceParts(std::string source)
    : source_(std::move(source)), folder_(CreateWorkFolder()) {
  if (WorkerThreadCount() > 1) {
    try {
      thread_ = std::thread([this] { Unpack(); });
    } catch (const std::system_error&) {
      // No thread to spare: the unpacking runs when its parts are asked for, as with one.
    }
  }
}

SourceParts::~SourceParts() {
  if (thread_.joinable()) thread_.join();
}

void SourceParts::Unpack() {
  try {
    unpacked_ =
        !folder_.Path().empty() &&
        unpack::UnpackArchive(source_, folder_.Path(), unpack::UnpackLimits{}, unpack::LogSink{});
  } catch (...) {
    failure_ = std::current_exception();
  }
}

bool SourceParts::MoveMissingInto(const std::string& workFolder) {
  if (thread_.joinable()) {
    thread_.join();
  } else if (!ran_) {
    Unpack();
  }
  ran_ = true;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return unpacked_ && MergeTree(folder_.Path(), workFolder, 0);
}

}  // namespace kendor
