// Structured references: every kind of table reference turned into the A1 reference it stands
// for, and the ones that name nothing there left unresolved.
#include "structured_references.h"

#include <gtest/gtest.h>

namespace kendor {
namespace {

using Result = StructuredReferenceResult;

// Four tables, with corners given as row then column: Table1 covers A1:D11 and Tabelle1 covers
// F5:G8 on Other Sheet with a header row but no totals row. NoHead and STRASSE both cover H1:H3
// and have neither a header nor a totals row, so the whole range is data. The fourth column name
// holds the characters ] # ' that need escaping inside a reference.
std::vector<TableDefinition> Tables() {
  return {
      // A1:D11: header row 1, data rows 2 to 10, totals row 11.
      {"Table1", "Table1", "Sheet1", {1, 1}, {11, 4}, 1, 1, {"Name", "Amount", "Preis", "Col]#'x"}},
      {"Tabelle1", "Tabelle1", "Other Sheet", {5, 6}, {8, 7}, 1, 0, {"A", "B"}},
      {"NoHead", "NoHead", "Sheet1", {1, 8}, {3, 8}, 0, 0, {"V"}},
      {"STRASSE", "straße", "Sheet1", {1, 8}, {3, 8}, 0, 0, {"änderung"}},
  };
}

// Each case gives the formula, the sheet it sits on, the cell it sits in (row, column) and the
// expected result. The translated text is compared only for kTranslated. For example,
// Table1[Amount] is column 2 (B) over data rows 2 to 10, giving $B$2:$B$10. A this-row reference
// such as Table1[@Preis] in row 5 keeps the column absolute and the row relative, giving $C5. A
// bare [Amount] resolves only inside the table that holds the cell, so it fails from row 99 or
// from Other Sheet.
TEST(StructuredReferencesTest, EachKindBecomesItsA1Reference) {
  struct Case {
    const char* formula;
    const char* sheet;
    CellPosition cell;
    Result result;
    const char* translated;  // for kTranslated
  } cases[] = {
      {"SUM(Table1[Amount])", "Sheet1", {1, 26}, Result::kTranslated, "SUM('Sheet1'!$B$2:$B$10)"},
      {"sum(table1[AMOUNT])", "Sheet1", {1, 26}, Result::kTranslated, "sum('Sheet1'!$B$2:$B$10)"},
      {"Table1[[#This Row],[Preis]]*2", "Sheet1", {5, 5}, Result::kTranslated, "'Sheet1'!$C5*2"},
      {"Table1[@Preis]", "Sheet1", {5, 5}, Result::kTranslated, "'Sheet1'!$C5"},
      {"Table1[@[Preis]]+[@Amount]",
       "Sheet1",
       {3, 2},
       Result::kTranslated,
       "'Sheet1'!$C3+'Sheet1'!$B3"},
      {"[Amount]", "Sheet1", {3, 2}, Result::kTranslated, "'Sheet1'!$B$2:$B$10"},
      {"Table1[#All]", "Sheet1", {1, 26}, Result::kTranslated, "'Sheet1'!$A$1:$D$11"},
      {"Table1[#Data]", "Sheet1", {1, 26}, Result::kTranslated, "'Sheet1'!$A$2:$D$10"},
      {"ROWS(Table1)", "Sheet1", {1, 26}, Result::kTranslated, "ROWS('Sheet1'!$A$2:$D$10)"},
      {"Table1[#Headers]", "Sheet1", {1, 26}, Result::kTranslated, "'Sheet1'!$A$1:$D$1"},
      {"Table1[[#Totals],[Amount]]", "Sheet1", {1, 26}, Result::kTranslated, "'Sheet1'!$B$11"},
      {"Table1[[Name]:[Preis]]", "Sheet1", {1, 26}, Result::kTranslated, "'Sheet1'!$A$2:$C$10"},
      {"Table1[[#Headers],[#Data],[Amount]]",
       "Sheet1",
       {1, 26},
       Result::kTranslated,
       "'Sheet1'!$B$1:$B$10"},
      {"Table1[[#Data],[#Totals],[Name]:[Amount]]",
       "Sheet1",
       {1, 26},
       Result::kTranslated,
       "'Sheet1'!$A$2:$B$11"},
      {"Table1[Col']'#''x]", "Sheet1", {1, 26}, Result::kTranslated, "'Sheet1'!$D$2:$D$10"},
      {"Straße[ÄNDERUNG]", "Sheet1", {1, 26}, Result::kTranslated, "'Sheet1'!$H$1:$H$3"},
      {"Tabelle1[[#This Row], [b]]",
       "Other Sheet",
       {6, 9},
       Result::kTranslated,
       "'Other Sheet'!$G6"},
      {"Tabelle1[A]&\"Table1[Amount]\"",
       "Sheet1",
       {1, 1},
       Result::kTranslated,
       "'Other Sheet'!$F$6:$F$8&\"Table1[Amount]\""},
      // Nothing to translate: strings, quoted sheet names, external references, plain names.
      {"\"Table1[Amount]\"&'Table1 x'!A1", "Sheet1", {1, 26}, Result::kNone, ""},
      {"[1]!LUCANET(\"Ist\")+[2]Sheet1!A1", "Sheet1", {1, 26}, Result::kNone, ""},
      {"SUM(A1:B2)+Table1Total+Table1!A1", "Sheet1", {1, 26}, Result::kNone, ""},
      // Names that are not there.
      {"Unknown[Amount]", "Sheet1", {1, 26}, Result::kUnresolved, ""},
      {"Table1[Missing]", "Sheet1", {1, 26}, Result::kUnresolved, ""},
      {"NoHead[#Headers]", "Sheet1", {1, 26}, Result::kUnresolved, ""},
      {"Tabelle1[#Totals]", "Sheet1", {1, 26}, Result::kUnresolved, ""},
      {"Table1[[#Headers],[#Totals]]", "Sheet1", {1, 26}, Result::kUnresolved, ""},
      {"Table1[[#This Row],[#All]]", "Sheet1", {5, 5}, Result::kUnresolved, ""},
      {"[Amount]", "Sheet1", {99, 26}, Result::kUnresolved, ""},
      {"[Amount]", "Other Sheet", {3, 2}, Result::kUnresolved, ""},
      {"Table1[Amount", "Sheet1", {1, 26}, Result::kUnresolved, ""},
  };
  // A single table list serves every case; the resolved sheet name is always written quoted.
  const std::vector<TableDefinition> tables = Tables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // The output is preset so a call that leaves it alone is told apart, though only kTranslated
    // cases read it.
    std::string translated = "untouched";
    EXPECT_EQ(c.result,
              TranslateStructuredReferences(c.formula, tables, c.sheet, c.cell, translated));
    // For kNone and kUnresolved only the result code is checked; what the call leaves in the
    // output is not.
    if (c.result == Result::kTranslated) {
      EXPECT_EQ(c.translated, translated);
    }
  }
}

// With an empty table list, any table reference fails to resolve, while a formula without one
// still reports kNone rather than kUnresolved.
TEST(StructuredReferencesTest, WithoutTablesEveryStructuredReferenceIsUnresolved) {
  std::string translated;
  EXPECT_EQ(Result::kUnresolved,
            TranslateStructuredReferences("Table1[Amount]", {}, "Sheet1", {1, 1}, translated));
  EXPECT_EQ(Result::kNone, TranslateStructuredReferences("A1*2", {}, "Sheet1", {1, 1}, translated));
}

}  // namespace
}  // namespace kendor
