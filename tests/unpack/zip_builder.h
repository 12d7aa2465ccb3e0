// zip_builder.h -- builds small ZIP archives byte by byte for the unpacker's tests, including
// the malformed ones real damage produces.
#ifndef KENDOR_TESTS_UNPACK_ZIP_BUILDER_H
#define KENDOR_TESTS_UNPACK_ZIP_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zlib_codec.h"

namespace kendor::unpack::tests {

inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;
inline constexpr uint16_t kMadeByUnix = 0x031E;  // Unix host, format 3.0
inline constexpr uint32_t kSymlinkAttributes = 0120777u << 16;

struct TestMember {
  std::string name;     // stored byte for byte
  std::string content;  // what the member unpacks to
  uint16_t method = kDeflated;
  uint16_t flags = 0;
  bool descriptor = false;  // sizes and CRC after the data, zeros in the local header
  std::optional<uint32_t> crc = std::nullopt;  // stored CRC-32; the content's by default
  std::optional<std::string> data =
      std::nullopt;  // stored data; the content, deflated when asked, by default
  uint16_t madeBy = 20;
  uint32_t externalAttributes = 0;
};

struct BuiltArchive {
  std::string bytes;
  std::vector<size_t> headerOffsets;   // local headers
  std::vector<size_t> dataOffsets;     // member data
  std::vector<size_t> dataSizes;       // member data as stored
  std::vector<size_t> centralOffsets;  // central headers; empty without a directory
  size_t directoryOffset = 0;          // where the directory (or the end of the members) is
};

enum class Directory {
  kNone,          // members only, as a cut download leaves them
  kClassic,       // central directory and end record
  kWithZip64End,  // the same, with the end record's fields saturated and ZIP64 end records
};

// Local headers and data in order, then the central directory as asked. Offsets in the
// directory are from the start of `bytes`.
BuiltArchive BuildArchive(const std::vector<TestMember>& members,
                          Directory directory = Directory::kClassic);
inline BuiltArchive BuildArchive(const std::vector<TestMember>& members, bool withDirectory) {
  return BuildArchive(members, withDirectory ? Directory::kClassic : Directory::kNone);
}

using kendor::testing::Crc32;
using kendor::testing::RawDeflate;
// Raw deflate data that ends in a flushed, byte-aligned block: more blocks can follow it.
std::string RawDeflateFlushed(std::string_view content);
// Inflates raw deflate data with zlib as far as it goes, keeping the output before any damage
// or the end of the data: the reference for what the unpacker must keep.
std::string RawInflatePrefix(std::string_view data);

// Text of the given length that compresses like real XML: repetitive but not uniform.
std::string SampleText(size_t length, uint32_t seed = 1);

void PutU16(std::string& bytes, size_t offset, uint16_t value);
void PutU32(std::string& bytes, size_t offset, uint32_t value);

}  // namespace kendor::unpack::tests

#endif  // KENDOR_TESTS_UNPACK_ZIP_BUILDER_H
