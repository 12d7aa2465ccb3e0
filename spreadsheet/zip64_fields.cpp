// zip64_fields.cpp -- one ZIP64 layout for a part in its local header and its central entry.
#include "zip64_fields.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "kendor/zip_format.h"

namespace kendor::spreadsheet::detail {
namespace {

using namespace zip;  // the records' layouts
// This value is put into a 4-byte header field to say that the real value sits in the ZIP64 extra
// field. Comparisons with >= against it test whether a value fits in 4 bytes.
constexpr uint32_t kHeldInZip64 = kZip64Marker;

// Reads little-endian. For example, the bytes 34 12 read with bytes = 2 give 0x1234.
uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// Writes the low byte first, exactly `bytes` bytes; any higher bits are dropped.
void Put(uint8_t* p, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

void Append(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  out.resize(out.size() + bytes);
  Put(out.data() + out.size() - bytes, value, bytes);
}

// A read-write descriptor on the package. Every failed system call throws a kSave error naming the
// path.
class PackageFile {
 public:
  explicit PackageFile(const std::filesystem::path& path)
      : path_(path.string()), fd_(open(path_.c_str(), O_RDWR | O_CLOEXEC)) {
    if (fd_ < 0) Fail();
  }
  ~PackageFile() {
    if (fd_ >= 0) close(fd_);
  }
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // This moves the file offset, which pread and pwrite ignore.
  uint64_t Size() const {
    const off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) Fail();
    return static_cast<uint64_t>(end);
  }
  // A short read counts as a failure, just like an error does.
  std::vector<uint8_t> Read(uint64_t offset, std::size_t size) const {
    std::vector<uint8_t> bytes(size);
    if (pread(fd_, bytes.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size))
      Fail();
    return bytes;
  }
  void Write(uint64_t offset, const std::vector<uint8_t>& bytes) const {
    if (pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size()))
      Fail();
  }
  void Truncate(uint64_t size) const {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail();
  }

 private:
  [[noreturn]] void Fail() const {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot finish the package's ZIP64 fields in " + path_ + ".");
  }
  std::string path_;
  int fd_;
};

struct CentralDirectory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// Expects the end record to fill the last bytes of the file, with no archive comment after it. Its
// directory offset is at 16, its size at 12 and its total entry count at 10. When a ZIP64 locator
// lies just before it and points at a ZIP64 end record, that record's 8-byte offset, size and
// count, at 48, 40 and 32, replace the 4- and 2-byte values.
CentralDirectory LocateCentralDirectory(const PackageFile& file) {
  const uint64_t size = file.Size();
  if (size < kEndOfCentralSize)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave, "the package has no end record.");
  const std::vector<uint8_t> end = file.Read(size - kEndOfCentralSize, kEndOfCentralSize);
  if (Get(end.data(), 4) != kEndOfCentralSignature)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave, "the package has no end record.");
  CentralDirectory directory{Get(end.data() + 16, 4), Get(end.data() + 12, 4),
                             Get(end.data() + 10, 2)};
  if (size >= kEndOfCentralSize + kZip64LocatorSize) {
    const std::vector<uint8_t> locator =
        file.Read(size - kEndOfCentralSize - kZip64LocatorSize, kZip64LocatorSize);
    if (Get(locator.data(), 4) == kZip64LocatorSignature) {
      const std::vector<uint8_t> record = file.Read(Get(locator.data() + 8, 8), kZip64EndSize);
      if (Get(record.data(), 4) == kZip64EndSignature)
        directory = {Get(record.data() + 48, 8), Get(record.data() + 40, 8),
                     Get(record.data() + 32, 8)};
    }
  }
  return directory;
}

// The offset of the 8-byte fields inside the first ZIP64 extra field of `extra`, or none.
std::optional<std::size_t> Zip64FieldAt(const uint8_t* extra, std::size_t length) {
  // Each extra block is a 2-byte id, a 2-byte data size and its data. For example, an 8-byte block
  // of another id followed by a ZIP64 block gives at = 0, then 12, and returns 16.
  for (std::size_t at = 0; at + 4 <= length;) {
    const auto id = static_cast<uint16_t>(Get(extra + at, 2));
    const auto size = static_cast<std::size_t>(Get(extra + at + 2, 2));
    if (id == kZip64ExtraId) return at + 4;
    at += 4 + size;
  }
  return std::nullopt;
}

