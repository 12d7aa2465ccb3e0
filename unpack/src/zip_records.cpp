// zip_records.cpp -- finding and reading the ZIP records that locate members.
#include "zip_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kendor::unpack {
namespace {

constexpr uint64_t kMaxCommentSize = 0xFFFF;
constexpr uint32_t kNoValue32 = kZip64Marker;
constexpr uint16_t kNoValue16 = 0xFFFF;
// More candidates than this in the archive's tail means it is noise, not a directory.
constexpr int kMaxEndRecordCandidates = 16;
constexpr size_t kScanChunkBytes = 64 * 1024;
constexpr size_t kDirectoryWindowBytes = 256 * 1024;

uint32_t LoadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

bool SignatureAt(const ArchiveFile& file, uint64_t offset, uint32_t signature) {
  std::array<uint8_t, 4> bytes{};
  return file.ReadExactAt(offset, bytes) && LoadU32(bytes.data()) == signature;
}

// Serves small reads from a window over the archive, so walking a central directory of many
// thousands of entries costs a read per window rather than per entry.
class WindowReader {
 public:
  explicit WindowReader(const ArchiveFile& file) : file_(file) {}

  // The `count` bytes at `offset`, or an empty span when the archive ends first.
  std::span<const uint8_t> Get(uint64_t offset, size_t count) {
    if (offset < start_ || offset + count > start_ + length_) {
      const size_t wanted = std::max(count, kDirectoryWindowBytes);
      if (buffer_.size() < wanted) buffer_ = ReadBuffer(wanted);
      start_ = offset;
      length_ = file_.ReadAt(offset, buffer_.span());
    }
    if (offset + count > start_ + length_) return {};
    return std::span<const uint8_t>(buffer_.span()).subspan(offset - start_, count);
  }

