// sample_books.h -- small healthy workbooks for whole-program tests of kendor-cli.
#pragma once

#include <filesystem>

namespace kendor::testing {

// Writes a workbook of one sheet, "Data", with 400 rows: a package (numbers, text and formulas
// with their cached results) when `path` ends in .xlsx, else a legacy workbook of numbers. Their
// repairs write some tens of kilobytes.
void WriteSampleBook(const std::filesystem::path& path);

}  // namespace kendor::testing