// One central entry, rewritten when its part's local header carries a ZIP64 field.
void AlignEntry(const PackageFile& file, const uint8_t* entry, std::vector<uint8_t>& out) {
  // In a central header, the name length is at 28, the extra length at 30 and the comment length
  // at 32. Name, extra and comment follow the fixed part in that order.
  const std::size_t nameLength = Get(entry + 28, 2);
  const std::size_t extraLength = Get(entry + 30, 2);
  const std::size_t commentLength = Get(entry + 32, 2);
  const std::size_t entrySize = kCentralHeaderSize + nameLength + extraLength + commentLength;
  const uint8_t* extra = entry + kCentralHeaderSize + nameLength;

  // Sizes and offset, wherever the entry holds them (ZIP64 fields come in this order).
  uint64_t uncompressed = Get(entry + 24, 4), compressed = Get(entry + 20, 4),
           localOffset = Get(entry + 42, 4);
  const auto centralField = Zip64FieldAt(extra, extraLength);
  if (centralField) {
    std::size_t at = *centralField;
    if (uncompressed == kHeldInZip64) uncompressed = Get(extra + at, 8), at += 8;
    if (compressed == kHeldInZip64) compressed = Get(extra + at, 8), at += 8;
    if (localOffset == kHeldInZip64) localOffset = Get(extra + at, 8);
  }

  std::vector<uint8_t> local = file.Read(localOffset, kLocalHeaderSize);
  if (Get(local.data(), 4) != kLocalHeaderSignature)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "a part's local header is not where its entry says.");
  // In a local header, the name length is at 26 and the extra length at 28.
  const std::size_t localNameLength = Get(local.data() + 26, 2);
  const std::size_t localExtraLength = Get(local.data() + 28, 2);
  std::vector<uint8_t> localExtra =
      file.Read(localOffset + kLocalHeaderSize + localNameLength, localExtraLength);
  const auto localField = Zip64FieldAt(localExtra.data(), localExtra.size());
  // The data size of the ZIP64 block sits 2 bytes before its data. With no block, or fewer than 16
  // data bytes (too few for both sizes), the entry is copied unchanged.
  if (!localField || Get(localExtra.data() + *localField - 2, 2) < 16) {
    out.insert(out.end(), entry, entry + entrySize);
    return;
  }

  // The local header: version 4.5, sizes held in its ZIP64 field.
  Put(local.data() + 4, kZip64Version, 2);
  Put(local.data() + 18, kHeldInZip64, 4);
  Put(local.data() + 22, kHeldInZip64, 4);
  file.Write(localOffset, local);
  // The local field takes the uncompressed size, then the compressed size. The local extra keeps
  // its length, so it is rewritten in place without moving the part's data.
  Put(localExtra.data() + *localField, uncompressed, 8);
  Put(localExtra.data() + *localField + 8, compressed, 8);
  file.Write(localOffset + kLocalHeaderSize + localNameLength, localExtra);

  // The central entry: the same version and the same field, with the offset when it needs it.
  std::vector<uint8_t> field;
  Append(field, uncompressed, 8);
  Append(field, compressed, 8);
  // The offset joins the field only when it does not fit in 4 bytes.
  const bool offsetInField = localOffset >= kHeldInZip64;
  if (offsetInField) Append(field, localOffset, 8);
  std::vector<uint8_t> otherExtra;
  // All extra blocks except ZIP64 ones are kept. The min clips a final block that claims more
  // bytes than the extra holds.
  for (std::size_t at = 0; at + 4 <= extraLength;) {
    const std::size_t size = Get(extra + at + 2, 2);
    if (Get(extra + at, 2) != kZip64ExtraId)
      otherExtra.insert(otherExtra.end(), extra + at, extra + std::min(extraLength, at + 4 + size));
    at += 4 + size;
  }
  const std::size_t start = out.size();
  out.insert(out.end(), entry, entry + kCentralHeaderSize + nameLength);
  uint8_t* head = out.data() + start;
  // Version made by keeps its high byte, the host system, and takes the ZIP64 version as its low
  // byte. Version needed becomes the ZIP64 version too.
  Put(head + 4, (Get(head + 4, 2) & 0xFF00) | kZip64Version, 2);
  Put(head + 6, kZip64Version, 2);
  Put(head + 20, kHeldInZip64, 4);
  Put(head + 24, kHeldInZip64, 4);
  if (offsetInField) Put(head + 42, kHeldInZip64, 4);
  // The new extra length is the 4-byte block header plus the field plus the kept blocks. For
  // example, 16 + 0 gives 20.
  Put(head + 30, 4 + field.size() + otherExtra.size(), 2);
  Append(out, kZip64ExtraId, 2);
  Append(out, field.size(), 2);
  out.insert(out.end(), field.begin(), field.end());
  out.insert(out.end(), otherExtra.begin(), otherExtra.end());
  // The comment follows the old extra, so it is taken from the original entry.
  const uint8_t* comment = extra + extraLength;
  out.insert(out.end(), comment, comment + commentLength);
}

