// sheet_data.cpp -- block storage, hashed lookup and side tables of a worksheet's cells.
#include "sheet_data.h"

#include <algorithm>
#include <cstring>

#include "kendor/spreadsheet/spreadsheet_error.h"

namespace kendor::spreadsheet::detail {
namespace {

// Starting size of the table when the sheet leaves row-major order; BuildTable doubles it until
// the cells fill at most three quarters. It must be a power of two, because FindSlot and
// PlaceInTable wrap with size - 1 as a mask.
constexpr std::size_t kInitialTableSize = 1024;
// Rows that an ordered sheet indexes beyond two per cell before it takes the table instead.
constexpr std::size_t kSparseRowAllowance = 4096;
// Each arena text starts with its 32-bit length, copied with memcpy so that the header needs no
// alignment.
constexpr uint32_t kHeaderBytes = sizeof(uint32_t);

// SheetData::Key shifts the row by the same 14 bits, so HomeSlot can split a key back into row and
// column.
constexpr int kColumnBits = 14;
constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;

// Smallest bit count whose power of two reaches the argument: 1024 gives 10, and a value that is
// not a power of two rounds up.
int Log2(std::size_t powerOfTwo) {
  int bits = 0;
  while ((std::size_t{1} << bits) < powerOfTwo) ++bits;
  return bits;
}

// The home slot of a cell: rows are spread over the table by Fibonacci hashing, and the cells
// of one row sit side by side from there. Cells written row by row then probe neighbouring
// slots that point at neighbouring records, which keeps lookups in the cache.
std::size_t HomeSlot(uint64_t key, int tableBits) {
  const uint64_t row = key >> kColumnBits;
  const uint64_t column = key & ((uint64_t{1} << kColumnBits) - 1);
  // With tableBits 10, the top 10 bits of row * kGoldenRatio pick a start in [0, 1023] and the
  // column is added to it. The sum can pass the table's end, so every caller masks it with size -
  // 1 to wrap around.
  return static_cast<std::size_t>(((row * kGoldenRatio) >> (64 - tableBits)) + column);
}

}  // namespace

uint64_t TextArena::Add(std::string_view text) {
  // A text takes its header, its bytes and a NUL: "abc" needs 4 + 3 + 1 = 8 bytes.
  const std::size_t needed = kHeaderBytes + text.size() + 1;
  if (needed > kBlockSize)
    throw SpreadsheetError(SpreadsheetError::Kind::kValue, "The text is too long for a cell.");
  // used_ starts at kBlockSize, so the first Add allocates the first block. A text never straddles
  // two blocks, and the tail of a block too short for it stays unused.
  if (used_ + needed > kBlockSize) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    used_ = 0;
  }
  char* start = blocks_.back().get() + used_;
  const auto length = static_cast<uint32_t>(text.size());
  std::memcpy(start, &length, kHeaderBytes);
  std::memcpy(start + kHeaderBytes, text.data(), text.size());
  start[kHeaderBytes + text.size()] = '\0';
  // The reference is the byte offset as if the blocks lay end to end, which Get splits by division
  // and remainder: offset 100 of the second block gives 262144 + 100 = 262244.
  const uint64_t ref = (blocks_.size() - 1) * kBlockSize + used_;
  used_ += needed;
  return ref;
}

std::string_view TextArena::Get(uint64_t ref) const {
  const char* start = blocks_[ref / kBlockSize].get() + ref % kBlockSize;
  uint32_t length = 0;
  std::memcpy(&length, start, kHeaderBytes);
  return {start + kHeaderBytes, length};
}

uint64_t RepeatedTextArena::Add(std::string_view text) {
  if (text.size() > kMaxLength) return arena_.Add(text);
  // Slots hold ref + 1 so that 0 can mark a free slot; textOf turns an entry back into its text
  // for comparison.
  const auto textOf = [this](uint64_t entry) { return arena_.Get(entry - 1); };
  const bool room = slots_.MakeRoom(kMaxSlots, textOf);
  const std::size_t slot = slots_.Find(text, textOf);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  const uint64_t ref = arena_.Add(text);
  // When room is false the text is stored but not remembered, so later equal texts each get a copy
  // of their own.
  if (room) slots_.Fill(slot, ref + 1);
  return ref;
}

SheetData::SheetData() = default;

uint32_t SheetData::FindInOrder(int32_t row, int32_t column) const {
  // A negative row becomes a huge unsigned index here and fails the size check.
  const auto rowIndex = static_cast<std::size_t>(static_cast<uint32_t>(row));
  if (rowIndex >= rowStarts_.size()) return kNoCell;
  uint32_t low = rowStarts_[rowIndex];
  // A row's cells run from its start to the next row's start; the last row's cells run to the end
  // of all cells.
  const uint32_t end = rowIndex + 1 < rowStarts_.size() ? rowStarts_[rowIndex + 1] : size_;
  uint32_t high = end;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (static_cast<int32_t>(Slot(middle).column) < column) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // low is the first cell of the row whose column is not smaller; it is a hit only inside the row
  // and with an equal column.
  return low < end && static_cast<int32_t>(Slot(low).column) == column ? low : kNoCell;
}

