// sheet_data.h -- compact cell storage of one worksheet.
//
// Cells live in fixed-size blocks (no reallocation, no doubling slack). While they arrive in
// row-major order, as engines mostly add them, they are found through the index of each row's
// first cell: 20 bytes per cell and 4 per row. The first cell out of order (or rows far sparser
// than cells) switches the sheet to an open-addressing table of 32-bit cell indexes keyed by
// (row, column): 5 to 11 bytes per cell more. Texts live in a block arena, formulas and array
// formulas in side tables, so a numeric cell costs no more than its record.
#ifndef KENDOR_SPREADSHEET_SHEET_DATA_H
#define KENDOR_SPREADSHEET_SHEET_DATA_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kendor/spreadsheet/variant.h"
#include "text_slots.h"

namespace kendor::spreadsheet::detail {

enum class CellKind : uint8_t { kEmpty, kNumber, kText, kBoolean, kError };

// Packed to 20 bytes, four-byte aligned: a million cells take 20 MB. Position, format, kind and
// flags share eight bytes as bit-fields.
#pragma pack(push, 4)
struct CellRecord {
  static constexpr uint8_t kHasFormula = 1;   // formulaId names a plain formula
  static constexpr uint8_t kArrayMember = 2;  // formulaId names an array formula

  union {
    double number;
    uint64_t textRef;
    bool boolean;
    CellError error;
  };
  uint64_t row : 20;  // 0-based
  uint64_t column : 14;
  uint64_t formatId : 16;  // FormatTable holds at most kMaxFormats codes
  uint8_t flags : 2;
  CellKind kind : 8;
  // A plain formula's text: its reference in the sheet's formula texts + 1. An array formula:
  // its 1-based index in the array table. 0 for none.
  uint32_t formulaId;
};
#pragma pack(pop)
static_assert(sizeof(CellRecord) == 20, "cell records must stay compact");

// An array formula over a rectangle (0-based, inclusive); the text is without "=".
struct ArrayFormula {
  int32_t firstRow = 0;
  int32_t firstColumn = 0;
  int32_t lastRow = 0;
  int32_t lastColumn = 0;
  std::string text;
  bool live = true;
};

// Append-only storage of NUL-terminated texts with their lengths.
class TextArena {
 public:
  uint64_t Add(std::string_view text);
  std::string_view Get(uint64_t ref) const;
  std::size_t BytesReserved() const { return blocks_.size() * kBlockSize; }

 private:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlockSize;  // of the last block
};

// A TextArena that keeps a short text only once however many cells hold it: cells often repeat
// a few texts (a column of categories, a shared string on every row). Its lookup table of the
// texts kept stops growing at kMaxSlots; texts after that are stored as they come.
class RepeatedTextArena {
 public:
  uint64_t Add(std::string_view text);
  std::string_view Get(uint64_t ref) const { return arena_.Get(ref); }
  std::size_t BytesReserved() const { return arena_.BytesReserved() + slots_.BytesReserved(); }

 private:
  static constexpr std::size_t kMaxLength = 64;  // longer texts seldom repeat
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 16;

  TextArena arena_;
  TextSlots<uint64_t> slots_;  // ref + 1 of each text kept
};

// A sheet's cell indexes in row-major order. Engines mostly add cells row by row: then the
// order is the cells' own and no list of indexes is made.
class RowMajorCells {
 public:
  std::size_t size() const { return sorted_.empty() ? count_ : sorted_.size(); }
  uint32_t operator[](std::size_t i) const {
    return sorted_.empty() ? static_cast<uint32_t>(i) : sorted_[i];
  }
  struct Iterator {
    const RowMajorCells* cells;
    std::size_t i;
    uint32_t operator*() const { return (*cells)[i]; }
    Iterator& operator++() {
      ++i;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return i != other.i; }
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  friend class SheetData;
  std::size_t count_ = 0;
  std::vector<uint32_t> sorted_;  // empty when the cells are in order already
};

class SheetData {
 public:
  SheetData();

