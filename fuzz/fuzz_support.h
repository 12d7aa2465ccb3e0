// fuzz_support.h -- what the libFuzzer targets share: a scratch folder of the process on a
// memory file system, the input written there as a file (the engines read files), and a
// communicator whose host drops every message and never asks to stop.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A finding the sanitizers cannot see (a broken promise of the code under test): abort, so that
// libFuzzer saves the input.
#define KENDOR_FUZZ_CHECK(condition)                                                      \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      abort();                                                                            \
    }                                                                                     \
  } while (0)

namespace kendor::fuzz {

// Calls visit(path, nftw's type flag) for everything below `root` (not `root` itself), links
// not followed, a folder's contents before the folder; stops at the first visit that returns
// false, and then returns false. nftw rather than std::filesystem's iterators: their path
// objects per entry made walking the unpacker's output a fifth of an execution.
template <typename Visit>
bool WalkBelow(const std::filesystem::path& root, Visit visit) {
  static Visit* current;
  static std::size_t rootLength;
  current = &visit;
  rootLength = root.native().size();
  const int result = ::nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int type, struct FTW*) {
        if (std::char_traits<char>::length(path) == rootLength) return 0;
        return (*current)(path, type) ? 0 : 1;
      },
      16, FTW_PHYS | FTW_DEPTH);
  return result == 0;
}

// One folder per fuzzing process, removed at exit; $TMPDIR points into it, so the temporary
// files the engines make land there too and a leftover one shows up in Work(). The engines run
// on one thread (KENDOR_THREADS=1): a thread started per input costs more than a small input's
// whole run, and a finding must replay the same way outside the fuzzer.
class Scratch {
 public:
  static Scratch& Get() {
    static Scratch scratch;
    return scratch;
  }
  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Work() const { return root_ / "work"; }

  // Writes the input to a file of the root and empties the work folder.
  std::string WriteInput(const uint8_t* data, std::size_t size, const char* name = "input") {
    EmptyWork();
    const std::string path = (root_ / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    KENDOR_FUZZ_CHECK(fd >= 0);
    for (std::size_t written = 0; written < size;) {
      const ssize_t put = ::write(fd, data + written, size - written);
      KENDOR_FUZZ_CHECK(put > 0);
      written += static_cast<std::size_t>(put);
    }
    ::close(fd);
    return path;
  }

  // Whether the run left a file in the work folder (the engines' temporary folder).
  bool WorkIsEmpty() const { return std::filesystem::is_empty(Work()); }

 private:
  // Under $KENDOR_FUZZ_SCRATCH when fuzz/run.sh gives one (it removes it after a crash too),
  // else on /dev/shm.
  Scratch() {
    const char* given = std::getenv("KENDOR_FUZZ_SCRATCH");
    const std::filesystem::path base = given != nullptr && *given != '\0' ? given
                                       : std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    root_ = base / ("kendor-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "work");
    ::setenv("TMPDIR", (root_ / "work").c_str(), 1);
    ::setenv("KENDOR_THREADS", "1", 1);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // Removes everything in the work folder; the folder itself stays.
  void EmptyWork() const {
    WalkBelow(Work(), [](const char* path, int) {
      if (::remove(path) != 0) {
        // A folder that could not be listed still has its contents.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
      return true;
    });
  }

  std::filesystem::path root_;
};

// A host that hears nothing and always answers "go on".
inline int32_t SilentHost(int32_t, uintptr_t, void*) { return 0; }

}  // namespace kendor::fuzz
