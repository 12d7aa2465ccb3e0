// xls_builder.cpp -- BIFF8 workbook streams and compound documents for the ombrel tests.
#include "xls_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kendor::test {

Body& Body::U8(uint32_t value) {
  // Only the low 8 bits are kept. Every wider writer builds on this method, low byte first, so the
  // body is little-endian.
  bytes_.push_back(static_cast<uint8_t>(value));
  return *this;
}
// Example: U16(0x1234) appends 34 12. Bits above 16 are dropped.
Body& Body::U16(uint32_t value) { return U8(value & 0xFF).U8(value >> 8 & 0xFF); }
Body& Body::U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
// Copies the double's eight bytes as the host stores them in memory.
Body& Body::F64(double value) {
  uint8_t raw[8];
  std::memcpy(raw, &value, 8);
  bytes_.insert(bytes_.end(), raw, raw + 8);
  return *this;
}
Body& Body::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}
Body& Body::Text(const std::string& latin1) {
  bytes_.insert(bytes_.end(), latin1.begin(), latin1.end());
  return *this;
}
Body& Body::Biff8String(const std::string& latin1, int countWidth) {
  // The count is the number of characters. The 0 option byte that follows marks compressed 8-bit
  // characters. Example: "Arial" with width 1 gives 05 00 'A' 'r' 'i' 'a' 'l'.
  countWidth == 1 ? U8(static_cast<uint32_t>(latin1.size()))
                  : U16(static_cast<uint32_t>(latin1.size()));
  return U8(0).Text(latin1);
}
Body& Body::ByteString(const std::string& text, int lengthWidth) {
  // Unlike Biff8String, this writes no option byte: just the length and then the raw bytes.
  lengthWidth == 1 ? U8(static_cast<uint32_t>(text.size()))
                   : U16(static_cast<uint32_t>(text.size()));
  return Text(text);
}

void AppendRecord(Bytes& stream, uint16_t type, const Bytes& body) {
  Body header;
  // The record header is the type followed by the body length, both 16-bit. Example: EOF, type
  // 0x000A with an empty body, gives 0A 00 00 00.
  header.U16(type).U16(static_cast<uint32_t>(body.size()));
  stream.insert(stream.end(), header.Get().begin(), header.Get().end());
  stream.insert(stream.end(), body.begin(), body.end());
}

Body NumberBody(uint16_t row, uint16_t column, double value) {
  Body body;
  // Every cell body starts with row, column and XF index 15, which is the single cell XF that
  // BuildWorkbookStream writes.
  return body.U16(row).U16(column).U16(15).F64(value);
}
Body RkBody(uint16_t row, uint16_t column, uint32_t rk) {
  Body body;
  // rk is written as the already-encoded 32-bit RK value.
  return body.U16(row).U16(column).U16(15).U32(rk);
}
Body LabelSstBody(uint16_t row, uint16_t column, uint32_t index) {
  Body body;
  // index is the position of the string in the SST, counted from zero.
  return body.U16(row).U16(column).U16(15).U32(index);
}
Body BoolErrBody(uint16_t row, uint16_t column, uint8_t value, uint8_t kind) {
  Body body;
  // In BIFF8 BOOLERR, kind 0 makes value a boolean and kind 1 makes it an error code.
  return body.U16(row).U16(column).U16(15).U8(value).U8(kind);
}
Body FormulaBody(uint16_t row, uint16_t column, const Bytes& cached, const Bytes& tokens) {
  Body body;
  // Field order: row, column, XF, the 8 cached result bytes, option flags 0, four zero bytes, the
  // token length, then the tokens.
  body.U16(row)
      .U16(column)
      .U16(15)
      .Raw(cached)
      .U16(0)
      .U32(0)
      .U16(static_cast<uint32_t>(tokens.size()))
      .Raw(tokens);
  return body;
}
Bytes CachedNumber(double value) {
  Body body;
  return body.F64(value).Get();
}
// For a non-numeric result, byte 0 holds the kind and byte 2 the value. The final 0xFFFF marks the
// 8 bytes as not being a number.
Bytes CachedSpecial(uint8_t kind, uint8_t value) { return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF}; }

namespace {

Bytes BofBody(uint16_t substream) {
  Body body;
  // BIFF version 0x0600, then the substream type (0x0005 globals, 0x0010 worksheet, as used
  // below), then fixed build and history fields.
  return body.U16(0x0600).U16(substream).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x06).Get();
}

