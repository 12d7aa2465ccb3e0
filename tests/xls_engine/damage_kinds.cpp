// damage_kinds.cpp -- the damage suite's kinds of damage.
#include "damage_kinds.h"

#include <algorithm>

namespace kendor::test {
namespace {

// The sector shift is the little-endian 16-bit value at 0x1E. Only 12 gives 4096-byte sectors; any
// other value, absurd ones included, gives 512. Files shorter than a header count as shift 9.
std::size_t SectorSizeOf(const Bytes& file) {
  const unsigned shift = file.size() >= 512 ? (file[0x1E] | file[0x1F] << 8) : 9;
  return shift == 12 ? 4096 : 512;
}

// The range is clipped to the end of the file, and an offset past the end returns the file
// unchanged.
Bytes ZeroRange(Bytes file, std::size_t offset, std::size_t count) {
  if (offset < file.size())
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(offset),
                std::min(count, file.size() - offset), 0);
  return file;
}

// Sector n starts at (n + 1)·size because the header fills the first sector's worth of bytes; for
// example, sector 0 starts at 512 with 512-byte sectors.
Bytes ZeroSector(const Bytes& file, uint32_t sector) {
  const std::size_t size = SectorSizeOf(file);
  return ZeroRange(file, (static_cast<std::size_t>(sector) + 1) * size, size);
}

// Multiplying before dividing keeps the precision: 10000 bytes at 75 keeps 7500.
Bytes Truncated(const Bytes& file, int percent) {
  return Bytes(file.begin(),
               file.begin() + static_cast<std::ptrdiff_t>(file.size() *
                                                          static_cast<std::size_t>(percent) / 100));
}

// Every 4099th byte from 1000 on gets bit (offset % 8) flipped: bit 0 of byte 1000, then bit 3 of
// byte 5099.
Bytes BitFlips(Bytes file) {
  for (std::size_t at = 1000; at < file.size(); at += 4099)
    file[at] ^= static_cast<uint8_t>(1u << (at % 8));
  return file;
}

}  // namespace

// `middle` is two fifths of the size rounded down to 512; for example, 100000 gives 40000, which
// becomes 39936. The first allocation-table and directory sectors come from the header words at
// 0x4C and 0x30.
std::vector<DamagedFile> DamageKinds(const Bytes& intact, const Bytes& stream) {
  const std::size_t middle = intact.size() * 2 / 5 / 512 * 512;
  return {
      {"truncated-75", Truncated(intact, 75)},
      {"truncated-50", Truncated(intact, 50)},
      {"truncated-25", Truncated(intact, 25)},
      {"allocation-table-zeroed", ZeroSector(intact, U32At(intact, 0x4C))},
      {"directory-zeroed", ZeroSector(intact, U32At(intact, 0x30))},
      {"header-zeroed", ZeroRange(intact, 0, 512)},
      {"block-4k-zeroed", ZeroRange(intact, middle, 4096)},
      {"bit-flips", BitFlips(intact)},
      {"bare-stream", stream},
  };
}

}  // namespace kendor::test
