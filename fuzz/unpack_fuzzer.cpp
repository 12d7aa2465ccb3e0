// The unpacker: the archive's records (central directory or local headers), member names,
// inflate of damaged data and the folder tree it writes. The input is the archive; the limits
// are small so that a crafted member cannot fill the memory file system.
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "kendor/unpack/unpack.h"

using namespace kendor;

namespace {

// Whether every file under `folder` stays inside it (no link leads out).
bool StaysInside(const std::filesystem::path& folder) {
  return fuzz::WalkBelow(folder, [](const char*, int type) { return type != FTW_SL; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  const std::string archive = scratch.WriteInput(data, size, "input.zip");
  const std::filesystem::path folder = scratch.Work() / "out";
  unpack::UnpackLimits limits;
  limits.maxMemberBytes = 1 << 20;
  limits.maxTotalBytes = 4 << 20;
  limits.ratioFloorBytes = 64 << 10;
  unpack::UnpackReport report;
  unpack::UnpackArchive(
      archive, folder, limits, [](const unpack::LogEvent&) {}, &report);
  KENDOR_FUZZ_CHECK(report.bytesWritten <= limits.maxTotalBytes);
  if (std::filesystem::exists(folder)) KENDOR_FUZZ_CHECK(StaysInside(folder));
  // Nothing beside the folder it was given.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Work()))
    KENDOR_FUZZ_CHECK(entry.path() == folder);
  return 0;
}