// The SST record with its CONTINUE records; strings are not split across records.
void AppendSst(Bytes& stream, const WorkbookLayout& layout) {
  Body first;
  // Total and unique counts are both the list size, because strings are written as given, without
  // merging duplicates.
  first.U32(static_cast<uint32_t>(layout.sharedStrings.size()))
      .U32(static_cast<uint32_t>(layout.sharedStrings.size()));
  std::vector<Body> records{first};
  for (const std::string& text : layout.sharedStrings) {
    Body string;
    string.Biff8String(text, 2);
    // A new CONTINUE body starts when the next string would push the current one past sstChunk.
    // Example with sstChunk 20: the 8 count bytes plus "hello" (3+5) make 16, and "world" would
    // make 24, so it opens a second record. A string longer than sstChunk still goes whole into
    // one body.
    if (records.back().Size() + string.Size() > layout.sstChunk) records.emplace_back();
    records.back().Raw(string.Get());
  }
  for (std::size_t i = 0; i < records.size(); ++i)
    AppendRecord(stream, i == 0 ? 0x00FC : 0x003C, records[i]);
}

}  // namespace

std::pair<uint16_t, Bytes> NameRecord(uint16_t options, const std::string& text, uint16_t itab,
                                      const Bytes& tokens, const Bytes& extra) {
  // Fields in order: options, shortcut key 0, name length, formula size, a zero word, itab, the
  // four zero-length menu, description, help and status texts, the name's option byte 0
  // (compressed), the name, the tokens, then extra. The formula size counts the tokens only.
  return {0x0018, Body()
                      .U16(options)
                      .U8(0)
                      .U8(static_cast<uint32_t>(text.size()))
                      .U16(static_cast<uint32_t>(tokens.size()))
                      .U16(0)
                      .U16(itab)
                      .U32(0)
                      .U8(0)
                      .Text(text)
                      .Raw(tokens)
                      .Raw(extra)
                      .Get()};
}

Bytes Area3d(uint16_t ixti, uint16_t firstRow, uint16_t lastRow, uint16_t firstColumn,
             uint16_t lastColumn) {
  // 0x3B is tArea3d. Rows and columns are written as given, so column values with bits 14 and 15
  // clear read as absolute.
  return Body()
      .U8(0x3B)
      .U16(ixti)
      .U16(firstRow)
      .U16(lastRow)
      .U16(firstColumn)
      .U16(lastColumn)
      .Get();
}
Bytes Ref3d(uint16_t ixti, uint16_t row, uint16_t column) {
  return Body().U8(0x3A).U16(ixti).U16(row).U16(column).Get();
}
// tName (0x23): the 1-based NAME index followed by two reserved zero bytes.
Bytes NameToken(uint16_t number) { return Body().U8(0x23).U16(number).U16(0).Get(); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  // Concatenates the parts in order, with nothing added between them.
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes BuildWorkbookStream(const WorkbookLayout& layout) {
  Bytes stream;
  AppendRecord(stream, 0x0809, BofBody(0x0005));
  if (layout.date1904) AppendRecord(stream, 0x0022, Body().U16(1));
  // Fifteen style XFs and the default cell XF (15) that every cell record names, so that other
  // readers take the file too.
  AppendRecord(
      stream, 0x0031,
      Body().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).Biff8String(
          "Arial", 1));
  // Indexes 0 to 14 carry the style flag (0xFFF5). Index 15 is the cell XF that every cell body
  // names.
  for (int i = 0; i < 16; ++i)
    AppendRecord(stream, 0x00E0,
                 Body().U16(0).U16(0).U16(i < 15 ? 0xFFF5 : 0x0001).Raw(Bytes(14, 0)));
  // Caller-supplied globals go after the font and XFs and before the BOUNDSHEETs.
  for (const auto& [type, body] : layout.globals) AppendRecord(stream, type, body);
  std::vector<std::size_t> positionFields;
  for (const SheetLayout& sheet : layout.sheets) {
    // The sheet position is the first field of the BOUNDSHEET body, just past the 4-byte record
    // header. Its offset is remembered here and filled in once the sheet's BOF is placed.
    positionFields.push_back(stream.size() + 4);
    // Body: position placeholder 0, visibility 0, sheet type 0, then the name with a 1-byte count.
    AppendRecord(stream, 0x0085, Body().U32(0).U8(0).U8(0).Biff8String(sheet.name, 1));
  }
  // SST and its CONTINUE records are left out entirely when there are no shared strings.
  if (!layout.sharedStrings.empty()) AppendSst(stream, layout);
  AppendRecord(stream, 0x000A, Bytes{});
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    // The current stream size is the offset of this sheet's BOF. Example: the first sheet's
    // position equals the length of the globals, including their EOF.
    PutU32(stream, positionFields[i], static_cast<uint32_t>(stream.size()));
    AppendRecord(stream, 0x0809, BofBody(0x0010));
    for (const auto& [type, body] : layout.sheets[i].records) AppendRecord(stream, type, body);
    AppendRecord(stream, 0x000A, Bytes{});
  }
  return stream;
}

