// make_bench_inputs.cpp -- writes the two benchmark inputs: random bytes holding a few members,
// and a healthy archive of stored members, both of the requested size.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Little-endian in width bytes, lowest byte first, with bytes beyond width dropped: Le(0x1234, 2)
// gives 0x34 then 0x12.
std::string Le(uint64_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
  std::string out(size, '\0');
  // Filled eight bytes at a time from one 64-bit draw; a tail shorter than eight bytes stays zero.
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t word = random();
    for (int k = 0; k < 8; ++k) out[i + k] = static_cast<char>(word >> (8 * k));
  }
  return out;
}

struct Entry {
  std::string name;
  uint32_t crc, size;
  uint64_t offset;
};

// A stored member: local header, name, data.
std::string LocalEntry(const std::string& name, const std::string& data, uint32_t crc) {
  // A stored member, so the compressed and uncompressed size fields both hold data.size(), and
  // there is no extra field.
  return Le(0x04034B50, 4) + Le(20, 2) + Le(0, 2) + Le(0, 2) + Le(0x6000, 2) + Le(0x5821, 2) +
         Le(crc, 4) + Le(data.size(), 4) + Le(data.size(), 4) + Le(name.size(), 2) + Le(0, 2) +
         name + data;
}

std::string CentralDirectory(const std::vector<Entry>& entries, uint64_t directoryOffset) {
  std::string out;
  for (const Entry& e : entries)
    out += Le(0x02014B50, 4) + Le(20, 2) + Le(20, 2) + Le(0, 2) + Le(0, 2) + Le(0x6000, 2) +
           Le(0x5821, 2) + Le(e.crc, 4) + Le(e.size, 4) + Le(e.size, 4) + Le(e.name.size(), 2) +
           Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) + Le(e.offset, 4) + e.name;
  // The right-hand side is built before += appends it, so out.size() here is the size of the
  // entries alone, which the end record records.
  out += Le(0x06054B50, 4) + Le(0, 2) + Le(0, 2) + Le(entries.size(), 2) + Le(entries.size(), 2) +
         Le(out.size(), 4) + Le(directoryOffset, 4) + Le(0, 2);
  return out;
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Random bytes with `members` small members scattered through them, each followed by a
// central directory signature so that its data is confirmed and skipped.
void WriteDamaged(const std::string& path, std::size_t size, int members) {
  // Fixed seeds make both inputs the same on every run.
  std::mt19937_64 random(7);
  std::ofstream out(path, std::ios::binary);
  // Four members in, say, 100 MiB give five random stretches of 20 MiB, so the file ends slightly
  // over size by the members themselves.
  const std::size_t stretch = size / static_cast<std::size_t>(members + 1);
  for (int i = 0; i < members; ++i) {
    out << RandomBytes(random, stretch);
    std::string data = RandomBytes(random, 100000);
    out << LocalEntry("xl/part" + std::to_string(i) + ".xml", data, Crc(data)) << Le(0x02014B50, 4);
  }
  out << RandomBytes(random, stretch);
}

void WriteHealthy(const std::string& path, std::size_t size, std::size_t memberSize) {
  std::mt19937_64 random(11);
  std::ofstream out(path, std::ios::binary);
  std::vector<Entry> entries;
  uint64_t offset = 0;
  // A member is added only while it ends before size: with 10 MiB and 2 MiB members, the 54-byte
  // headers push the fifth past the limit, so four are written.
  for (std::size_t i = 0; offset + memberSize < size; ++i) {
    std::string name = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
    std::string data = RandomBytes(random, memberSize);
    uint32_t crc = Crc(data);
    entries.push_back({name, crc, static_cast<uint32_t>(data.size()), offset});
    std::string entry = LocalEntry(name, data, crc);
    out << entry;
    offset += entry.size();
  }
  out << CentralDirectory(entries, offset);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER SIZE_MIB\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // SIZE_MIB becomes bytes by shifting it 20 bits.
  const std::size_t size = std::strtoull(argv[2], nullptr, 10) << 20;
  WriteDamaged(folder + "/random.zip", size, 4);
  WriteHealthy(folder + "/healthy.zip", size, 2 << 20);
  return 0;
}
