// shared_formulas.h -- the shared formulas of the sheet being read: SHRFMLA definitions and the
// member cells that point at one before it arrives.
//
// Every member of a shared formula, the first included, has a FORMULA record of its own whose
// tokens are only a tExp naming the formula's first member. The SHRFMLA record follows that
// member's FORMULA record, so the members met before it wait here until it comes. Its
// rectangle is the members' bounding box, whose top-left cell need not be a member: the
// formula is known by the first member the preceding tExp named.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "formula_source.h"

namespace kendor {

struct SharedFormula {
  uint16_t firstRow = 0, lastRow = 0;
  uint16_t firstColumn = 0, lastColumn = 0;
  KeptFormula tokens;  // relative references resolve against each member cell

  bool Contains(uint16_t row, uint16_t column) const {
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
  }
};

struct CellAddress {
  uint16_t row = 0;
  uint16_t column = 0;
};

class SharedFormulas {
 public:
  // Forgets what belonged to another sheet: `sheet` is the output's current sheet serial.
  void Follow(uint32_t sheet);
  // The formula first at (anchorRow, anchorColumn), when it is known and covers the cell.
  const SharedFormula* Find(CellAddress anchor, CellAddress cell) const;
  // Files the formula under the first member the last tExp named, when it lies in the
  // rectangle, else under the rectangle's top-left cell; gives that cell.
  CellAddress Define(SharedFormula formula);
  // A member met before its formula.
  void AddWaiting(CellAddress anchor, CellAddress cell);
  // The first member the last member's tExp named.
  void NoteMember(CellAddress anchor) { lastAnchor_ = anchor; }
  // The waiting members of the formula first at `anchor`, no longer waiting.
  std::vector<CellAddress> TakeWaiting(CellAddress anchor);

 private:
  static uint32_t Key(CellAddress cell) { return uint32_t{cell.row} << 16 | cell.column; }

  uint32_t sheet_ = 0;
  CellAddress lastAnchor_;
  std::unordered_map<uint32_t, SharedFormula> definitions_;
  std::unordered_map<uint32_t, std::vector<CellAddress>> waiting_;
};

}  // namespace kendor
