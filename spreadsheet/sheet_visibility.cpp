// sheet_visibility.cpp -- which sheets are shown, which one is active and the first tab shown.
#include <string>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

// Only kVisible counts as shown; any other visibility value is treated as hidden.
bool IsShown(const Worksheet& sheet) { return sheet.Visibility() == SheetVisibility::kVisible; }

// The visible sheet nearest after `sheet`, else before it; null when there is none.
Worksheet* NearestVisibleSheet(Worksheets& sheets, const Worksheet& sheet) {
  // Indices run from 1 to Count(). Later sheets are searched first, then earlier ones: hiding
  // sheet 2 when 3 is hidden and 4 shown picks 4, and with 3 and 4 both hidden it picks 1.
  for (int32_t i = sheet.Index() + 1; i <= sheets.Count(); ++i) {
    if (IsShown(sheets.Item(i))) return &sheets.Item(i);
  }
  for (int32_t i = sheet.Index() - 1; i >= 1; --i) {
    if (IsShown(sheets.Item(i))) return &sheets.Item(i);
  }
  return nullptr;
}

}  // namespace

void Worksheet::SetVisibility(SheetVisibility visibility) {
  // An unchanged visibility returns early, so the workbook is not marked changed.
  if (visibility == visibility_) return;
  Workbook& workbook = Parent();
  // The search runs only when a shown sheet leaves view; moving between two hidden states needs no
  // neighbour.
  if (visibility != SheetVisibility::kVisible && IsShown(*this)) {
    Worksheet* next = NearestVisibleSheet(workbook.Worksheets(), *this);
    if (next == nullptr) {
      throw SpreadsheetError("Cannot hide \"" + name_ +
                             "\": a workbook must keep at least one visible sheet.");
    }
    // The active sheet moves to the neighbour first, so the active sheet does not end up hidden.
    if (&workbook.ActiveSheet() == this) workbook.Activate(*next);
  }
  // Reached only after the checks, so a thrown error leaves the visibility as it was.
  visibility_ = visibility;
  workbook.MarkChanged();
}

void Worksheet::Activate() {
  if (!IsShown(*this)) {
    throw SpreadsheetError("Cannot activate \"" + name_ + "\": the sheet is hidden.");
  }
  Parent().Activate(*this);
}

void Workbook::SetFirstTab(int32_t position) {
  if (position < 1 || position > worksheets_.Count()) {
    throw SpreadsheetError("The first tab shown must be one of the workbook's " +
                           std::to_string(worksheets_.Count()) + " sheet(s), not " +
                           std::to_string(position) + ".");
  }
  firstTab_ = position;
}

}  // namespace kendor::spreadsheet
