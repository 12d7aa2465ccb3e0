// The damage suite: one generated workbook damaged in the ways packages are damaged in the wild,
// each run through tessary; the cells recovered (same sheet and address, equal kind and value,
// equal formula text, read by openpyxl) must not fall below the share each kind is known to keep,
// and no run may give a cell or sheet the intact workbook does not have.
//
// With KENDOR_DAMAGE_KEEP set to a folder, the damaged files are left there (one per kind,
// named after it, with intact.xlsx beside them) for bench/xlsx_engine/damage_peers.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

namespace fs = std::filesystem;

// Three sheets of 2,000 cells each: numbers (some as dates), shared strings (the shared-string
// part comes last in the archive), formulas with cached results.
PackageLayout DamageWorkbook() {
  PackageLayout layout;
  std::string strings =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  for (int i = 0; i < 500; ++i)
    strings += "<si><t>text " + std::to_string(i * 7919 % 10007) + "</t></si>";
  layout.sharedStrings = strings + "</sst>";
  layout.styles =
      R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
  std::string numbers;
  std::string texts;
  std::string formulas;
  for (int row = 1; row <= 500; ++row) {
    const std::string r = std::to_string(row);
    numbers += "<row r=\"" + r + "\">";
    texts += "<row r=\"" + r + "\">";
    formulas += "<row r=\"" + r + "\">";
    for (const char* column : {"A", "B", "C", "D"}) {
      const std::string ref = column + r;
      numbers += "<c r=\"" + ref + "\"" + (column[0] == 'D' ? " s=\"1\"" : "") + "><v>" +
                 std::to_string(row * 4 + (column[0] - 'A') + 40000) + ".25</v></c>";
      texts += "<c r=\"" + ref + "\" t=\"s\"><v>" +
               std::to_string((row * 4 + column[0] - 'A') % 500) + "</v></c>";
    }
    formulas += "<c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r + "\"><f>A" + r +
                "*2</f><v>" + std::to_string(row * 2) + "</v></c><c r=\"C" + r + "\"><f>B" + r +
                "+A" + r + "</f><v>" + std::to_string(row * 3) + "</v></c><c r=\"D" + r +
                "\" t=\"str\"><f>\"n\"&amp;A" + r + "</f><v>n" + r + "</v></c>";
    numbers += "</row>";
    texts += "</row>";
    formulas += "</row>";
  }
  layout.sheets = {
      {"Numbers", SheetXml(numbers)}, {"Texts", SheetXml(texts)}, {"Formulas", SheetXml(formulas)}};
  return layout;
}

std::size_t Find(const std::string& haystack, const std::string& needle) {
  const std::size_t at = haystack.find(needle);
  if (at == std::string::npos) throw std::runtime_error("fixture lacks " + needle);
  return at;
}

struct DamageKind {
  const char* name;
  double minimumShare;  // of the intact workbook's non-empty cells
  std::function<std::string(const std::string& intact)> damage;
};

const std::vector<DamageKind>& DamageKinds() {
  static const std::vector<DamageKind> kinds = {
      // A cell counts only with its kind: a cut that takes the styles part (last in the
      // archive) takes the date format of Numbers' 500 dates with it, and they come back as
      // plain numbers. Compared by value alone these kinds keep 0.52, 0.34 and 0.30.
      {"truncated_75", 0.43, [](const std::string& z) { return z.substr(0, z.size() * 3 / 4); }},
      {"truncated_50", 0.25, [](const std::string& z) { return z.substr(0, z.size() / 2); }},
      {"truncated_25", 0.22, [](const std::string& z) { return z.substr(0, z.size() / 4); }},
      {"zeroed_4k_block", 0.50,
       [](const std::string& z) {
         std::string d = z;
         const std::size_t at = (z.size() / 2) & ~std::size_t{4095};
         std::fill(d.begin() + static_cast<long>(at),
                   d.begin() + static_cast<long>(std::min(at + 4096, d.size())), '\0');
         return d;
       }},
      {"bit_flips", 0.65,
       [](const std::string& z) {
         std::string d = z;
         std::mt19937 random(4242);
         for (int i = 0; i < 8; ++i)
           d[random() % d.size()] ^= static_cast<char>(1 << (random() % 8));
         return d;
       }},
      {"no_central_directory", 0.99,
       [](const std::string& z) { return z.substr(0, Find(z, std::string("PK\x01\x02", 4))); }},
      {"damaged_local_header", 0.99,
       [](const std::string& z) {
         std::string d = z;
         const std::size_t header = Find(z, "xl/worksheets/sheet1.xml") - 30;
         std::fill(d.begin() + static_cast<long>(header) + 4,
                   d.begin() + static_cast<long>(header) + 26, '\xFF');
         return d;
       }},
      {"garbage_before_first_header", 0.99,
       [](const std::string& z) {
         std::string garbage(3000, '\0');
         std::mt19937 random(99);
         for (char& c : garbage) c = static_cast<char>(random());
         return garbage + z;
       }},
      {"worksheet_cut_in_middle", 0.80,
       [](const std::string&) {
         PackageLayout layout = DamageWorkbook();
         layout.sheets[0].second.resize(layout.sheets[0].second.size() / 2);
         return BuildZip(PackageMembers(layout));
       }},
  };
  return kinds;
}

TEST(DamageTest, EveryKindKeepsItsShareOfTheCells) {
  ScratchFolder scratch("damage");
  const char* keep = std::getenv("KENDOR_DAMAGE_KEEP");
  const fs::path folder = keep != nullptr ? fs::path(keep) : scratch.Path();
  fs::create_directories(folder);
  const std::string intact = BuildZip(PackageMembers(DamageWorkbook()));
  const std::string intactPath = (folder / "intact.xlsx").string();
  WriteFile(intactPath, intact);

  std::vector<std::pair<std::string, std::string>> pairs;
  for (const DamageKind& kind : DamageKinds()) {
    const std::string source = (folder / (std::string(kind.name) + ".xlsx")).string();
    const std::string output = (scratch / (std::string(kind.name) + "_fixed.xlsx")).string();
    WriteFile(source, kind.damage(intact));
    RunTessary(source, output);
    pairs.emplace_back(intactPath, output);
  }
  const auto counts = CompareCells(pairs);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const DamageKind& kind = DamageKinds()[i];
    const auto [matched, total, extraCells, extraSheets] = counts[i];
    ASSERT_GT(total, 0);
    EXPECT_EQ(0, extraCells) << kind.name;
    EXPECT_EQ(0, extraSheets) << kind.name;
    const double share = static_cast<double>(matched) / static_cast<double>(total);
    std::cout << kind.name << ": " << matched << " of " << total << " cells\n";
    EXPECT_GE(share, kind.minimumShare) << kind.name;
  }
}

}  // namespace
}  // namespace kendor::test
