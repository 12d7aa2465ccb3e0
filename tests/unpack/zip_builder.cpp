// zip_builder.cpp -- builds small ZIP archives byte by byte for the unpacker's tests.
#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace kendor::unpack::tests {
namespace {

// Little-endian, as every ZIP field is.
void AppendU16(std::string& bytes, uint16_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>(value >> 8));
}

void AppendU32(std::string& bytes, uint32_t value) {
  AppendU16(bytes, static_cast<uint16_t>(value & 0xFFFF));
  AppendU16(bytes, static_cast<uint16_t>(value >> 16));
}

}  // namespace

// Overwrites a field in place; offset + 1 must lie inside bytes, since operator[] does not check.
void PutU16(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// The low half goes at offset and the high half at offset + 2.
void PutU32(std::string& bytes, size_t offset, uint32_t value) {
  PutU16(bytes, offset, static_cast<uint16_t>(value & 0xFFFF));
  PutU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

std::string RawDeflateFlushed(std::string_view content) {
  return RawDeflate(content, Z_DEFAULT_COMPRESSION, Z_FULL_FLUSH);
}

std::string RawInflatePrefix(std::string_view data) {
  z_stream stream{};
  // Negative window bits select raw deflate, with no zlib header or trailer.
  inflateInit2(&stream, -15);
  std::string out;
  std::string chunk(4096, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  // Ends at the stream's end, at Z_BUF_ERROR when the input runs out first, or at a data error,
  // returning what was decoded up to there.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    // Appends only the bytes inflate filled in this round.
    out.append(chunk.data(), chunk.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

std::string SampleText(size_t length, uint32_t seed) {
  static constexpr const char* kWords[] = {"<row r=\"",  "\"><c r=\"A", "\" t=\"s\"><v>",
                                           "</v></c>",   "</row>\n",    "Total",
                                           "Q3 revenue", "=SUM(B2:B9)", "Kendor"};
  std::string text;
  uint32_t state = seed;
  while (text.size() < length) {
    // Each step depends only on the previous state, so a seed always gives the same text; uint32_t
    // arithmetic wraps modulo 2^32.
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % std::size(kWords)];
    text += std::to_string((state >> 8) % 1000);
  }
  // The last piece is usually cut partway so the result is exactly length bytes.
  text.resize(length);
  return text;
}

void AppendU64(std::string& bytes, uint64_t value) {
  AppendU32(bytes, static_cast<uint32_t>(value));
  AppendU32(bytes, static_cast<uint32_t>(value >> 32));
}

BuiltArchive BuildArchive(const std::vector<TestMember>& members, Directory directory) {
  BuiltArchive built;
  std::string& out = built.bytes;
  struct Written {
    uint32_t crc;
    uint32_t size;
  };
  std::vector<Written> written;
  for (const TestMember& member : members) {
    // An explicit data string wins over encoding; otherwise deflated members are compressed and
    // any other method stores the content as is.
    std::string data = member.data                  ? *member.data
                       : member.method == kDeflated ? RawDeflate(member.content)
                                                    : member.content;
    // A forced crc is written while the data stays real, which makes the member fail its check.
    uint32_t crc = member.crc.value_or(Crc32(member.content));
    // Bit 3 marks the CRC and sizes as following the data.
    uint16_t flags = member.flags | (member.descriptor ? 0x0008 : 0);
    built.headerOffsets.push_back(out.size());
    AppendU32(out, 0x04034b50);
    AppendU16(out, 20);
    AppendU16(out, flags);
    AppendU16(out, member.method);
    AppendU16(out, 0);     // time
    AppendU16(out, 0x21);  // date: 1980-01-01
    // With a descriptor these three fields are zero, and the real values go after the data.
    AppendU32(out, member.descriptor ? 0 : crc);
    AppendU32(out, member.descriptor ? 0 : static_cast<uint32_t>(data.size()));
    AppendU32(out, member.descriptor ? 0 : static_cast<uint32_t>(member.content.size()));
    AppendU16(out, static_cast<uint16_t>(member.name.size()));
    AppendU16(out, 0);
    out += member.name;
    // dataOffsets and dataSizes let tests find and alter a member's data afterwards.
    built.dataOffsets.push_back(out.size());
    built.dataSizes.push_back(data.size());
    out += data;
    if (member.descriptor) {
      // The data descriptor: its signature, then CRC, compressed size and uncompressed size.
      AppendU32(out, 0x08074b50);
      AppendU32(out, crc);
      AppendU32(out, static_cast<uint32_t>(data.size()));
      AppendU32(out, static_cast<uint32_t>(member.content.size()));
    }
    written.push_back({crc, static_cast<uint32_t>(data.size())});
  }
  // Recorded before the kNone return, so without a directory it equals the archive's length.
  built.directoryOffset = out.size();
  if (directory == Directory::kNone) return built;
  for (size_t i = 0; i < members.size(); ++i) {
    const TestMember& member = members[i];
    built.centralOffsets.push_back(out.size());
    AppendU32(out, 0x02014b50);
    AppendU16(out, member.madeBy);
    AppendU16(out, 20);
    AppendU16(out, member.flags | (member.descriptor ? 0x0008 : 0));
    AppendU16(out, member.method);
    AppendU16(out, 0);
    AppendU16(out, 0x21);
    // The directory repeats the CRC and compressed size actually written, even for members with
    // descriptors.
    AppendU32(out, written[i].crc);
    AppendU32(out, written[i].size);
    AppendU32(out, static_cast<uint32_t>(member.content.size()));
    AppendU16(out, static_cast<uint16_t>(member.name.size()));
    AppendU16(out, 0);  // extra
    AppendU16(out, 0);  // comment
    AppendU16(out, 0);  // disk
    AppendU16(out, 0);  // internal attributes
    AppendU32(out, member.externalAttributes);
    // Offsets are cut to 32 bits, and no ZIP64 extra field is written.
    AppendU32(out, static_cast<uint32_t>(built.headerOffsets[i]));
    out += member.name;
  }
  size_t directorySize = out.size() - built.directoryOffset;
  bool zip64 = directory == Directory::kWithZip64End;
  if (zip64) {
    size_t recordOffset = out.size();
    AppendU32(out, 0x06064b50);
    // The record is 56 bytes; this field leaves out its own signature and size, giving 44.
    AppendU64(out, 44);  // size of the rest of the record
    AppendU16(out, 45);
    AppendU16(out, 45);
    AppendU32(out, 0);
    AppendU32(out, 0);
    AppendU64(out, members.size());
    AppendU64(out, members.size());
    AppendU64(out, directorySize);
    AppendU64(out, built.directoryOffset);
    // The locator follows the record and points back at recordOffset, with 1 as the total disk
    // count.
    AppendU32(out, 0x07064b50);
    AppendU32(out, 0);
    AppendU64(out, recordOffset);
    AppendU32(out, 1);
  }
  AppendU32(out, 0x06054b50);
  AppendU16(out, 0);
  AppendU16(out, 0);
  // With ZIP64 the classic counts, size and offset are all ones, so readers take them from the
  // ZIP64 record; otherwise a count above 65,535 wraps.
  AppendU16(out, zip64 ? 0xFFFF : static_cast<uint16_t>(members.size()));
  AppendU16(out, zip64 ? 0xFFFF : static_cast<uint16_t>(members.size()));
  AppendU32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directorySize));
  AppendU32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(built.directoryOffset));
  // With a zero comment length the end record is exactly the last 22 bytes, which the fixed
  // offsets in the damage helpers depend on.
  AppendU16(out, 0);
  return built;
}

}  // namespace kendor::unpack::tests
