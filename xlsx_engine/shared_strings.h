// shared_strings.h -- the shared-string list of "sharedStrings.xml" and the text of a string
// item.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "xlsx_file.h"
#include "xml_scanner.h"

namespace kendor {

// The text of a string item (an si or is element): the text of all its t elements in order,
// those of phonetic runs (rPh) left out.
std::string ReadStringItem(XmlPartScanner& part, const ElementBounds& item);

// Reads the shared strings of the package's "sharedStrings.xml" into `strings` (emptied first):
// one entry per si element; an si without text gives an empty entry. Returns the count.
std::size_t ReadSharedStrings(const CXLSXFile5& file, const std::string& workFolder,
                              std::vector<std::string>& strings);

}  // namespace kendor
