// zip_records.cpp -- parsing and storing the fixed-size ZIP records.
#include "zip_records.h"

#include "kendor/byte_order.h"

namespace kendor {

// Reads the fields at the fixed offsets they hold after the signature: five 16-bit fields, then
// the CRC-32 at 10, the two 32-bit sizes at 14 and 18, and the two lengths at 22 and 24.
CZIPLocalHeader CZIPLocalHeader::Parse(const uint8_t* bytes) {
  CZIPLocalHeader h;
  h.versionNeeded = LoadU16(bytes);
  h.flags = LoadU16(bytes + 2);
  h.method = LoadU16(bytes + 4);
  h.time = LoadU16(bytes + 6);
  h.date = LoadU16(bytes + 8);
  h.crc32 = LoadU32(bytes + 10);
  h.compressedSize = LoadU32(bytes + 14);
  h.uncompressedSize = LoadU32(bytes + 18);
  h.nameLength = LoadU16(bytes + 22);
  h.extraLength = LoadU16(bytes + 24);
  return h;
}

// Writes the same layout Parse reads, so parsing stored bytes gives back the same header.
void CZIPLocalHeader::Store(uint8_t* bytes) const {
  StoreU16(bytes, versionNeeded);
  StoreU16(bytes + 2, flags);
  StoreU16(bytes + 4, method);
  StoreU16(bytes + 6, time);
  StoreU16(bytes + 8, date);
  StoreU32(bytes + 10, crc32);
  StoreU32(bytes + 14, compressedSize);
  StoreU32(bytes + 18, uncompressedSize);
  StoreU16(bytes + 22, nameLength);
  StoreU16(bytes + 24, extraLength);
}

// A ZIP64 descriptor holds a 4-byte CRC-32 and two 8-byte sizes (20 bytes); a classic one holds
// three 4-byte fields (12 bytes).
CZIPDataDesc CZIPDataDesc::Parse(Kind storedKind, const uint8_t* bytes) {
  CZIPDataDesc d;
  d.kind = storedKind;
  d.crc32 = LoadU32(bytes);
  if (storedKind == Kind::kZip64) {
    d.compressedSize = LoadU64(bytes + 4);
    d.uncompressedSize = LoadU64(bytes + 12);
  } else {
    d.compressedSize = LoadU32(bytes + 4);
    d.uncompressedSize = LoadU32(bytes + 8);
  }
  return d;
}

// Example: a start of 10 and a size of UINT64_MAX - 5 exceed UINT64_MAX - 10, so the result is
// nothing instead of a wrapped offset of 4.
std::optional<uint64_t> OffsetAfter(uint64_t start, uint64_t size) {
  if (start == kUnknownSize || size == kUnknownSize || size > UINT64_MAX - start)
    return std::nullopt;
  return start + size;
}

std::optional<uint64_t> CZIPItem::DeclaredDataEnd() const {
  return OffsetAfter(dataStart, compressedSize);
}

}  // namespace kendor
