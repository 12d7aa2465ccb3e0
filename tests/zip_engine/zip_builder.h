// zip_builder.h -- small ZIP archives, healthy or damaged on purpose, built by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zlib_codec.h"

namespace kendor::testing {

inline constexpr uint32_t kLocalSignature = 0x04034B50;
inline constexpr uint32_t kCentralSignature = 0x02014B50;
inline constexpr uint32_t kDescriptorSignature = 0x08074B50;
inline constexpr uint32_t kEndSignature = 0x06054B50;
inline constexpr uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

// How a member's sizes are stored.
enum class SizesIn {
  kHeader,              // in the local header
  kSignedDescriptor,    // flag bit 3, zeros in the header, a descriptor with its signature
  kUnsignedDescriptor,  // the same, the descriptor without its signature
  kZip64Extra,          // 0xFFFFFFFF in the header, the sizes in a ZIP64 extra entry
};

struct MemberFields {
  std::string name = {};
  std::string data = {};  // the member's stored bytes (already compressed when method is 8)
  uint16_t method = 0;
  uint16_t versionNeeded = 20;
  uint16_t flags = 0;
  SizesIn sizes = SizesIn::kHeader;
  std::optional<uint32_t> headerCompressedSize = std::nullopt;  // a lie in the header, when set
  std::optional<uint32_t> headerCrc = std::nullopt;
  std::string extra = {};                  // extra field bytes placed before any ZIP64 entry
  uint32_t uncompressedSize = UINT32_MAX;  // UINT32_MAX: the data's size (stored members)
};

// A deflated member holding `text`, with the CRC-32 and size of the text.
MemberFields Deflated(const std::string& name, const std::string& text);

// Where a member landed in the built bytes.
struct PlacedMember {
  std::size_t headerOffset = 0;
  std::size_t dataOffset = 0;
  std::size_t dataSize = 0;
  std::size_t afterData = 0;  // just past the data and any descriptor
  uint32_t crc = 0;
};

class ZipBuilder {
 public:
  // Appends a local entry and returns where it landed.
  PlacedMember Add(const MemberFields& fields);
  void AddRaw(const std::string& bytes) { bytes_ += bytes; }
  // Appends the central directory of every member added, then the end record.
  void Finish();
  std::size_t CentralDirectoryOffset() const { return centralOffset_; }

  std::string& Bytes() { return bytes_; }
  const std::vector<PlacedMember>& Members() const { return placed_; }

 private:
  struct Central {
    MemberFields fields;
    uint32_t crc, compressed, uncompressed;
    std::size_t offset;
  };
  std::string bytes_;
  std::vector<PlacedMember> placed_;
  std::vector<Central> central_;
  std::size_t centralOffset_ = 0;
};

std::string U16le(uint16_t v);
std::string U32le(uint32_t v);
std::string U64le(uint64_t v);
uint16_t ReadU16(const std::string& bytes, std::size_t offset);
uint32_t ReadU32(const std::string& bytes, std::size_t offset);
uint64_t ReadU64(const std::string& bytes, std::size_t offset);

// Bytes that contain no 'P', so no signature can appear in them by chance.
std::string Filler(std::size_t size, uint32_t seed = 1);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Exit status and output of a shell command.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::string& command);

// Python's zipfile on `archive`: one line per entry "name|compress_size|file_size|CRC|offset",
// then for each of `wholeMembers` whether reading it (which checks the CRC-32) succeeds. The
// status is nonzero when the archive cannot be opened or a whole member cannot be read.
CommandResult PythonZipCheck(const std::string& archive,
                             const std::vector<std::string>& wholeMembers);
// `unzip -t` restricted to `members` (all of them when empty).
CommandResult UnzipTest(const std::string& archive, const std::vector<std::string>& members);

// A folder of its own for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kendor::testing
