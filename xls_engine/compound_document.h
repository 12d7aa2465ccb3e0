// compound_document.h -- the compound document reader and the workbook stream extraction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exceptions.h"
#include "file_ex.h"
#include "xls_file.h"

namespace kendor {

// One directory entry exactly as stored (128 bytes).
struct StgDirEntry {
  char16_t name[32];
  uint16_t nameLength;
  uint8_t type;
  uint8_t colour;
  uint32_t leftSibling;
  uint32_t rightSibling;
  uint32_t child;
  uint8_t classId[16];
  uint32_t stateBits;
  uint8_t created[8];
  uint8_t modified[8];
  uint32_t startSector;
  uint32_t size;
  uint32_t sizeHigh;
};
static_assert(sizeof(StgDirEntry) == 128);

// Reads a possibly damaged compound document without trusting its structures: every table that
// cannot be read counts as empty or as the end of a chain, chains never loop, and no count from
// the header leads to an allocation larger than the file can justify.
class CStgFile : public CFileEx {
 public:
  static constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
  static constexpr uint32_t kFreeSect = 0xFFFFFFFF;
  static constexpr uint32_t kFatSect = 0xFFFFFFFD;
  static constexpr uint32_t kDifSect = 0xFFFFFFFC;
  static constexpr std::size_t kHeaderSize = 512;

  CStgFile() : CFileEx(CXLSFile5::kReadWindowSize) {}

  // Opens for reading (others may not write) and loads the structures. False only when the file
  // itself cannot be opened; a file that is no compound document opens with an empty directory.
  bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr) override;
  void Close() override;

  // Copies the first accepted entry named exactly `name` (or, with `ignoreCase`, named so in any
  // mix of ASCII cases) to `output` at its position. True only when the whole declared size was
  // written.
  bool CopyStreamByName(std::u16string_view name, CFileEx& output, bool ignoreCase = false);
  // The copy of the accepted entry at `index`; false for an index outside the directory, and
  // when a block the stream needs is missing (the copy then holds what was found).
  bool CopyStream(std::size_t index, CFileEx& output);

  const std::vector<StgDirEntry>& Directory() const { return directory_; }
  const std::vector<uint32_t>& AllocationTable() const { return allocationTable_; }
  const std::vector<uint32_t>& MiniTable() const { return miniTable_; }
  const std::vector<uint8_t>& MiniStream() const { return miniStream_; }
  uint32_t SectorSize() const { return sectorSize_; }

  // The name of a directory entry, up to its terminator.
  static std::u16string EntryName(const StgDirEntry& entry);

 private:
  void ClearTables();
  void LoadStructures();
  std::vector<uint32_t> ReadTableSectorList();
  std::vector<uint32_t> ReadTableSectors(uint64_t count, const std::vector<uint32_t>& sectors);
  // The sector numbers of a chain, ending at its end mark, at a cycle, or (in the allocation
  // table) before one of the table's own sectors, where no stream's chain can pass: a chain
  // that leads there was broken by damage to the table.
  std::vector<uint32_t> FollowChain(uint32_t start, const std::vector<uint32_t>& table) const;
  void ReadDirectory();
  void ReadMiniTableAndStream();
  // Reads sector `sector` into `buffer` (sectorSize_ bytes); bytes delivered.
  std::size_t ReadSector(uint32_t sector, uint8_t* buffer);
  // Sectors the file can hold at most, plus one: the bound of every count from the header.
  uint64_t SectorBound() const;

  std::array<uint8_t, kHeaderSize> header_{};
  uint32_t sectorSize_ = 512;
  uint32_t miniSectorSize_ = 64;
  std::vector<uint32_t> allocationTable_;
  std::vector<bool> isTableSector_;  // by sector number: holds the allocation table
  std::vector<uint32_t> miniTable_;
  std::vector<uint8_t> miniStream_;
  std::vector<StgDirEntry> directory_;
  uint64_t fileLength_ = 0;
};

// Produces the scan list of the record scanner: [copy of the workbook stream] when a "Workbook"
// or "Book" stream was copied whole, else [source, partial copy]. The copy is a new private
// temporary file named "VXT...". False (and an empty list) when the source cannot be opened
// (`error` then says why) or no temporary file can be made (`noTemporaryFile` is then set).
bool ExtractWorkbookStream(std::vector<std::string>& scanList, CFileException* error,
                           const std::string& source, bool* noTemporaryFile = nullptr);

}  // namespace kendor
