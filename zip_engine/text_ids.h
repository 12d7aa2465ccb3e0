// text_ids.h -- ids of pallis's message texts.
#pragma once

#include <cstdint>

#include "kendor_app.h"
#include "texts.h"

namespace kendor {
// The library's texts in every language it has, compiled from texts.tsv.
extern const TextTable kPallisTexts;
// The library's application object: its texts, how it looks them up, and the language the last
// run stored. One per library; every run's communicator is built over it.
CKendorApp& PallisApp();
}  // namespace kendor

namespace kendor::pallis_text {

constexpr uint16_t kAnalyzingSource = 7;
constexpr uint16_t kRepairZipItem = 8;
constexpr uint16_t kCannotOpenSource = 10;
constexpr uint16_t kGeneralError = 11;
constexpr uint16_t kUnknownErrorIn = 12;
constexpr uint16_t kShareViolation = 28;
constexpr uint16_t kWholeRecoveryProcess = 29;
constexpr uint16_t kDestinationIsSource = 30;
constexpr uint16_t kTooManyMembers = 31;

}  // namespace kendor::pallis_text
