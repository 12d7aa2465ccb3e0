// text_ids.h -- ids of tessary's message texts.
#pragma once

#include <cstdint>

#include "kendor_app.h"
#include "texts.h"

namespace kendor {
// The library's texts in every language it has, compiled from texts.tsv.
extern const TextTable kTessaryTexts;
// The library's application object: its texts, how it looks them up, and the language the last
// run stored. One per library; every run's communicator is built over it.
CKendorApp& TessaryApp();
}  // namespace kendor

namespace kendor::tessary_text {

constexpr uint16_t kAnalyzingSource = 7;
constexpr uint16_t kRecoveringWorksheet = 8;
constexpr uint16_t kOleInitFails = 9;
constexpr uint16_t kGeneralError = 11;
constexpr uint16_t kUnknownErrorIn = 12;
constexpr uint16_t kCannotStartApplication = 13;
constexpr uint16_t kErrorAddingCell = 14;
constexpr uint16_t kErrorSettingFormat = 18;
constexpr uint16_t kErrorSettingFormula = 19;
constexpr uint16_t kErrorSettingSharedFormula = 20;
constexpr uint16_t kTotalCellsAdded = 21;
constexpr uint16_t kErrorSettingArrayFormula = 22;
constexpr uint16_t kErrorSettingSheetName = 23;
constexpr uint16_t kCellsAdded = 25;
constexpr uint16_t kTryFormulaAsString = 26;
constexpr uint16_t kErrorFormulaAsString = 27;
constexpr uint16_t kWholeRecoveryProcess = 29;
constexpr uint16_t kInvalidFormulaPrefix = 30;
constexpr uint16_t kIgnoreTheError = 31;
constexpr uint16_t kShareViolation = 32;
constexpr uint16_t kRecoveringCells = 33;
constexpr uint16_t kTemporaryFolderUnusable = 34;
constexpr uint16_t kSheetsPastLimit = 150;
constexpr uint16_t kPackageMemberBound = 35;
// The unpacker's log events, one text each from here on, in the order of unpack::LogMessage.
constexpr uint16_t kFirstUnpackEvent = 40;
constexpr uint16_t kLastUnpackEvent = 71;
// The cell formats' looks read from the styles part.
constexpr uint16_t kFormatsKept = 80;
constexpr uint16_t kFormatsLeftOut = 81;
constexpr uint16_t kStylesPartDamaged = 82;
constexpr uint16_t kStyleIndexesOutOfRange = 83;
// A worksheet's layout: what was kept, and each piece left out.
constexpr uint16_t kLayoutCounts = 84;
constexpr uint16_t kLayoutPieceLeftOut = 85;

}  // namespace kendor::tessary_text
