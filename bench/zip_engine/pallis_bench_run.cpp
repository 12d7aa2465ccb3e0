// pallis_bench_run.cpp -- runs libpallis.so on one file as a host does and reports the time.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kendor/engine_abi.h"

namespace {

// Tallies of host messages by kind; members keeps the last count reported.
struct Counts {
  long queries = 0, idles = 0, progress = 0, items = 0;
  uint64_t members = 0;
};

// A host callback that only counts: the context is main's Counts, and the object-count message's
// argument points at the member total.
int32_t Count(int32_t code, uintptr_t arg, void* context) {
  auto& counts = *static_cast<Counts*>(context);
  switch (code) {
    case ENG_MSG_QUERY_STOP:
      ++counts.queries;
      break;
    case ENG_MSG_IDLE:
      ++counts.idles;
      break;
    case ENG_MSG_PROGRESS:
      ++counts.progress;
      break;
    case ENG_MSG_ZIP_ITEM:
      ++counts.items;
      break;
    case ENG_MSG_OBJECT_COUNT:
      counts.members = *reinterpret_cast<const uint64_t*>(arg);
      break;
    default:
      break;
  }
  return 0;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LIBPALLIS SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  // RTLD_NOW resolves every symbol at load, so a library that cannot link fails here instead of
  // mid-run; a missing export ends in the same message.
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  auto run = library != nullptr
                 ? reinterpret_cast<EngineRunFn>(dlsym(library, KENDOR_EXPORT_ENGINE_RUN))
                 : nullptr;
  if (run == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  // Paths are widened one byte per char16_t.
  const std::u16string source = Widen(argv[2]), destination = Widen(argv[3]);
  Counts counts;
  EngineArgs args{source.c_str(), nullptr, 0, destination.c_str(), Count, &counts};
  EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_ZIP_KEY);
  // Only EngineRun is timed; loading and argument preparation fall outside.
  auto start = std::chrono::steady_clock::now();
  int32_t result = run(&scrambled);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f seconds, result %d, %llu members, %ld stop queries, %ld idle, %ld progress\n",
              seconds, result, static_cast<unsigned long long>(counts.members), counts.queries,
              counts.idles, counts.progress);
  // The exit status is 0 whatever the engine returned; the result is only printed.
  dlclose(library);
  return 0;
}
