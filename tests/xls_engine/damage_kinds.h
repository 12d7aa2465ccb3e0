// damage_kinds.h -- the damage suite's kinds of damage, applied to an intact .xls file.
#pragma once

#include <string>
#include <vector>

#include "xls_builder.h"

namespace kendor::test {

struct DamagedFile {
  std::string kind;
  Bytes bytes;
};

// The damage seen in the wild, each applied alone to `intact` (a compound document whose
// workbook stream is `stream`): truncations, the first allocation-table sector, the first
// directory sector or the header zeroed, a 4 KiB block zeroed, scattered bit flips, and the bare
// workbook stream without its container.
std::vector<DamagedFile> DamageKinds(const Bytes& intact, const Bytes& stream);

}  // namespace kendor::test
