// byte_order.h -- little-endian loads and stores, for the records of the binary formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kendor {

// p[0] is the low byte, so the bytes 0x34 0x12 load as 0x1234. Only p[0] and p[1] are read; the
// caller must make sure both exist.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t LoadU64(const uint8_t* p) {
  // Two 32-bit loads: the low half is at p and the high half at p+4, so eight bytes are read.
  return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void StoreU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends little-endian fields to a record being built.
class RecordBuilder {
 public:
  // Every appender returns the builder so calls can chain. For example, U16(1).U32(2) leaves the
  // six bytes 01 00 02 00 00 00 in Data().
  RecordBuilder& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  RecordBuilder& U16(uint16_t v) { return Put(v, 2); }
  RecordBuilder& U32(uint32_t v) { return Put(v, 4); }
  RecordBuilder& U64(uint64_t v) { return Put(v, 8); }
  RecordBuilder& Bytes(const std::vector<uint8_t>& v) {
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    return *this;
  }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  // Writes the low `width` bytes of v, least significant first. U16 and U32 widen their argument
  // to uint64_t on the way in, so no bits are lost.
  RecordBuilder& Put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace kendor
