// external_links.h -- the links to other workbooks a package lists: each link part with the
// path of the workbook it names, carried over so that [n] in formulas keeps pointing at it.
#pragma once

#include <string>
#include <vector>

#include "kendor/spreadsheet/application.h"
#include "xlsx_defs.h"
#include "xlsx_file.h"

namespace kendor {

// Links larger than this are taken as damage rather than cached values.
inline constexpr std::size_t kMaxLinkPartBytes = std::size_t{64} << 20;

// One link per externalReference of the workbook part, in order, with the book text "n" the
// source's formulas use for the n-th. A link whose part, relationship part or external target
// is missing is left out: formulas naming it are written as #REF!.
std::vector<spreadsheet::ExternalLink> ReadExternalLinks(const CXLSXFile5& file,
                                                         const std::string& workFolder,
                                                         const PackageParts& parts);

}  // namespace kendor
