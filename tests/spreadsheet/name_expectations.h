// name_expectations.h -- checks of a workbook read back by openpyxl that the tests of the
// application and of both engines share: its defined names, its cells, one part's text.
#ifndef KENDOR_TESTS_SPREADSHEET_NAME_EXPECTATIONS_H
#define KENDOR_TESTS_SPREADSHEET_NAME_EXPECTATIONS_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "workbook_reader.h"

namespace kendor::spreadsheet::testing {

// Exactly these names, keyed "Sheet!Name" ("!Name" at workbook level), hidden flag and formula.
inline void ExpectNames(const ReadWorkbook& read, const std::map<std::string, ReadName>& expected) {
  std::string names;
  for (const auto& [key, name] : read.names)
    names += key + " " + name.hidden + " " + name.formula + "\n";
  ASSERT_EQ(read.names.size(), expected.size()) << names;
  for (const auto& [key, name] : expected) {
    SCOPED_TRACE(key);
    ASSERT_EQ(read.names.count(key), 1u) << names;
    EXPECT_EQ(read.names.at(key).hidden, name.hidden);
    EXPECT_EQ(read.names.at(key).formula, name.formula);
  }
}

// Exactly these cells, keyed "Sheet!A1", each with its value and cached result as the reader
// prints them: a formula ("'=...'") is of type f, anything else a number.
inline void ExpectNumberAndFormulaCells(
    const ReadWorkbook& read,
    const std::map<std::string, std::pair<std::string, std::string>>& expected) {
  ASSERT_EQ(read.cells.size(), expected.size());
  for (const auto& [key, cell] : expected) {
    SCOPED_TRACE(key);
    ASSERT_EQ(read.cells.count(key), 1u);
    EXPECT_EQ(read.cells.at(key).type, cell.first.rfind("'=", 0) == 0 ? "f" : "n");
    EXPECT_EQ(read.cells.at(key).value, cell.first);
    EXPECT_EQ(read.cells.at(key).cached, cell.second);
  }
}

// The text of one part of a saved package, through unzip; empty when it cannot be read.
inline std::string PackagePart(const std::string& file, const std::string& part) {
  std::string text;
  if (RunCommand("unzip -p '" + file + "' '" + part + "'", text) != 0) return {};
  return text;
}

// The part holds the text, as unzip reads it: for what openpyxl does not give back (it drops
// the autofilter's name, for one).
inline void ExpectPartHolds(const std::string& file, const std::string& part,
                            const std::string& text) {
  const std::string content = PackagePart(file, part);
  EXPECT_NE(content.find(text), std::string::npos) << text << "\nin " << part << ":\n" << content;
}

}  // namespace kendor::spreadsheet::testing

#endif  // KENDOR_TESTS_SPREADSHEET_NAME_EXPECTATIONS_H
