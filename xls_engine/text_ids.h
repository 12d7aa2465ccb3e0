// text_ids.h -- ids of ombrel's message texts.
#pragma once

#include <cstdint>

#include "kendor_app.h"
#include "texts.h"

namespace kendor {
// The library's texts in every language it has, compiled from texts.tsv.
extern const TextTable kOmbrelTexts;
// The library's application object: its texts, how it looks them up, and the language the last
// run stored. One per library; every run's communicator is built over it.
CKendorApp& OmbrelApp();
}  // namespace kendor

namespace kendor::ombrel_text {

constexpr uint16_t kMissingString = 27000;
constexpr uint16_t kCellsAtRow = 27003;
constexpr uint16_t kFormulasFromTo = 27004;
constexpr uint16_t kOleInitFails = 27005;
constexpr uint16_t kCannotOpenSource = 27006;
constexpr uint16_t kGeneralError = 27007;
constexpr uint16_t kUnknownError = 27008;
constexpr uint16_t kApplicationMissing = 27009;
constexpr uint16_t kErrorSettingFormula = 27010;
constexpr uint16_t kTryFormulaAsString = 27011;
constexpr uint16_t kErrorFormulaAsString = 27012;
constexpr uint16_t kIgnoreTheError = 27013;
constexpr uint16_t kInvalidFormulaPrefix = 27014;
constexpr uint16_t kShareViolation = 27015;
constexpr uint16_t kNoTemporaryFile = 27016;

}  // namespace kendor::ombrel_text
