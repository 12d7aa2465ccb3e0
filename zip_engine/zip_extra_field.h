// zip_extra_field.h -- splitting a member's extra field into entries and building it again.
#pragma once

#include <cstdint>
#include <vector>

#include "zip_records.h"

namespace kendor {

// The most bytes an extra field can hold: its length is a 16-bit header field.
constexpr std::size_t kMaxExtraFieldSize = 0xFFFF;

// Splits the member's extra field into its entries. True when the entries fill the field
// exactly; a trailing entry that runs past the end is left out.
bool ParseExtraField(CZIPItem& item);

// The first entry with the ZIP64 header id, when its data holds at least the two 64-bit sizes.
const CExtraFieldDataEntry* FindZip64Extra(const CZIPItem& item);

// Puts `data` in place of the member's first ZIP64 entry (or after the others when it has
// none) and drops any further ZIP64 entries, which readers would otherwise apply over it.
void ReplaceZip64Entry(CZIPItem& item, std::vector<uint8_t> data);

// Concatenates the entries into the extra field and sets the header's extra length. When the
// entries outgrow the 16-bit length, the last entries other than the ZIP64 one are dropped.
void RebuildExtraField(CZIPItem& item);

}  // namespace kendor