  // Rows and columns here are 0-based.
  const CellRecord* Find(int32_t row, int32_t column) const;
  CellRecord& FindOrAdd(int32_t row, int32_t column);
  uint32_t Size() const { return size_; }
  const CellRecord& At(uint32_t index) const { return Slot(index); }

  Variant ValueOf(const CellRecord& cell) const;
  // Stores the value; leaves formula and format alone.
  void SetValue(CellRecord& cell, const Variant& value);
  std::string_view TextOf(const CellRecord& cell) const { return texts_.Get(cell.textRef); }

  bool HasFormula(const CellRecord& cell) const {
    return (cell.flags & CellRecord::kHasFormula) != 0;
  }
  // Text without "=" of a plain formula cell.
  std::string_view FormulaOf(const CellRecord& cell) const {
    return formulaTexts_.Get(cell.formulaId - 1);
  }
  void SetFormula(CellRecord& cell, std::string_view text);
  // Drops a plain formula; array membership is handled by the array calls.
  void ClearFormula(CellRecord& cell);

  uint32_t AddArray(ArrayFormula array);
  ArrayFormula& Array(uint32_t id) { return arrays_[id - 1]; }
  const ArrayFormula& Array(uint32_t id) const { return arrays_[id - 1]; }

  // Gives every cell the format newIds[its format id].
  void RenumberFormats(const std::vector<uint32_t>& newIds);

  // Indexes of all cells, ordered by row, then column.
  RowMajorCells RowMajorOrder() const;
  // Memory held by cells, lookup table and texts (for the benchmarks).
  std::size_t BytesReserved() const;

 private:
  static constexpr uint32_t kBlockShift = 12;
  static constexpr uint32_t kBlockCells = 1u << kBlockShift;
  static constexpr uint32_t kMaxCells = 0xFFFFFFF0u;

  static uint64_t Key(int32_t row, int32_t column) {
    return (static_cast<uint64_t>(row) << 14) | static_cast<uint64_t>(column);
  }
  static uint64_t KeyOf(const CellRecord& cell) { return Key(cell.row, cell.column); }
  CellRecord& Slot(uint32_t index) const {
    return blocks_[index >> kBlockShift][index & (kBlockCells - 1)];
  }
  static constexpr uint32_t kNoCell = UINT32_MAX;

  // While the cells are in row-major order: the index of a cell, or kNoCell.
  uint32_t FindInOrder(int32_t row, int32_t column) const;
  // While the cells are in row-major order: the cell, added at the end when it is missing and
  // comes after the last; null when it is missing and adding it would break the order, or
  // leave far more rows than cells to index.
  CellRecord* FindOrAppendInOrder(int32_t row, int32_t column);
  // Leaves the row-major order for good: every cell goes into the table.
  void BuildTable();
  std::size_t FindSlot(uint64_t key) const;
  void GrowTable();
  // Puts a cell's entry (index + 1) into a free slot of the table, which has room.
  void PlaceInTable(uint32_t entry);
  // A new cell after the last, empty.
  CellRecord& Append(int32_t row, int32_t column);

  std::vector<std::unique_ptr<CellRecord[]>> blocks_;
  uint32_t size_ = 0;
  bool inRowMajorOrder_ = true;
  // In row-major order: the index of each row's first cell, up to the last row with a cell (a
  // row without cells gets the next row's first).
  std::vector<uint32_t> rowStarts_;
  // Out of order: cell index + 1; 0 marks a free slot.
  std::vector<uint32_t> table_;
  int tableBits_ = 0;  // table_.size() is 1 << tableBits_
  RepeatedTextArena texts_;
  // Formula texts sit in an arena of their own, referred to from the cell's formulaId: a
  // formula costs its text alone, where a string object cost 32 bytes and often an allocation.
  // A replaced text stays in the arena unused (formulas are rarely rewritten).
  TextArena formulaTexts_;
  std::vector<ArrayFormula> arrays_;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_SHEET_DATA_H