CellRecord* SheetData::FindOrAppendInOrder(int32_t row, int32_t column) {
  // A key at or before the last cell's can only be found. Appending it would break the order, so a
  // miss returns null and FindOrAdd switches to the table.
  if (size_ > 0 && Key(row, column) <= KeyOf(Slot(size_ - 1))) {
    const uint32_t index = FindInOrder(row, column);
    return index == kNoCell ? nullptr : &Slot(index);
  }
  const std::size_t rows = static_cast<std::size_t>(row) + 1;
  if (rows > rowStarts_.size()) {
    // With 100 cells the limit is 4096 + 2 * 101 = 4298 rows, so row 4297 is still indexed and row
    // 4298 is refused.
    if (rows > kSparseRowAllowance + 2 * (static_cast<std::size_t>(size_) + 1)) return nullptr;
    // New rows take size_ as their start, so that empty rows point at the cell about to be
    // appended. With 3 rows indexed, size_ 10 and row 5, rows 3 and 4 are empty and row 5 starts
    // at index 10.
    rowStarts_.resize(rows, size_);
  }
  return &Append(row, column);
}

void SheetData::BuildTable() {
  std::size_t tableSize = kInitialTableSize;
  while ((static_cast<std::size_t>(size_) + 1) * 4 > tableSize * 3) tableSize *= 2;
  table_.assign(tableSize, 0);
  tableBits_ = Log2(tableSize);
  for (uint32_t index = 0; index < size_; ++index) PlaceInTable(index + 1);
  // Swapping with an empty vector releases the row index's memory. The code here never sets
  // inRowMajorOrder_ back to true.
  std::vector<uint32_t>().swap(rowStarts_);
  inRowMajorOrder_ = false;
}

std::size_t SheetData::FindSlot(uint64_t key) const {
  const std::size_t mask = table_.size() - 1;
  // Linear probing returns either the slot holding the key or the first free slot, where the key
  // would go. The loop ends because the table is never allowed to fill up.
  for (std::size_t slot = HomeSlot(key, tableBits_) & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = table_[slot];
    if (entry == 0 || KeyOf(Slot(entry - 1)) == key) return slot;
  }
}

const CellRecord* SheetData::Find(int32_t row, int32_t column) const {
  if (inRowMajorOrder_) {
    const uint32_t index = FindInOrder(row, column);
    return index == kNoCell ? nullptr : &Slot(index);
  }
  const uint32_t entry = table_[FindSlot(Key(row, column))];
  return entry == 0 ? nullptr : &Slot(entry - 1);
}

CellRecord& SheetData::FindOrAdd(int32_t row, int32_t column) {
  if (inRowMajorOrder_) {
    if (CellRecord* cell = FindOrAppendInOrder(row, column)) return *cell;
    BuildTable();
  }
  const uint64_t key = Key(row, column);
  std::size_t slot = FindSlot(key);
  // The reference points into a block that never moves, so it stays valid while more cells are
  // added.
  if (table_[slot] != 0) return Slot(table_[slot] - 1);
  // Keep the table at most three quarters full so that probes stay short.
  if ((static_cast<std::size_t>(size_) + 1) * 4 > table_.size() * 3) {
    GrowTable();
    // Growing moves every entry to a new place, so the free slot is looked up again.
    slot = FindSlot(key);
  }
  CellRecord& cell = Append(row, column);
  // Append has already counted the new cell, so size_ is its index + 1, which is the form the
  // table stores.
  table_[slot] = size_;
  return cell;
}

CellRecord& SheetData::Append(int32_t row, int32_t column) {
  // Keeping kMaxCells below UINT32_MAX keeps every index + 1 apart from kNoCell.
  if (size_ >= kMaxCells)
    throw SpreadsheetError(SpreadsheetError::Kind::kLimit, "The worksheet holds too many cells.");
  if ((size_ & (kBlockCells - 1)) == 0) {
    // A new block starts each time size_ reaches a multiple of kBlockCells. Its records are not
    // initialised, so Append sets every field below.
    blocks_.push_back(std::make_unique_for_overwrite<CellRecord[]>(kBlockCells));
  }
  CellRecord& cell = Slot(size_);
  cell.number = 0;
  cell.row = static_cast<uint32_t>(row);
  cell.column = static_cast<uint16_t>(column);
  cell.kind = CellKind::kEmpty;
  cell.flags = 0;
  cell.formatId = 0;
  cell.formulaId = 0;
  ++size_;
  return cell;
}

