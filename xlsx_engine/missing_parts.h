// missing_parts.h -- the parts a damaged local header hid, taken from the source's own directory.
#pragma once

#include <string>

namespace kendor {

// Unpacks the source itself (through its own central directory when that is sound) into a
// fresh temporary folder and moves into `workFolder` every file that the first unpacking lacks or
// holds shorter: a member whose local header is damaged is invisible to a local-header scan but
// still listed in the directory. True when a file was taken over.
bool TakeMissingPartsFromSource(const std::string& source, const std::string& workFolder);

}  // namespace kendor