 private:
  const ArchiveFile& file_;
  ReadBuffer buffer_;
  uint64_t start_ = 0;
  size_t length_ = 0;
};

struct Zip64Fields {
  uint64_t uncompressedSize;
  uint64_t compressedSize;
  uint64_t localHeaderOffset;
};

// In a central header the ZIP64 extra holds, in order, only the fields whose 32-bit slot is
// full; in a local header it holds both sizes whenever it is there.
enum class HeaderKind { kCentral, kLocal };

// Replaces the full 32-bit slots by the extra's values; a field missing from a short extra keeps
// its 32-bit value. Returns whether there is a ZIP64 extra at all.
bool ApplyZip64Extra(std::span<const uint8_t> extra, HeaderKind kind, Zip64Fields* fields) {
  ByteCursor cursor(extra);
  while (cursor.ok()) {
    uint16_t id = cursor.U16();
    uint16_t size = cursor.U16();
    std::span<const uint8_t> body = cursor.Bytes(size);
    if (!cursor.ok()) break;
    if (id != kZip64ExtraId) continue;
    ByteCursor field(body);
    auto take = [&field, kind](uint64_t* value) {
      bool slotFull = *value == kNoValue32;
      if (!slotFull && kind == HeaderKind::kCentral) return;
      uint64_t wide = field.U64();
      if (field.ok() && slotFull) *value = wide;
    };
    take(&fields->uncompressedSize);
    take(&fields->compressedSize);
    if (kind == HeaderKind::kCentral) take(&fields->localHeaderOffset);
    return true;
  }
  return false;
}

struct DirectoryPlace {
  uint64_t start = 0;  // where the first central header actually is
  uint64_t size = 0;
  uint64_t delta = 0;  // added to every stored offset (junk before the archive)
  uint64_t entries = 0;
  bool zip64 = false;
};

// Places the directory from the declared offset, or from where it must end (just before the
// end records) when junk in front of the archive shifted every offset.
bool PlaceDirectory(const ArchiveFile& file, uint64_t declaredOffset, uint64_t endOfDirectory,
                    DirectoryPlace* place, std::string* whyNot) {
  if (place->size > endOfDirectory) {
    *whyNot = "the central directory's size exceeds the space before its end record";
    return false;
  }
  uint64_t expected = endOfDirectory - place->size;
  if (place->size == 0 || declaredOffset == expected ||
      (declaredOffset < expected && SignatureAt(file, expected, kCentralHeaderSignature))) {
    place->start = expected;
  } else if (declaredOffset < expected &&
             SignatureAt(file, declaredOffset, kCentralHeaderSignature)) {
    place->start = declaredOffset;  // a gap between the directory and its end records
  } else {
    *whyNot = "no central header at the directory's declared offset";
    return false;
  }
  place->delta = place->start - std::min(declaredOffset, place->start);
  return true;
}

bool ReadZip64End(const ArchiveFile& file, uint64_t endRecordOffset, DirectoryPlace* place,
                  std::string* whyNot) {
  std::array<uint8_t, kZip64LocatorSize> locator{};
  if (endRecordOffset < kZip64LocatorSize ||
      !file.ReadExactAt(endRecordOffset - kZip64LocatorSize, locator) ||
      LoadU32(locator.data()) != kZip64LocatorSignature) {
    *whyNot = "the end record asks for ZIP64 records that are missing";
    return false;
  }
  ByteCursor locatorCursor(locator);
  locatorCursor.Skip(8);
  uint64_t declared = locatorCursor.U64();
  uint64_t locatorOffset = endRecordOffset - kZip64LocatorSize;
  // Like the directory, the ZIP64 end record may sit earlier or later than declared when the
  // archive carries junk in front; it is normally right before the locator.
  uint64_t recordOffset = declared;
  if (!SignatureAt(file, recordOffset, kZip64EndSignature)) {
    if (locatorOffset < kZip64EndSize ||
        !SignatureAt(file, locatorOffset - kZip64EndSize, kZip64EndSignature)) {
      *whyNot = "the ZIP64 end record is missing";
      return false;
    }
    recordOffset = locatorOffset - kZip64EndSize;
  }
  std::array<uint8_t, kZip64EndSize> record{};
  if (!file.ReadExactAt(recordOffset, record)) {
    *whyNot = "the ZIP64 end record is cut";
    return false;
  }
  ByteCursor cursor(record);
  cursor.Skip(4 + 8 + 2 + 2 + 4 + 4 + 8);
  place->entries = cursor.U64();
  place->size = cursor.U64();
  uint64_t directoryOffset = cursor.U64();
  place->zip64 = true;
  return PlaceDirectory(file, directoryOffset, recordOffset, place, whyNot);
}

bool ReadEndRecords(const ArchiveFile& file, uint64_t endRecordOffset, DirectoryPlace* place,
                    std::string* whyNot) {
  std::array<uint8_t, kEndOfCentralSize> record{};
  if (!file.ReadExactAt(endRecordOffset, record)) {
    *whyNot = "the end record is cut";
    return false;
  }
  ByteCursor cursor(record);
  cursor.Skip(4 + 2 + 2 + 2);
  uint16_t entries = cursor.U16();
  uint32_t size = cursor.U32();
  uint32_t offset = cursor.U32();
  if (entries == kNoValue16 || size == kNoValue32 || offset == kNoValue32) {
    if (ReadZip64End(file, endRecordOffset, place, whyNot)) return true;
    // A directory of exactly 65535 entries (or a writer that saturates the count without ZIP64
    // records) is still readable from the 32-bit fields.
    if (size == kNoValue32 || offset == kNoValue32) return false;
  }
  place->entries = entries;
  place->size = size;
  place->zip64 = false;
  return PlaceDirectory(file, offset, endRecordOffset, place, whyNot);
}

bool CountMatches(const DirectoryPlace& place, uint64_t parsed) {
  if (place.zip64) return parsed == place.entries;
  return parsed % 0x10000 == place.entries || (place.entries == kNoValue16 && parsed >= 0xFFFF);
}

// Reads the local header an entry points at and sets the entry's data offset from it.
bool LocateData(const ArchiveFile& file, MemberEntry* entry) {
  std::array<uint8_t, kLocalHeaderSize> header{};
  if (!file.ReadExactAt(entry->localHeaderOffset, header)) return false;
  ByteCursor cursor(header);
  if (cursor.U32() != kLocalHeaderSignature) return false;
  cursor.Skip(22);
  uint16_t nameLength = cursor.U16();
  uint16_t extraLength = cursor.U16();
  entry->dataOffset = entry->localHeaderOffset + kLocalHeaderSize + nameLength + extraLength;
  return entry->dataOffset <= file.size();
}

std::optional<std::vector<MemberEntry>> ReadEntries(const ArchiveFile& file,
                                                    const DirectoryPlace& place,
                                                    std::size_t maxEntries, std::string* whyNot) {
  std::vector<MemberEntry> entries;
  WindowReader reader(file);
  uint64_t position = place.start;
  uint64_t end = place.start + place.size;
  while (position < end) {
    std::span<const uint8_t> fixed = end - position >= kCentralHeaderSize
                                         ? reader.Get(position, kCentralHeaderSize)
                                         : std::span<const uint8_t>();
    ByteCursor cursor(fixed);
    if (cursor.U32() != kCentralHeaderSignature) {
      *whyNot = "entry " + std::to_string(entries.size() + 1) + " at offset " +
                std::to_string(position) + " is not a central header";
      return std::nullopt;
    }
    MemberEntry entry;
    entry.madeBy = cursor.U16();
    cursor.Skip(2);
    entry.flags = cursor.U16();
    entry.method = cursor.U16();
    cursor.Skip(4);
    entry.crc = cursor.U32();
    entry.crcKnown = true;
    Zip64Fields fields{};
    fields.compressedSize = cursor.U32();
    fields.uncompressedSize = cursor.U32();
    uint16_t nameLength = cursor.U16();
    uint16_t extraLength = cursor.U16();
    uint16_t commentLength = cursor.U16();
    cursor.Skip(2 + 2);
    entry.externalAttributes = cursor.U32();
    fields.localHeaderOffset = cursor.U32();
    uint64_t variableLength = uint64_t{nameLength} + extraLength + commentLength;
    if (end - position - kCentralHeaderSize < variableLength) {
      *whyNot = "entry " + std::to_string(entries.size() + 1) + " runs past the directory";
      return std::nullopt;
    }
    std::span<const uint8_t> variable =
        reader.Get(position + kCentralHeaderSize, static_cast<size_t>(variableLength));
    if (variable.size() != variableLength) {
      *whyNot = "the central directory is cut";
      return std::nullopt;
    }
    entry.rawName.assign(variable.begin(), variable.begin() + nameLength);
    ApplyZip64Extra(variable.subspan(nameLength, extraLength), HeaderKind::kCentral, &fields);
    entry.compressedSize = fields.compressedSize;
    entry.localHeaderOffset = fields.localHeaderOffset + place.delta;
    if (!LocateData(file, &entry)) {
      *whyNot = "entry " + std::to_string(entries.size() + 1) + " points at offset " +
                std::to_string(entry.localHeaderOffset) + ", where no local header starts";
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
    // One past the bound tells the caller there are more; the rest is not even read.
    if (entries.size() > maxEntries) return entries;
    position += kCentralHeaderSize + variableLength;
  }
  if (!CountMatches(place, entries.size())) {
    *whyNot = "the end record counts " + std::to_string(place.entries) +
              " entries, the directory holds " + std::to_string(entries.size());
    return std::nullopt;
  }
  return entries;
}

// Calls `accept` at each offset from `from` on where "PK" starts, with the four bytes there,
// until it returns true; returns that offset.
template <typename Accept>
std::optional<uint64_t> ScanForRecord(const ArchiveFile& file, uint64_t from, Accept accept) {
  const ReadBuffer chunk(kScanChunkBytes);
  uint64_t chunkStart = from;
  while (chunkStart + 4 <= file.size()) {
    size_t length = file.ReadAt(chunkStart, chunk.span());
    if (length < 4) return std::nullopt;
    const uint8_t* base = chunk.data();
    const uint8_t* cursor = base;
    const uint8_t* last = base + length - 4;  // the last place a whole signature fits
    while (cursor <= last) {
      const void* hit = std::memchr(cursor, 'P', static_cast<size_t>(last - cursor) + 1);
      if (hit == nullptr) break;
      cursor = static_cast<const uint8_t*>(hit);
      if (cursor[1] == 'K' && accept(chunkStart + (cursor - base), LoadU32(cursor))) {
        return chunkStart + static_cast<uint64_t>(cursor - base);
      }
      ++cursor;
    }
    // Re-read the last three bytes so a signature across the boundary is seen whole.
    chunkStart += length - 3;
  }
  return std::nullopt;
}

}  // namespace

std::span<const uint8_t> ByteCursor::Bytes(size_t count) {
  if (!ok_ || bytes_.size() - offset_ < count) {
    ok_ = false;
    return {};
  }
  std::span<const uint8_t> taken = bytes_.subspan(offset_, count);
  offset_ += count;
  return taken;
}

uint64_t ByteCursor::Take(size_t width) {
  std::span<const uint8_t> bytes = Bytes(width);
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

bool MemberEntry::IsSymlink() const {
  constexpr uint8_t kHostUnix = 3;
  constexpr uint8_t kHostMac = 19;
  uint8_t host = static_cast<uint8_t>(madeBy >> 8);
  if (host != kHostUnix && host != kHostMac) return false;
  return ((externalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

std::optional<std::vector<MemberEntry>> ReadCentralDirectory(const ArchiveFile& file,
                                                             std::size_t maxEntries,
                                                             std::string* whyNot) {
  if (file.size() < kEndOfCentralSize) {
    *whyNot = "the archive is too short to hold an end record";
    return std::nullopt;
  }
  uint64_t tailStart = file.size() - std::min(file.size(), kEndOfCentralSize + kMaxCommentSize);
  std::vector<uint8_t> tail(static_cast<size_t>(file.size() - tailStart));
  if (!file.ReadExactAt(tailStart, tail)) {
    *whyNot = "the archive's end could not be read";
    return std::nullopt;
  }
  *whyNot = "no end record found";
  int candidates = 0;
  for (size_t i = tail.size() - kEndOfCentralSize + 1; i-- > 0;) {
    if (LoadU32(&tail[i]) != kEndOfCentralSignature) continue;
    if (++candidates > kMaxEndRecordCandidates) break;
    DirectoryPlace place;
    if (!ReadEndRecords(file, tailStart + i, &place, whyNot)) continue;
    if (auto entries = ReadEntries(file, place, maxEntries, whyNot)) return entries;
  }
  return std::nullopt;
}

std::optional<MemberEntry> ReadLocalHeader(const ArchiveFile& file, uint64_t offset) {
  std::array<uint8_t, kLocalHeaderSize> header{};
  if (!file.ReadExactAt(offset, header)) return std::nullopt;
  ByteCursor cursor(header);
  if (cursor.U32() != kLocalHeaderSignature) return std::nullopt;
  MemberEntry entry;
  cursor.Skip(2);
  entry.flags = cursor.U16();
  entry.method = cursor.U16();
  cursor.Skip(4);
  entry.crc = cursor.U32();
  Zip64Fields fields{};
  fields.compressedSize = cursor.U32();
  fields.uncompressedSize = cursor.U32();
  uint16_t nameLength = cursor.U16();
  uint16_t extraLength = cursor.U16();
  std::vector<uint8_t> variable(size_t{nameLength} + extraLength);
  if (!file.ReadExactAt(offset + kLocalHeaderSize, variable)) return std::nullopt;
  entry.rawName.assign(variable.begin(), variable.begin() + nameLength);
  entry.zip64 = ApplyZip64Extra(std::span<const uint8_t>(variable).subspan(nameLength),
                                HeaderKind::kLocal, &fields);
  entry.localHeaderOffset = offset;
  entry.dataOffset = offset + kLocalHeaderSize + variable.size();
  // With a data descriptor the header's CRC and sizes are normally zero; the real ones follow.
  entry.crcKnown = !entry.HasDataDescriptor();
  bool sizeMissing = fields.compressedSize == kNoValue32 ||
                     (entry.HasDataDescriptor() && fields.compressedSize == 0);
  if (!sizeMissing) entry.compressedSize = fields.compressedSize;
  return entry;
}

std::optional<uint64_t> FindLocalHeader(const ArchiveFile& file, uint64_t from) {
  return ScanForRecord(
      file, from, [](uint64_t, uint32_t signature) { return signature == kLocalHeaderSignature; });
}

StoredDataEnd FindStoredDataEnd(const ArchiveFile& file, uint64_t dataOffset) {
  auto end = ScanForRecord(file, dataOffset, [&](uint64_t offset, uint32_t signature) {
    switch (signature) {
      case kDataDescriptorSignature:
        return ReadDataDescriptor(file, offset, offset - dataOffset).has_value();
      case kLocalHeaderSignature:
      case kCentralHeaderSignature:
      case kEndOfCentralSignature:
      case kZip64EndSignature:
        return true;
      default:
        return false;
    }
  });
  if (end) return {*end, true};
  // A descriptor cut shorter than its shortest form (signature and 12 bytes) starts in the last
  // 15 bytes; a lone "P", "PK" or "PK\x07" at the very end is the start of one too.
  constexpr size_t kTail = 15;
  std::array<uint8_t, kTail> tail{};
  uint64_t tailStart = std::max(dataOffset, file.size() - std::min<uint64_t>(file.size(), kTail));
  size_t length = file.ReadAt(tailStart, tail);
  static constexpr uint8_t kSignature[] = {'P', 'K', 7, 8};
  for (size_t i = 0; i < length; ++i) {
    size_t compared = std::min<size_t>(4, length - i);
    if (std::memcmp(&tail[i], kSignature, compared) == 0) return {tailStart + i, false};
  }
  return {file.size(), false};
}

std::optional<DataDescriptor> ReadDataDescriptor(const ArchiveFile& file, uint64_t offset,
                                                 uint64_t compressedSize) {
  std::array<uint8_t, 24> bytes{};
  size_t length = file.ReadAt(offset, bytes);
  size_t signatureLength = length >= 4 && LoadU32(bytes.data()) == kDataDescriptorSignature ? 4 : 0;
  // crc, compressed size, uncompressed size: 4-byte sizes first, then 8-byte (ZIP64) sizes.
  for (size_t sizeWidth : {size_t{4}, size_t{8}}) {
    size_t total = signatureLength + 4 + 2 * sizeWidth;
    if (length < total) continue;
    ByteCursor cursor(std::span<const uint8_t>(bytes).subspan(signatureLength));
    uint32_t crc = cursor.U32();
    uint64_t size = sizeWidth == 4 ? cursor.U32() : cursor.U64();
    if (size == compressedSize) return DataDescriptor{crc, total};
  }
  return std::nullopt;
}

}  // namespace kendor::unpack
