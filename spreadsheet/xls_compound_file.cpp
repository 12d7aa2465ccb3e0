// xls_compound_file.cpp -- header, allocation tables and directory of a one-stream compound file.
//
// Layout: the header sector, the stream's sectors 0..n-1, the directory sector, the mini
// allocation table sector (small streams only), the allocation table sectors, and the sectors
// that list the allocation table sectors beyond the 109 the header holds.
#include "xls_compound_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "xls_bytes.h"

namespace kendor::spreadsheet::detail {
namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr uint32_t kHeaderTableEntries = 109;
constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kTableSector = 0xFFFFFFFDu;
constexpr uint32_t kTableListSector = 0xFFFFFFFCu;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr uint8_t kStreamEntry = 2;
constexpr uint8_t kRootEntry = 5;
constexpr uint8_t kBlack = 1;
// Sector numbers are 32-bit and version 3 keeps stream sizes in 32 bits: stay well inside.
constexpr uint64_t kMaxStreamSize = 0x7FFF0000u;
constexpr std::size_t kFlushSize = 1 << 20;

uint32_t SectorsFor(uint64_t bytes, uint32_t sectorSize) {
  return static_cast<uint32_t>((bytes + sectorSize - 1) / sectorSize);
}

// Where each part of the file lies, in sector numbers.
struct Layout {
  uint32_t streamSectors = 0;
  uint32_t directory = 0;
  uint32_t miniTable = kEndOfChain;  // the mini allocation table, when the stream is small
  uint32_t firstTable = 0;
  uint32_t tableSectors = 0;
  uint32_t firstTableList = 0;
  uint32_t tableListSectors = 0;
};

Layout PlanLayout(uint64_t streamSize) {
  Layout layout;
  layout.streamSectors = SectorsFor(streamSize, kSectorSize);
  layout.directory = layout.streamSectors;
  uint32_t next = layout.directory + 1;
  if (streamSize < kMiniStreamCutoff) layout.miniTable = next++;
  // The tables must also describe their own sectors: grow them until they do.
  for (;;) {
    const uint32_t total = next + layout.tableSectors + layout.tableListSectors;
    const uint32_t tables = SectorsFor(total, kEntriesPerSector);
    const uint32_t lists = tables > kHeaderTableEntries
                               ? SectorsFor(tables - kHeaderTableEntries, kEntriesPerSector - 1)
                               : 0;
    if (tables == layout.tableSectors && lists == layout.tableListSectors) break;
    layout.tableSectors = tables;
    layout.tableListSectors = lists;
  }
  layout.firstTable = next;
  layout.firstTableList = next + layout.tableSectors;
  return layout;
}

void PutChain(std::vector<uint32_t>& table, uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    table[first + i] = i + 1 == count ? kEndOfChain : first + i + 1;
}

std::string AllocationTable(const Layout& layout) {
  std::vector<uint32_t> table(std::size_t{layout.tableSectors} * kEntriesPerSector, kFreeSector);
  PutChain(table, 0, layout.streamSectors);
  table[layout.directory] = kEndOfChain;
  if (layout.miniTable != kEndOfChain) table[layout.miniTable] = kEndOfChain;
  for (uint32_t i = 0; i < layout.tableSectors; ++i) table[layout.firstTable + i] = kTableSector;
  for (uint32_t i = 0; i < layout.tableListSectors; ++i)
    table[layout.firstTableList + i] = kTableListSector;
  std::string out;
  out.reserve(table.size() * 4);
  for (const uint32_t entry : table) PutU32(out, entry);
  return out;
}

// The mini allocation table: one chain over the mini sectors the small stream fills.
std::string MiniAllocationTable(uint64_t streamSize) {
  std::vector<uint32_t> table(kEntriesPerSector, kFreeSector);
  PutChain(table, 0, SectorsFor(streamSize, kMiniSectorSize));
  std::string out;
  for (const uint32_t entry : table) PutU32(out, entry);
  return out;
}

// The allocation table sectors past the first 109, 127 to a sector, each sector naming the next.
std::string TableListSectors(const Layout& layout) {
  std::string out;
  uint32_t table = kHeaderTableEntries;
  for (uint32_t sector = 0; sector < layout.tableListSectors; ++sector) {
    for (uint32_t i = 0; i + 1 < kEntriesPerSector; ++i, ++table)
      PutU32(out, table < layout.tableSectors ? layout.firstTable + table : kFreeSector);
    const bool last = sector + 1 == layout.tableListSectors;
    PutU32(out, last ? kEndOfChain : layout.firstTableList + sector + 1);
  }
  return out;
}

void PutDirectoryEntry(std::string& out, std::u16string_view name, uint8_t type, uint32_t child,
                       uint32_t start, uint64_t size) {
  const std::size_t begin = out.size();
  for (const char16_t c : name) PutU16(out, c);
  out.resize(begin + 64, '\0');
  PutU16(out, name.empty() ? 0 : static_cast<uint32_t>(name.size() + 1) * 2);
  PutU8(out, type);
  PutU8(out, name.empty() ? 0 : kBlack);
  PutU32(out, kNoEntry);  // left sibling
  PutU32(out, kNoEntry);  // right sibling
  PutU32(out, child);
  out.resize(out.size() + 16 + 4 + 8 + 8, '\0');  // class id, state bits, times
  PutU32(out, start);
  PutU32(out, static_cast<uint32_t>(size));
  PutU32(out, 0);
}

// Root, "Workbook", and two unused entries to fill the sector.
std::string DirectorySector(const Layout& layout, uint64_t streamSize) {
  const bool small = layout.miniTable != kEndOfChain;
  const uint64_t miniStreamSize =
      uint64_t{SectorsFor(streamSize, kMiniSectorSize)} * kMiniSectorSize;
  std::string out;
  PutDirectoryEntry(out, u"Root Entry", kRootEntry, 1, small ? 0 : kEndOfChain,
                    small ? miniStreamSize : 0);
  PutDirectoryEntry(out, u"Workbook", kStreamEntry, kNoEntry, 0, streamSize);
  PutDirectoryEntry(out, u"", 0, kNoEntry, 0, 0);
  PutDirectoryEntry(out, u"", 0, kNoEntry, 0, 0);
  return out;
}

std::string Header(const Layout& layout) {
  std::string out("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.resize(24, '\0');  // class id
  PutU16(out, 0x003E);   // minor version
  PutU16(out, 0x0003);   // major version 3: 512-byte sectors
  PutU16(out, 0xFFFE);   // byte order: little-endian
  PutU16(out, 9);        // sector size 2^9
  PutU16(out, 6);        // mini sector size 2^6
  out.resize(out.size() + 6, '\0');
  PutU32(out, 0);  // directory sectors: always 0 in version 3
  PutU32(out, layout.tableSectors);
  PutU32(out, layout.directory);
  PutU32(out, 0);  // transactions
  PutU32(out, kMiniStreamCutoff);
  PutU32(out, layout.miniTable);
  PutU32(out, layout.miniTable == kEndOfChain ? 0 : 1);
  PutU32(out, layout.tableListSectors == 0 ? kEndOfChain : layout.firstTableList);
  PutU32(out, layout.tableListSectors);
  for (uint32_t i = 0; i < kHeaderTableEntries; ++i)
    PutU32(out, i < layout.tableSectors ? layout.firstTable + i : kFreeSector);
  return out;
}

[[noreturn]] void ThrowWriteError() {
  throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                         std::string("writing the file failed: ") + std::strerror(errno) + ".");
}

}  // namespace

