// repair_run.h -- tessary's repair run.
#pragma once

#include <cstdint>
#include <string>

#include "kendor/engine_abi.h"
#include "xlsx_file.h"

namespace kendor {

// Repairs the package at `source` into a workbook at `destination`. Returns 1 when at least one
// worksheet was written, else 0. Never throws.
int32_t Repair(const TOptionsStruct* options, CXLSXFile5& file, const std::u16string& source,
               const std::u16string& destination);

}  // namespace kendor
