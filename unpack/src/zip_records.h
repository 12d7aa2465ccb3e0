// zip_records.h -- finding and reading the ZIP records that locate members: the central
// directory (with its ZIP64 forms), local headers and data descriptors.
//
// Every read is bounded by the bytes actually present in the archive; a declared size or offset
// only ever selects where to look, never how much to allocate.
#ifndef KENDOR_UNPACK_ZIP_RECORDS_H
#define KENDOR_UNPACK_ZIP_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive_file.h"
#include "kendor/zip_format.h"

namespace kendor::unpack {

using namespace zip;  // the records' layouts

// Reads little-endian fields from a byte range. A read past the end yields 0 and clears ok(),
// which stays cleared, so a record is checked once after all its fields are read.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  uint64_t U64() { return Take(8); }
  std::span<const uint8_t> Bytes(size_t count);
  void Skip(size_t count) { Bytes(count); }

  bool ok() const { return ok_; }
  size_t offset() const { return offset_; }

 private:
  uint64_t Take(size_t width);

  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
  bool ok_ = true;
};

// One member as a header describes it, with the position of its data in the archive.
struct MemberEntry {
  std::vector<uint8_t> rawName;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  bool crcKnown = false;                   // false when the CRC follows the data
  std::optional<uint64_t> compressedSize;  // unknown when the sizes follow the data
  uint64_t localHeaderOffset = 0;
  uint64_t dataOffset = 0;
  uint16_t madeBy = 0;
  uint32_t externalAttributes = 0;
  bool zip64 = false;  // the local header has a ZIP64 extra: its descriptor holds 8-byte sizes

  bool IsEncrypted() const { return (flags & kFlagEncrypted) != 0; }
  bool HasUtf8Name() const { return (flags & kFlagUtf8Name) != 0; }
  bool HasDataDescriptor() const { return (flags & kFlagDataDescriptor) != 0; }
  // A Unix symbolic link: the data is the link's target text.
  bool IsSymlink() const;
};

// Reads the central directory and checks that it is sound: an end record, every entry inside
// the directory, and every entry pointing at a local header. Tolerates junk before the archive
// (offsets shifted by a constant). Returns nothing, with the reason in `whyNot`, otherwise.
// Reads at most `maxEntries` + 1 entries: that many back means the directory holds more, and
// the entries past them were not looked at.
std::optional<std::vector<MemberEntry>> ReadCentralDirectory(const ArchiveFile& file,
                                                             std::size_t maxEntries,
                                                             std::string* whyNot);

// Reads the local header at `offset`; nothing when none starts there or it does not fit.
std::optional<MemberEntry> ReadLocalHeader(const ArchiveFile& file, uint64_t offset);

// The first offset at or after `from` where a local header signature starts.
std::optional<uint64_t> FindLocalHeader(const ArchiveFile& file, uint64_t from);

struct StoredDataEnd {
  uint64_t offset = 0;
  bool found = false;  // false: the archive ended first, so the data is probably cut
};

// Where the data of a stored member of unknown size ends: at a data descriptor that gives the
// same size, else at the next ZIP record of any kind. When there is none the data runs to the
// end of the archive, less a descriptor (or the start of its signature) cut off by that end.
StoredDataEnd FindStoredDataEnd(const ArchiveFile& file, uint64_t dataOffset);

struct DataDescriptor {
  uint32_t crc = 0;
  uint64_t length = 0;  // bytes the descriptor occupies
};

// Reads a data descriptor at `offset` (with or without its signature, 4- or 8-byte sizes),
// accepted only when its compressed size matches `compressedSize`.
std::optional<DataDescriptor> ReadDataDescriptor(const ArchiveFile& file, uint64_t offset,
                                                 uint64_t compressedSize);

}  // namespace kendor::unpack

#endif  // KENDOR_UNPACK_ZIP_RECORDS_H