void SheetData::GrowTable() {
  std::vector<uint32_t> old(table_.size() * 2, 0);
  old.swap(table_);
  tableBits_ = Log2(table_.size());
  // Home slots depend on tableBits_, so every entry is placed again in the doubled table.
  for (const uint32_t entry : old) {
    if (entry != 0) PlaceInTable(entry);
  }
}

// No key is compared here: the caller makes sure the cell is not already in the table.
void SheetData::PlaceInTable(uint32_t entry) {
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = HomeSlot(KeyOf(Slot(entry - 1)), tableBits_) & mask;
  while (table_[slot] != 0) slot = (slot + 1) & mask;
  table_[slot] = entry;
}

Variant SheetData::ValueOf(const CellRecord& cell) const {
  switch (cell.kind) {
    case CellKind::kNumber:
      return Variant(cell.number);
    case CellKind::kText:
      return Variant(TextOf(cell));
    case CellKind::kBoolean:
      return Variant(cell.boolean);
    case CellKind::kError:
      return Variant(cell.error);
    case CellKind::kEmpty:
      break;
  }
  return Variant();
}

void SheetData::SetValue(CellRecord& cell, const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::kEmpty:
      // Zeroing the number first clears all eight bytes of the union, so a boolean or error leaves
      // no stale bytes behind.
      cell.number = 0;
      cell.kind = CellKind::kEmpty;
      break;
    case Variant::Type::kNumber:
      cell.number = value.Number();
      cell.kind = CellKind::kNumber;
      break;
    case Variant::Type::kText:
      // Each text set adds to the arena or reuses a repeated one; the cell's previous text is not
      // released.
      cell.textRef = texts_.Add(value.Text());
      cell.kind = CellKind::kText;
      break;
    case Variant::Type::kBoolean:
      cell.number = 0;
      cell.boolean = value.Boolean();
      cell.kind = CellKind::kBoolean;
      break;
    case Variant::Type::kError:
      cell.number = 0;
      cell.error = value.Error();
      cell.kind = CellKind::kError;
      break;
  }
}

void SheetData::SetFormula(CellRecord& cell, std::string_view text) {
  const uint64_t ref = formulaTexts_.Add(text);
  // The reference has to fit in formulaId's 32 bits after the + 1 below, which FormulaOf subtracts
  // again; 0 stays free to mean no formula.
  if (ref >= UINT32_MAX) {
    throw SpreadsheetError(SpreadsheetError::Kind::kLimit,
                           "The worksheet holds too much formula text.");
  }
  cell.formulaId = static_cast<uint32_t>(ref + 1);
  cell.flags |= CellRecord::kHasFormula;
}

void SheetData::ClearFormula(CellRecord& cell) {
  // An array member's formulaId names its array, so it is left alone here.
  if (!HasFormula(cell)) return;
  cell.formulaId = 0;
  cell.flags &= static_cast<uint8_t>(~CellRecord::kHasFormula);
}

uint32_t SheetData::AddArray(ArrayFormula array) {
  arrays_.push_back(std::move(array));
  // The id is 1-based to match Array(id), which subtracts 1.
  return static_cast<uint32_t>(arrays_.size());
}

void SheetData::RenumberFormats(const std::vector<uint32_t>& newIds) {
  for (uint32_t i = 0; i < size_; ++i) {
    CellRecord& cell = Slot(i);
    // newIds needs an entry for every format id in use: the index is not checked, and the result
    // is cut to the 16-bit field.
    cell.formatId = newIds[cell.formatId];
  }
}

RowMajorCells SheetData::RowMajorOrder() const {
  RowMajorCells cells;
  cells.count_ = size_;
  // Cells appended in row-major order are in key order already, so the list stays empty and the
  // index is the position itself.
  if (inRowMajorOrder_) return cells;
  bool ordered = true;
  // Keys are unique, so a strictly rising run means the cells are in order and no sort is needed.
  for (uint32_t i = 1; i < size_ && ordered; ++i) ordered = KeyOf(Slot(i - 1)) < KeyOf(Slot(i));
  if (ordered) return cells;
  cells.sorted_.resize(size_);
  for (uint32_t i = 0; i < size_; ++i) cells.sorted_[i] = i;
  std::sort(cells.sorted_.begin(), cells.sorted_.end(),
            [this](uint32_t a, uint32_t b) { return KeyOf(Slot(a)) < KeyOf(Slot(b)); });
  return cells;
}

std::size_t SheetData::BytesReserved() const {
  // This counts capacities rather than use, and leaves out the heap memory of the array formulas'
  // strings.
  return blocks_.size() * kBlockCells * sizeof(CellRecord) + table_.size() * sizeof(uint32_t) +
         rowStarts_.capacity() * sizeof(uint32_t) + texts_.BytesReserved() +
         formulaTexts_.BytesReserved() + arrays_.capacity() * sizeof(ArrayFormula);
}

}  // namespace kendor::spreadsheet::detail
