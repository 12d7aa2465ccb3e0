// text_ids.h -- ids of pallis's message texts.
#pragma once

#include <cstdint>

namespace kendor::pallis_text {

constexpr uint16_t kAnalyzingSource = 7;
constexpr uint16_t kRepairZipItem = 8;
constexpr uint16_t kCannotOpenSource = 10;
constexpr uint16_t kGeneralError = 11;
constexpr uint16_t kUnknownErrorIn = 12;
constexpr uint16_t kShareViolation = 28;
constexpr uint16_t kWholeRecoveryProcess = 29;
constexpr uint16_t kDestinationIsSource = 30;

}  // namespace kendor::pallis_text
