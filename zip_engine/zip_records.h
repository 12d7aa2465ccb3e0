// zip_records.h -- the ZIP records pallis reads and the member list it builds from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kendor/zip_format.h"

namespace kendor {

// A 64-bit size or offset nobody has settled yet.
constexpr uint64_t kUnknownSize = UINT64_MAX;

// The 26 bytes of a local file header that follow its signature.
struct CZIPLocalHeader {
  static constexpr std::size_t kSize = 26;

  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;

  static CZIPLocalHeader Parse(const uint8_t* bytes);
  void Store(uint8_t* bytes) const;
  bool HasDataDescriptor() const { return (flags & zip::kFlagDataDescriptor) != 0; }
};

// The data descriptor found after a member's data, classic (32-bit sizes) or ZIP64.
struct CZIPDataDesc {
  enum class Kind { kNone = 0, kClassic = 1, kZip64 = 2 };
  static constexpr std::size_t kClassicSize = 12;
  static constexpr std::size_t kZip64Size = 20;

  Kind kind = Kind::kNone;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;

  // Reads the descriptor as stored after its signature; `bytes` holds kClassicSize or
  // kZip64Size bytes according to `storedKind`.
  static CZIPDataDesc Parse(Kind storedKind, const uint8_t* bytes);
};

// One entry of an extra field: its 32-bit header as stored (id low, data size high) and data.
struct CExtraFieldDataEntry {
  uint32_t header = 0;
  std::vector<uint8_t> data;

  uint16_t Id() const { return static_cast<uint16_t>(header & 0xFFFF); }
  static uint32_t MakeHeader(uint16_t id, std::size_t dataSize) {
    return id | (static_cast<uint32_t>(dataSize) << 16);
  }
};

// One member found by the scan, and what the writer made of it.
struct CZIPItem {
  CZIPLocalHeader header;
  std::vector<uint8_t> name;
  std::vector<uint8_t> extraField;
  std::vector<CExtraFieldDataEntry> extraEntries;
  uint64_t compressedSize = kUnknownSize;
  uint64_t uncompressedSize = kUnknownSize;
  uint32_t crc32 = 0;
  uint64_t dataStart = kUnknownSize;  // source offset just after the extra field
  uint64_t dataEnd = kUnknownSize;    // source offset where the data is taken to end
  bool confirmed = false;             // the compressed size is known to be right
  CZIPDataDesc dataDescriptor;
  uint64_t outputHeaderOffset = 0;
  std::u16string displayName;  // the name as text, set by the writer

  bool HasCompressedSize() const { return compressedSize != kUnknownSize; }
  // dataStart + compressedSize, or nothing when the size is unknown or the sum overflows.
  std::optional<uint64_t> DeclaredDataEnd() const;
};

// dataStart + size without wrapping: a damaged 64-bit size must never turn into an earlier
// offset, which could send a scan backwards.
std::optional<uint64_t> OffsetAfter(uint64_t start, uint64_t size);

}  // namespace kendor
