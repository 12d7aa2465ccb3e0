// shared_formulas.cpp -- the shared formulas of the sheet being read.
#include "shared_formulas.h"

namespace kendor {

void SharedFormulas::Follow(uint32_t sheet) {
  // Calling again with the same serial keeps everything; any other serial drops the definitions
  // and the waiting members of the sheet before.
  if (sheet == sheet_) return;
  sheet_ = sheet;
  definitions_.clear();
  waiting_.clear();
}

const SharedFormula* SharedFormulas::Find(CellAddress anchor, CellAddress cell) const {
  const auto it = definitions_.find(Key(anchor));
  // Null both when nothing is filed under the anchor and when the cell lies outside the filed
  // rectangle.
  if (it == definitions_.end() || !it->second.Contains(cell.row, cell.column)) return nullptr;
  return &it->second;
}

CellAddress SharedFormulas::Define(SharedFormula formula) {
  // For example, with rows 2 to 5 and columns 1 to 3, a last anchor of (4,2) is kept, while (9,0)
  // gives the top-left cell (2,1).
  const CellAddress anchor = formula.Contains(lastAnchor_.row, lastAnchor_.column)
                                 ? lastAnchor_
                                 : CellAddress{formula.firstRow, formula.firstColumn};
  // A second definition under the same anchor replaces the first.
  definitions_[Key(anchor)] = std::move(formula);
  return anchor;
}

void SharedFormulas::AddWaiting(CellAddress anchor, CellAddress cell) {
  waiting_[Key(anchor)].push_back(cell);
}

std::vector<CellAddress> SharedFormulas::TakeWaiting(CellAddress anchor) {
  const auto it = waiting_.find(Key(anchor));
  if (it == waiting_.end()) return {};
  // The entry is erased, so a second call for the same anchor gives an empty list.
  std::vector<CellAddress> cells = std::move(it->second);
  waiting_.erase(it);
  return cells;
}

}  // namespace kendor
