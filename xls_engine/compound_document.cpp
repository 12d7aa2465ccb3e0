// compound_document.cpp -- the compound document reader and the workbook stream extraction.
#include "compound_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "paths.h"
#include "xls_file.h"

namespace kendor {
namespace {

// A file that starts with neither signature opens with an empty directory and empty tables.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint8_t kOldSignature[8] = {0x0E, 0x11, 0xFC, 0x0D, 0xD0, 0xCF, 0x11, 0xE0};
// The header holds the first 109 allocation-table sector numbers, 4 bytes each from offset 0x4C:
// 0x4C + 109 * 4 = 512, the end of the header.
constexpr std::size_t kHeaderTableEntries = 109;
constexpr std::size_t kDirEntrySize = 128;
// Sector sizes outside 128 bytes .. 64 KiB are damage: a header overwritten with spaces states a
// shift of 0x2020. Such a header falls back to the size its format version implies.
constexpr uint32_t kMinSectorShift = 7;
// Shifts of 7 to 16 give sectors of 128 to 65536 bytes.
constexpr uint32_t kMaxSectorShift = 16;
// Bytes gathered before the stream copy writes them out.
constexpr std::size_t kCopyBufferSize = 64 * 1024;

uint16_t U16At(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
uint32_t U32At(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Any of the four special marks ends a chain, so FollowChain never uses one as a sector number.
bool IsChainEnd(uint32_t sector) {
  return sector == CStgFile::kEndOfChain || sector == CStgFile::kFreeSect ||
         sector == CStgFile::kFatSect || sector == CStgFile::kDifSect;
}

// Keeps entries whose type is 1 to 5, whose colour is 0 or 1, and whose stated name length counts
// the name's bytes plus a two-byte terminator. A ten-unit name must state 22; a name filling all
// 32 units must state 64. Rejected entries are dropped, so directory_ indexes differ from stored
// entry numbers.
bool IsAcceptedEntry(const StgDirEntry& entry) {
  if (entry.type < 1 || entry.type > 5 || entry.colour > 1) return false;
  std::size_t units = 0;
  while (units < 32 && entry.name[units] != 0) ++units;
  const std::size_t stated = units < 32 ? (units + 1) * 2 : 64;
  return entry.nameLength == stated;
}

// Collects output bytes and writes them in large pieces; the copy writes whole sectors of 512
// bytes otherwise, one system call each.
class BufferedWriter {
 public:
  // Append writes out once 64 KiB or more is held; the caller must call FlushBuffer at the end, as
  // CopyStream does, or the last part is lost.
  explicit BufferedWriter(CFileEx& output) : output_(output) { buffer_.reserve(kCopyBufferSize); }
  void Append(const uint8_t* bytes, std::size_t count) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    if (buffer_.size() >= kCopyBufferSize) FlushBuffer();
  }
  void FlushBuffer() {
    if (!buffer_.empty()) output_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  CFileEx& output_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::u16string CStgFile::EntryName(const StgDirEntry& entry) {
  std::size_t units = 0;
  while (units < 32 && entry.name[units] != 0) ++units;
  return std::u16string(entry.name, units);
}

// Zeroing the header means a file too short to fill it is read as zeros, not as bytes left by an
// earlier file.
void CStgFile::ClearTables() {
  allocationTable_.clear();
  isTableSector_.clear();
  miniTable_.clear();
  miniStream_.clear();
  directory_.clear();
  header_.fill(0);
}

// True even for a short or foreign file. An exception thrown while loading is caught below, so the
// file may open with, say, a directory but no mini stream.
bool CStgFile::Open(const std::string& path, unsigned flags, CFileException* error) {
  ClearTables();
  if (!CFileEx::Open(path, flags, error)) return false;
  // SectorBound needs the length before LoadStructures runs.
  fileLength_ = GetLength();
  Seek(0, begin);
  if (Read(header_.data(), kHeaderSize) < kHeaderSize) return true;
  if (std::memcmp(header_.data(), kSignature, 8) != 0 &&
      std::memcmp(header_.data(), kOldSignature, 8) != 0)
    return true;
  try {
    LoadStructures();
  } catch (const std::exception&) {
    // A count that still defeats the bounds ends the loading; what was loaded stays.
  }
  return true;
}

void CStgFile::Close() {
  ClearTables();
  CFileEx::Close();
}

// The number of whole sectors after the header, plus one: a 10,000-byte file with 512-byte sectors
// gives 10000 / 512 + 1 = 20.
uint64_t CStgFile::SectorBound() const { return fileLength_ / sectorSize_ + 1; }

void CStgFile::LoadStructures() {
  // The modulo keeps 1u << shift defined. A header of spaces gives 0x2020 % 32 = 0, which is out
  // of range, so version 4 gets 4096-byte sectors and any other version 512.
  uint32_t shift = U16At(&header_[0x1E]) % 32;
  if (shift < kMinSectorShift || shift > kMaxSectorShift)
    shift = U16At(&header_[0x1A]) == 4 ? 12 : 9;
  sectorSize_ = 1u << shift;
  uint32_t miniShift = U16At(&header_[0x20]) % 32;
  // A mini sector shift below 2 or larger than the sector shift gives 64-byte mini sectors.
  if (miniShift < 2 || miniShift > shift) miniShift = 6;
  miniSectorSize_ = 1u << miniShift;

  const std::vector<uint32_t> tableSectors = ReadTableSectorList();
  allocationTable_ = ReadTableSectors(U32At(&header_[0x2C]), tableSectors);
  isTableSector_.assign(allocationTable_.size(), false);
  // Marks only sectors that both the header's count and the list actually name.
  const uint64_t tableCount = std::min<uint64_t>(U32At(&header_[0x2C]), tableSectors.size());
  for (uint64_t i = 0; i < tableCount; ++i)
    if (tableSectors[i] < isTableSector_.size()) isTableSector_[tableSectors[i]] = true;
  ReadDirectory();
  ReadMiniTableAndStream();
}

std::size_t CStgFile::ReadSector(uint32_t sector, uint8_t* buffer) {
  // Sector n starts at (n + 1) * sectorSize_ because the first sector-sized block is the header:
  // with 512-byte sectors, sector 3 is at 2048.
  Seek(static_cast<int64_t>((static_cast<uint64_t>(sector) + 1) * sectorSize_), begin);
  return Read(buffer, sectorSize_);
}

// After the 109 header entries, each extension sector adds all its entries but the last, which
// names the next extension sector; 512-byte sectors add 127 each. The count from 0x48 is capped by
// SectorBound, and a short read adds its whole entries and stops.
std::vector<uint32_t> CStgFile::ReadTableSectorList() {
  std::vector<uint32_t> list;
  for (std::size_t i = 0; i < kHeaderTableEntries; ++i)
    list.push_back(U32At(&header_[0x4C + 4 * i]));
  const uint64_t extensionCount = std::min<uint64_t>(U32At(&header_[0x48]), SectorBound());
  uint32_t next = U32At(&header_[0x44]);
  std::vector<uint8_t> sector(sectorSize_);
  const std::size_t perSector = sectorSize_ / 4;
  for (uint64_t read = 0; read < extensionCount && next != kEndOfChain; ++read) {
    const std::size_t got = ReadSector(next, sector.data());
    if (got < sectorSize_) {
      for (std::size_t i = 0; i < got / 4; ++i) list.push_back(U32At(&sector[4 * i]));
      break;
    }
    for (std::size_t i = 0; i + 1 < perSector; ++i) list.push_back(U32At(&sector[4 * i]));
    next = U32At(&sector[4 * (perSector - 1)]);
  }
  return list;
}

// Each sector contributes perSector entries even when it cannot be read: a 200-byte read of a
// 512-byte sector gives 50 entries and 78 end marks. This keeps entry k of the i-th table sector
// at index i * perSector + k.
std::vector<uint32_t> CStgFile::ReadTableSectors(uint64_t count,
                                                 const std::vector<uint32_t>& sectors) {
  // No table can have more sectors than the file; a larger count is damage, not a reason to
  // allocate.
  const uint64_t n = std::min<uint64_t>({count, sectors.size(), SectorBound()});
  const std::size_t perSector = sectorSize_ / 4;
  std::vector<uint32_t> table;
  table.reserve(static_cast<std::size_t>(n) * perSector);
  std::vector<uint8_t> sector(sectorSize_);
  for (uint64_t i = 0; i < n; ++i) {
    std::size_t whole = 0;
    if (sectors[i] != kEndOfChain) {
      whole = ReadSector(sectors[i], sector.data()) / 4;
      for (std::size_t k = 0; k < whole; ++k) table.push_back(U32At(&sector[4 * k]));
    }
    table.insert(table.end(), perSector - whole, kEndOfChain);
  }
  return table;
}

std::vector<uint32_t> CStgFile::FollowChain(uint32_t start,
                                            const std::vector<uint32_t>& table) const {
  std::vector<uint32_t> chain;
  std::vector<bool> visited(table.size());
  // The address test means only a chain through the allocation table member itself, not the mini
  // table, stops at table sectors.
  const bool regularSectors = &table == &allocationTable_;
  uint32_t s = start;
  while (!IsChainEnd(s)) {
    if (regularSectors && s < isTableSector_.size() && isTableSector_[s]) break;
    chain.push_back(s);
    // A number past the table's end is kept in the chain but ends it, since it has no entry to
    // follow.
    if (s >= table.size()) break;
    visited[s] = true;
    s = table[s];
    // Stops before revisiting, so a chain 5 -> 7 -> 5 gives [5, 7].
    if (s < table.size() && visited[s]) break;
  }
  return chain;
}

void CStgFile::ReadDirectory() {
  std::vector<uint8_t> sector(sectorSize_);
  for (uint32_t number : FollowChain(U32At(&header_[0x30]), allocationTable_)) {
    // A short read yields only the whole 128-byte entries it holds.
    const std::size_t entries = ReadSector(number, sector.data()) / kDirEntrySize;
    for (std::size_t i = 0; i < entries; ++i) {
      StgDirEntry entry;
      std::memcpy(&entry, &sector[i * kDirEntrySize], kDirEntrySize);
      if (IsAcceptedEntry(entry)) directory_.push_back(entry);
    }
  }
}

void CStgFile::ReadMiniTableAndStream() {
  // The mini table's sector count is at 0x40 and its chain starts at 0x3C; its entries are mini
  // sector numbers.
  miniTable_ =
      ReadTableSectors(U32At(&header_[0x40]), FollowChain(U32At(&header_[0x3C]), allocationTable_));
  if (directory_.empty()) return;
  // The first accepted entry is taken as the root; its chain in regular sectors holds the mini
  // stream.
  const StgDirEntry& root = directory_.front();
  uint64_t wanted = root.size;
  std::vector<uint8_t> sector(sectorSize_);
  for (uint32_t number : FollowChain(root.startSector, allocationTable_)) {
    if (wanted == 0) break;
    const std::size_t got = ReadSector(number, sector.data());
    // Zero-fills the part of a sector the file did not deliver so the mini stream keeps its
    // offsets.
    std::fill(sector.begin() + static_cast<std::ptrdiff_t>(got), sector.end(), 0);
    const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(sectorSize_, wanted));
    miniStream_.insert(miniStream_.end(), sector.begin(),
                       sector.begin() + static_cast<std::ptrdiff_t>(take));
    // The mini stream ends at root.size bytes or where the chain ends, whichever comes first.
    wanted -= take;
  }
}

bool CStgFile::CopyStreamByName(std::u16string_view name, CFileEx& output, bool ignoreCase) {
  auto upper = [](char16_t c) {
    // Only ASCII letters fold; other characters must match exactly even with ignoreCase.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  };
  auto matches = [&](const std::u16string& entry) {
    if (!ignoreCase) return entry == name;
    return entry.size() == name.size() &&
           std::equal(entry.begin(), entry.end(), name.begin(),
                      [&](char16_t a, char16_t b) { return upper(a) == upper(b); });
  };
  for (std::size_t i = 0; i < directory_.size(); ++i)
    if (matches(EntryName(directory_[i]))) return CopyStream(i, output);
  return false;
}

bool CStgFile::CopyStream(std::size_t index, CFileEx& output) {
  if (index >= directory_.size()) return false;
  const StgDirEntry& entry = directory_[index];
  uint64_t owed = entry.size;
  bool whole = true;  // every block the stream needs was there
  // Streams smaller than the cutoff at header offset 0x38 live in the mini stream: with a cutoff
  // of 4096, a 1000-byte stream is read in mini sectors from miniStream_.
  const bool inMiniStream = entry.size < U32At(&header_[0x38]);
  try {
    BufferedWriter writer(output);
    const uint32_t blockSize = inMiniStream ? miniSectorSize_ : sectorSize_;
    std::vector<uint8_t> block(blockSize);
    for (uint32_t number :
         FollowChain(entry.startSector, inMiniStream ? miniTable_ : allocationTable_)) {
      if (owed == 0) break;
      std::size_t got = 0;
      if (inMiniStream) {
        const uint64_t offset = static_cast<uint64_t>(number) * miniSectorSize_;
        if (offset < miniStream_.size()) {
          got =
              static_cast<std::size_t>(std::min<uint64_t>(blockSize, miniStream_.size() - offset));
          std::memcpy(block.data(), &miniStream_[offset], got);
        }
      } else {
        got = ReadSector(number, block.data());
      }
      // Missing bytes are written as zeros so later data stays at its offset; `whole` records the
      // gap.
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(), 0);
      const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(blockSize, owed));
      whole = whole && got >= take;
      writer.Append(block.data(), take);
      owed -= take;
    }
    writer.FlushBuffer();
  } catch (const std::exception&) {
    return false;
  }
  // False when the chain ended before the stated size or a block was short.
  return owed == 0 && whole;
}

bool ExtractWorkbookStream(std::vector<std::string>& scanList, CFileException* error,
                           const std::string& source, bool* noTemporaryFile) {
  scanList.clear();
  if (noTemporaryFile != nullptr) *noTemporaryFile = false;
  CStgFile storage;
  // Opening fails only when the source cannot be opened; a non-compound file goes on with an empty
  // directory, so no stream matches.
  if (!storage.Open(source, CFile::modeRead | CFile::shareDenyWrite, error)) return false;
  const std::string copyPath = CreateUniqueTempFile(GetTempFolder(), "VXT");
  try {
    CFileEx copy(CXLSFile5::kReadWindowSize);
    // Without a temporary file there is nowhere to copy the stream, so the source is not scanned
    // either and the list stays empty.
    if (!copyPath.empty() &&
        copy.Open(copyPath, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite)) {
      copy.Seek(0, CFile::begin);
      // Some writers name the stream "WORKBOOK"; directory names compare without case in the
      // format, so other spellings are tried before the whole file is scanned raw.
      if (!storage.CopyStreamByName(u"Workbook", copy) &&
          !storage.CopyStreamByName(u"Book", copy) &&
          !storage.CopyStreamByName(u"Workbook", copy, true) &&
          !storage.CopyStreamByName(u"Book", copy, true))
        scanList.push_back(source);
      // The copy is always listed once it exists, even when partial or empty.
      scanList.push_back(copyPath);
      copy.Abort();
    } else {
      // Removes a file that was created but could not be opened for writing.
      if (!copyPath.empty()) std::remove(copyPath.c_str());
      if (noTemporaryFile != nullptr) *noTemporaryFile = true;
    }
  } catch (...) {
    // Out of memory while copying, say: the copy is not on the scan list yet, whose owner
    // removes its files, so it goes here.
    if (!copyPath.empty() &&
        std::find(scanList.begin(), scanList.end(), copyPath) == scanList.end())
      std::remove(copyPath.c_str());
    // Rethrows after the cleanup so the caller still sees the failure.
    throw;
  }
  storage.Close();
  return !scanList.empty();
}

}  // namespace kendor