// The ZIP64 records are written only when the entry count reaches 0xFFFF or the offset or size
// does not fit in 4 bytes. The classic end record always follows, with each value capped at 0xFFFF
// or the marker and a comment length of 0.
std::vector<uint8_t> EndRecords(const CentralDirectory& directory) {
  std::vector<uint8_t> out;
  const bool zip64 = directory.entries >= 0xFFFF || directory.offset >= kHeldInZip64 ||
                     directory.size >= kHeldInZip64;
  // The tail is written at the directory's offset, so the ZIP64 end record starts right after the
  // new directory.
  const uint64_t zip64EndOffset = directory.offset + directory.size;
  if (zip64) {
    Append(out, kZip64EndSignature, 4);
    // The record's size field counts the bytes after its first 12: the signature and this field.
    Append(out, kZip64EndSize - 12, 8);
    Append(out, kZip64Version, 2);
    Append(out, kZip64Version, 2);
    Append(out, 0, 4);
    Append(out, 0, 4);
    Append(out, directory.entries, 8);
    Append(out, directory.entries, 8);
    Append(out, directory.size, 8);
    Append(out, directory.offset, 8);
    Append(out, kZip64LocatorSignature, 4);
    Append(out, 0, 4);
    Append(out, zip64EndOffset, 8);
    // The locator's total disk count is 1; the disk numbers above are 0.
    Append(out, 1, 4);
  }
  Append(out, kEndOfCentralSignature, 4);
  Append(out, 0, 4);
  Append(out, std::min<uint64_t>(directory.entries, 0xFFFF), 2);
  Append(out, std::min<uint64_t>(directory.entries, 0xFFFF), 2);
  Append(out, std::min<uint64_t>(directory.size, kHeldInZip64), 4);
  Append(out, std::min<uint64_t>(directory.offset, kHeldInZip64), 4);
  Append(out, 0, 2);
  return out;
}

}  // namespace

// The central directory is read into memory first, so local headers can be patched during the loop
// and the region can then be overwritten by the new directory and end records. Truncating drops
// any leftover bytes when the new tail is shorter than the old one.
void AlignZip64Fields(const std::filesystem::path& path) {
  PackageFile file(path);
  const CentralDirectory directory = LocateCentralDirectory(file);
  const std::vector<uint8_t> entries = file.Read(directory.offset, directory.size);
  std::vector<uint8_t> rewritten;
  // Each entry grows by at most 28 bytes: a 4-byte block header and three 8-byte values, with any
  // old ZIP64 block dropped.
  rewritten.reserve(entries.size() + 28 * directory.entries);
  std::size_t at = 0;
  for (uint64_t i = 0; i < directory.entries; ++i) {
    if (at + kCentralHeaderSize > entries.size() ||
        Get(entries.data() + at, 4) != kCentralHeaderSignature)
      throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                             "the package's central directory is cut short.");
    AlignEntry(file, entries.data() + at, rewritten);
    // The cursor advances by the original entry's lengths, not the rewritten ones.
    at += kCentralHeaderSize + Get(entries.data() + at + 28, 2) + Get(entries.data() + at + 30, 2) +
          Get(entries.data() + at + 32, 2);
  }
  // Only the size changes; the directory stays at its offset with the same entry count.
  CentralDirectory result = directory;
  result.size = rewritten.size();
  std::vector<uint8_t> tail = std::move(rewritten);
  const std::vector<uint8_t> end = EndRecords(result);
  tail.insert(tail.end(), end.begin(), end.end());
  file.Write(directory.offset, tail);
  file.Truncate(directory.offset + tail.size());
}

}  // namespace kendor::spreadsheet::detail