CompoundFileWriter::CompoundFileWriter(const std::filesystem::path& file)
    : file_(std::fopen(file.c_str(), "wb")) {
  if (file_ == nullptr) ThrowWriteError();
  // The header sector is written last, once the tables are placed; the stream follows it.
  const std::string placeholder(kSectorSize, '\0');
  if (std::fwrite(placeholder.data(), 1, placeholder.size(), file_) != placeholder.size())
    ThrowWriteError();
  buffer_.reserve(kFlushSize + kSectorSize);
}

CompoundFileWriter::~CompoundFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void CompoundFileWriter::Append(std::string_view bytes) {
  if (size_ + bytes.size() > kMaxStreamSize)
    throw SpreadsheetError(SpreadsheetError::Kind::kLimit,
                           "the workbook is too large for the Excel 97-2003 format (2 GB).");
  buffer_.append(bytes);
  size_ += bytes.size();
  if (buffer_.size() >= kFlushSize) FlushBuffer();
}

void CompoundFileWriter::Patch(uint64_t offset, std::string_view bytes) {
  if (offset >= flushed_) {
    buffer_.replace(offset - flushed_, bytes.size(), bytes);
    return;
  }
  FlushBuffer();
  WriteAt(kSectorSize + offset, bytes);
  if (std::fseek(file_, 0, SEEK_END) != 0) ThrowWriteError();
}

void CompoundFileWriter::FlushBuffer() {
  if (buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ThrowWriteError();
  flushed_ += buffer_.size();
  buffer_.clear();
}

void CompoundFileWriter::WriteAt(uint64_t fileOffset, std::string_view bytes) {
  if (std::fseek(file_, static_cast<long>(fileOffset), SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    ThrowWriteError();
}

void CompoundFileWriter::Finish() {
  const Layout layout = PlanLayout(size_);
  buffer_.resize(buffer_.size() + (kSectorSize - size_ % kSectorSize) % kSectorSize, '\0');
  buffer_.append(DirectorySector(layout, size_));
  if (layout.miniTable != kEndOfChain) buffer_.append(MiniAllocationTable(size_));
  buffer_.append(AllocationTable(layout));
  buffer_.append(TableListSectors(layout));
  FlushBuffer();
  std::string header = Header(layout);
  header.resize(kSectorSize, '\0');
  WriteAt(0, header);
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) ThrowWriteError();
}

}  // namespace kendor::spreadsheet::detail
