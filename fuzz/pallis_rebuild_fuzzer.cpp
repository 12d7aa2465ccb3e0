// pallis: the member scan of a damaged archive and the rebuild of a well-formed one from the
// members found. The input is the archive.
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "kendor/unicode.h"
#include "text_ids.h"
#include "zip_file.h"

using namespace kendor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  const std::string source = scratch.WriteInput(data, size, "input.zip");
  const std::string destination = (scratch.Work() / "rebuilt.zip").string();
  CCommunicator communicator(&fuzz::SilentHost, nullptr, PallisApp());
  CZIPFile1 repair(communicator);
  const bool recovered = repair.Repair(Utf8ToUtf16(source), Utf8ToUtf16(destination));
  // A member found is a member written: the rebuilt archive holds at least its headers.
  if (recovered) KENDOR_FUZZ_CHECK(std::filesystem::file_size(destination) >= 22 + 30 + 46);
  // Nor does it outgrow what the input holds: each member (30 bytes of input at least) comes
  // back with its data, its name and extra field twice, rebuilt headers and a ZIP64 entry, all
  // within 20 times the input. Sizes taken from stray bytes once padded members with zeros to
  // hundreds of megabytes.
  if (recovered) KENDOR_FUZZ_CHECK(std::filesystem::file_size(destination) <= 20 * size + 8192);
  return 0;
}