namespace {

// Chain end, free sector and FAT sector markers. Streams under kCutoff bytes go into the mini
// stream, in 64-byte mini sectors.
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFat = 0xFFFFFFFD;
constexpr std::size_t kCutoff = 4096;
constexpr std::size_t kMini = 64;

// Rounds up: 1000 bytes in 512-byte sectors take 2 sectors, and 0 bytes take 0.
std::size_t Sectors(std::size_t bytes, std::size_t size) { return (bytes + size - 1) / size; }

void Chain(std::vector<uint32_t>& table, std::size_t first, std::size_t count) {
  // Links count entries from first into one chain; the last gets kEnd. A count of 0 writes
  // nothing.
  for (std::size_t i = 0; i < count; ++i)
    table[first + i] = i + 1 < count ? static_cast<uint32_t>(first + i + 1) : kEnd;
}

void PutName(Bytes& entry, const std::u16string& name) {
  // Writes at most 31 UTF-16LE characters. The entry starts zeroed, so the terminator is already
  // present.
  for (std::size_t i = 0; i < name.size() && i < 31; ++i) {
    entry[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    entry[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  // The length field counts bytes including the terminator: "Workbook" (8 characters) gives 18.
  PutU16(entry, 64, static_cast<uint16_t>((std::min<std::size_t>(name.size(), 31) + 1) * 2));
}

}  // namespace

Bytes BuildCompoundFile(const std::vector<StreamLayout>& streams, int sectorShift) {
  // Layout after the header sector: FAT sectors, then directory, mini FAT, mini stream, and the
  // large streams in order.
  const std::size_t sectorSize = std::size_t{1} << sectorShift;
  Bytes miniStream;
  std::vector<uint32_t> miniTable;
  std::vector<uint32_t> starts(streams.size(), kEnd);
  std::size_t bigSectors = 0;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const Bytes& data = streams[i].data;
    // An empty stream takes no sectors and keeps start kEnd and size 0.
    if (data.empty()) continue;
    if (data.size() < kCutoff) {
      const std::size_t first = miniTable.size(), count = Sectors(data.size(), kMini);
      starts[i] = static_cast<uint32_t>(first);
      miniTable.resize(first + count);
      Chain(miniTable, first, count);
      miniStream.insert(miniStream.end(), data.begin(), data.end());
      // Each small stream is padded to whole mini sectors, so the next one starts on a boundary.
      // Example: 100 bytes take 2 mini sectors, 128 bytes.
      miniStream.resize((first + count) * kMini, 0);
    } else {
      bigSectors += Sectors(data.size(), sectorSize);
    }
  }
  // One 128-byte entry per stream plus the root. Example: 3 streams give 512 bytes, which is 1
  // sector of 512.
  const std::size_t dirSectors = Sectors((streams.size() + 1) * 128, sectorSize);
  const std::size_t miniTableSectors = Sectors(miniTable.size() * 4, sectorSize);
  const std::size_t miniStreamSectors = Sectors(miniStream.size(), sectorSize);
  const std::size_t others = dirSectors + miniTableSectors + miniStreamSectors + bigSectors;
  std::size_t fatSectors = 1;
  while (fatSectors * sectorSize / 4 < others + fatSectors) ++fatSectors;
  // Only the 109 FAT slots in the header are used; no extra DIFAT sectors are written.
  if (fatSectors > 109) throw std::length_error("test compound file too large");
  const std::size_t total = fatSectors + others;
  std::vector<uint32_t> fat(fatSectors * sectorSize / 4, kFree);
  // The FAT occupies sectors 0 to fatSectors-1 and marks itself there.
  for (std::size_t i = 0; i < fatSectors; ++i) fat[i] = kFat;
  std::size_t next = fatSectors;
  const std::size_t dirStart = next;
  Chain(fat, next, dirSectors);
  next += dirSectors;
  const std::size_t miniTableStart = next;
  Chain(fat, next, miniTableSectors);
  next += miniTableSectors;
  const std::size_t miniStreamStart = next;
  Chain(fat, next, miniStreamSectors);
  next += miniStreamSectors;
  // Sector n of the body starts n * sectorSize bytes after the header.
  Bytes body(total * sectorSize, 0);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const Bytes& data = streams[i].data;
    // Small streams were already placed in the mini stream. Large ones each get one contiguous
    // chain after it.
    if (data.size() < kCutoff) continue;
    const std::size_t count = Sectors(data.size(), sectorSize);
    starts[i] = static_cast<uint32_t>(next);
    Chain(fat, next, count);
    std::copy(data.begin(), data.end(),
              body.begin() + static_cast<std::ptrdiff_t>(next * sectorSize));
    next += count;
  }
  // fat has exactly fatSectors * sectorSize / 4 entries, so it fills the FAT sectors with no gap.
  for (std::size_t i = 0; i < fat.size(); ++i) PutU32(body, i * 4, fat[i]);
  // Directory: root, then the streams as a chain of right siblings.
  for (std::size_t i = 0; i <= streams.size(); ++i) {
    Bytes entry(128, 0);
    // Offsets 68, 72 and 76 hold the left sibling, right sibling and child; each starts as none.
    PutU32(entry, 68, kFree);
    // Entry i (stream i-1) points to entry i+1, giving the chain 1, 2, …, n. The last stream has
    // no right sibling, and neither does the root.
    PutU32(entry, 72, i < streams.size() && i > 0 ? static_cast<uint32_t>(i + 1) : kFree);
    PutU32(entry, 76, kFree);
    if (i == 0) {
      PutName(entry, u"Root Entry");
      // Type 5 marks the root storage. Its child is entry 1, the first stream.
      entry[66] = 5;
      PutU32(entry, 76, streams.empty() ? kFree : 1);
      // The root's start and size describe the mini stream container, padded to whole mini
      // sectors.
      PutU32(entry, 116, miniStreamSectors ? static_cast<uint32_t>(miniStreamStart) : kEnd);
      PutU32(entry, 120, static_cast<uint32_t>(miniStream.size()));
    } else {
      PutName(entry, streams[i - 1].name);
      // Type 2 marks a stream. Its start is a mini sector index or a regular sector index,
      // depending on whether its size is below kCutoff.
      entry[66] = 2;
      PutU32(entry, 116, starts[i - 1]);
      PutU32(entry, 120, static_cast<uint32_t>(streams[i - 1].data.size()));
    }
    // Every entry gets colour byte 1.
    entry[67] = 1;
    std::copy(entry.begin(), entry.end(),
              body.begin() + static_cast<std::ptrdiff_t>(dirStart * sectorSize + i * 128));
  }
  for (std::size_t i = 0; i < miniTable.size(); ++i)
    PutU32(body, miniTableStart * sectorSize + i * 4, miniTable[i]);
  // The rest of the last mini FAT sector is marked free.
  for (std::size_t i = miniTable.size(); i < miniTableSectors * sectorSize / 4; ++i)
    PutU32(body, miniTableStart * sectorSize + i * 4, kFree);
  std::copy(miniStream.begin(), miniStream.end(),
            body.begin() + static_cast<std::ptrdiff_t>(miniStreamStart * sectorSize));

  Bytes header(sectorSize, 0);
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(signature, signature + 8, header.begin());
  // Minor version 0x3E. Then major version, byte order 0xFFFE, the sector shift, and a mini sector
  // shift of 6 (64 bytes).
  PutU16(header, 0x18, 0x3E);
  // Shift 12 (4096-byte sectors) gives major version 4. Any other shift gives 3.
  PutU16(header, 0x1A, sectorShift == 12 ? 4 : 3);
  PutU16(header, 0x1C, 0xFFFE);
  PutU16(header, 0x1E, static_cast<uint16_t>(sectorShift));
  PutU16(header, 0x20, 6);
  PutU32(header, 0x2C, static_cast<uint32_t>(fatSectors));
  PutU32(header, 0x30, static_cast<uint32_t>(dirStart));
  PutU32(header, 0x38, kCutoff);
  // Both the mini FAT start and the root's mini stream start use kEnd when nothing is small.
  PutU32(header, 0x3C, miniTableSectors ? static_cast<uint32_t>(miniTableStart) : kEnd);
  PutU32(header, 0x40, static_cast<uint32_t>(miniTableSectors));
  // kEnd here means there is no DIFAT sector.
  PutU32(header, 0x44, kEnd);
  for (std::size_t i = 0; i < 109; ++i)
    PutU32(header, 0x4C + 4 * i, i < fatSectors ? static_cast<uint32_t>(i) : kFree);
  // The header fills the first sectorSize bytes, so body sector 0 follows it directly.
  header.insert(header.end(), body.begin(), body.end());
  return header;
}

Bytes BuildXls(const WorkbookLayout& layout) {
  // Uses the default 512-byte sectors.
  return BuildCompoundFile({{u"Workbook", BuildWorkbookStream(layout)}});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file. A file that cannot be opened gives an empty result.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32At(const Bytes& bytes, std::size_t offset) {
  // Little-endian read. The caller must keep offset+3 inside bytes.
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}
void PutU32(Bytes& bytes, std::size_t offset, uint32_t value) {
  // Little-endian write into bytes that must already reach offset+3. The vector is never grown.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU16(Bytes& bytes, std::size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace kendor::test
