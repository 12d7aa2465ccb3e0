// sample_books.h -- small healthy workbooks for whole-program tests of kendor-cli.
#pragma once

#include <filesystem>

namespace kendor::testing {

// Writes a workbook of one sheet, "Data", with 400 rows: a package (numbers, text and formulas
// with their cached results) when `path` ends in .xlsx, else a legacy workbook of numbers. Their
// repairs write some tens of kilobytes. A package can have more such sheets ("Data 2", ...),
// which are saved on several threads.
void WriteSampleBook(const std::filesystem::path& path, int packageSheets = 1);

}  // namespace kendor::testing
