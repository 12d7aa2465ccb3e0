// formula_corpus_test.cpp -- every formula of the intact workbooks of the shared corpus, found
// by walking their record chains, must decompile, resolve its sheets and names, and parse in
// the spreadsheet application.
//
// The workbook streams are copied out by xlrd's compound-document reader (an independent
// reader); the records around the formulas (BOUNDSHEET, EXTERNSHEET, SUPBOOK, EXTERNNAME,
// NAME) are read here, by this test's own small readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "formula.h"
#include "formula/formula_decompiler.h"
#include "kendor/unicode.h"

namespace kendor {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kName = 0x0018;
constexpr uint16_t kExternSheet = 0x0017;
constexpr uint16_t kExternName = 0x0023;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kSupBook = 0x01AE;
constexpr uint16_t kArray = 0x0221;
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kSharedFormula = 0x04BC;

struct Record {
  uint16_t type;
  std::vector<uint8_t> body;
  std::vector<std::size_t> continueStarts;  // bodies of CONTINUE records appended
};

uint16_t U16At(const std::vector<uint8_t>& b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// The record chain of an intact stream, CONTINUE bodies appended to the record before them.
std::vector<Record> ReadRecords(const std::vector<uint8_t>& stream) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (at + 4 <= stream.size()) {
    const uint16_t type = U16At(stream, at);
    const uint16_t length = U16At(stream, at + 2);
    if (at + 4 + length > stream.size()) break;
    const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(at + 4);
    if (type == kContinue && !records.empty()) {
      records.back().continueStarts.push_back(records.back().body.size());
      records.back().body.insert(records.back().body.end(), begin, begin + length);
    } else {
      records.push_back({type, std::vector<uint8_t>(begin, begin + length), {}});
    }
    at += 4 + length;
  }
  return records;
}

// A BIFF8 string at `at` with a count of `countSize` bytes, or an 8-bit one (Windows-1252 is
// close enough for names here) in older files.
std::string StringAt(const std::vector<uint8_t>& b, std::size_t at, int countSize, bool biff8) {
  if (at + static_cast<std::size_t>(countSize) > b.size()) return {};
  const std::size_t count = countSize == 1 ? b[at] : U16At(b, at);
  at += static_cast<std::size_t>(countSize);
  std::u16string text;
  if (!biff8) {
    for (std::size_t i = 0; i < count && at + i < b.size(); ++i) text += char16_t{b[at + i]};
    return Utf16ToUtf8(text);
  }
  if (at >= b.size()) return {};
  const bool wide = (b[at++] & 0x01) != 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t pos = at + i * (wide ? 2 : 1);
    if (pos + (wide ? 2 : 1) > b.size()) break;
    text += wide ? static_cast<char16_t>(U16At(b, pos)) : char16_t{b[pos]};
  }
  return Utf16ToUtf8(text);
}

class CorpusContext : public FormulaContext {
 public:
  struct SupBook {
    enum class Kind { kSelf, kAddIn, kOther } kind = Kind::kOther;
    std::vector<std::string> externNames;
  };
  struct Xti {
    uint16_t supBook, first, last;
  };

  std::vector<std::string> sheets;
  std::vector<SupBook> supBooks;
  std::vector<Xti> xtis;
  std::vector<ResolvedName> names;
  // Lookups this context could not answer, and answers that point into other workbooks.
  mutable int unresolved = 0;
  mutable int external = 0;
  mutable int deleted = 0;

  std::optional<SheetSpan> ExternSheet(uint16_t index) const override {
    if (index >= xtis.size() || xtis[index].supBook >= supBooks.size()) return Unresolved();
    const Xti& xti = xtis[index];
    if (supBooks[xti.supBook].kind != SupBook::Kind::kSelf) {
      ++external;
      return SheetSpan{"Sheet", "", "1"};
    }
    // Sheet number 0xFFFF: the sheet was deleted; the original shows #REF! as well.
    if (xti.first == 0xFFFF || xti.last == 0xFFFF) {
      ++deleted;
      return std::nullopt;
    }
    if (xti.first >= sheets.size() || xti.last >= sheets.size()) return Unresolved();
    return SheetSpan{sheets[xti.first], sheets[xti.last], ""};
  }
  std::optional<ResolvedName> ExternName(uint16_t index, uint16_t number) const override {
    if (index >= xtis.size() || xtis[index].supBook >= supBooks.size()) return Unresolved();
    const SupBook& book = supBooks[xtis[index].supBook];
    // Through the workbook's own SUPBOOK the number counts NAME records.
    if (book.kind == SupBook::Kind::kSelf) return DefinedName(number);
    if (number == 0 || number > book.externNames.size()) return Unresolved();
    if (book.kind == SupBook::Kind::kOther) {
      ++external;
      // DDE and OLE items ("SAGYO.IS,Son,1,0,2") are no names: the output cannot carry them.
      const std::string& name = book.externNames[number - 1];
      if (name.find_first_of(",\" ()!") != std::string::npos) return std::nullopt;
      return ResolvedName{name, "", "1"};
    }
    return ResolvedName{book.externNames[number - 1], "", ""};
  }
  std::optional<std::string> SheetAt(uint16_t tab) const override {
    if (tab >= sheets.size()) return Unresolved();
    return sheets[tab];
  }
  std::optional<ResolvedName> DefinedName(uint16_t number) const override {
    if (number == 0 || number > names.size() || names[number - 1].name.empty()) {
      return Unresolved();
    }
    return names[number - 1];
  }

  std::nullopt_t Unresolved() const {
    ++unresolved;
    return std::nullopt;
  }

  void Read(const Record& r, bool biff8) {
    const std::vector<uint8_t>& b = r.body;
    switch (r.type) {
      case kBoundSheet:
        sheets.push_back(StringAt(b, 6, 1, biff8));
        break;
      case kSupBook: {
        SupBook book;
        const uint16_t marker = U16At(b, 2);
        if (b.size() == 4 && marker == 0x0401) book.kind = SupBook::Kind::kSelf;
        if (b.size() == 4 && marker == 0x3A01) book.kind = SupBook::Kind::kAddIn;
        supBooks.push_back(book);
        break;
      }
      case kExternSheet:
        if (biff8) {
          for (std::size_t i = 0; i < U16At(b, 0); ++i) {
            xtis.push_back({U16At(b, 2 + 6 * i), U16At(b, 4 + 6 * i), U16At(b, 6 + 6 * i)});
          }
        }
        break;
      case kExternName:
        if (biff8 && !supBooks.empty()) {
          supBooks.back().externNames.push_back(StringAt(b, 6, 1, true));
        }
        break;
      case kName: {
        // A built-in name (option 0x20) is a one-character code; any name text will do here.
        const bool builtin = (U16At(b, 0) & 0x20) != 0;
        const std::size_t length = b.size() > 3 ? b[3] : 0;
        std::string text;
        if (builtin) {
          text = "Builtin_" + std::to_string(b.size() > 15 ? b[15] : 0);
        } else if (b.size() > 14) {
          std::vector<uint8_t> counted{static_cast<uint8_t>(length)};
          counted.insert(counted.end(), b.begin() + 14, b.end());
          text = StringAt(counted, 0, 1, biff8);
        }
        const uint16_t tab = U16At(b, 8);
        std::string sheet = tab > 0 && tab <= sheets.size() ? sheets[tab - 1] : "";
        names.push_back({text, sheet, ""});
        break;
      }
      default:
        break;
    }
  }
};

struct Totals {
  int formulas = 0;
  int decoded = 0;
  int external = 0;
  int tables = 0;
  int parsed = 0;
};

// Offsets of the token count in each formula-bearing record's body.
std::size_t TokenOffset(uint16_t type) {
  switch (type) {
    case kFormula:
      return 20;
    case kArray:
      return 12;
    case kSharedFormula:
      return 8;
    default:
      return 0;
  }
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FormulaCorpus, EveryFormulaOfTheIntactWorkbooksDecompiles) {
  const fs::path out = fs::temp_directory_path() / ("formula_corpus_" + std::to_string(getpid()));
  fs::create_directories(out);
  const std::string command = "/usr/bin/python3 " KENDOR_FORMULA_STREAMS_SCRIPT " '" +
                              std::string(KENDOR_CORPUS_DIR) + "' '" + out.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) listing += buffer;
  ASSERT_EQ(pclose(pipe), 0);

  Totals all;
  std::istringstream lines(listing);
  std::string line;
  int files = 0;
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    SCOPED_TRACE(name);
    const std::vector<Record> records = ReadRecords(ReadFile(line.substr(tab + 1)));
    if (records.empty() || records.front().type != kBof) continue;  // BIFF4 and older
    const auto encrypted = [](const Record& r) { return r.type == kFilePass; };
    if (std::any_of(records.begin(), records.end(), encrypted)) continue;
    const bool biff8 = U16At(records.front().body, 0) == 0x0600;
    const int version = biff8 ? kBiff8 : kBiff7;
    ++files;
    CorpusContext context;
    for (const Record& r : records) context.Read(r, biff8);
    for (const Record& r : records) {
      if (r.type != kFormula && r.type != kArray && r.type != kSharedFormula) continue;
      const std::size_t offset = TokenOffset(r.type);
      if (r.body.size() < offset + 2) continue;
      const uint16_t row = U16At(r.body, 0);
      const uint16_t column = r.type == kFormula ? U16At(r.body, 2) : r.body[4];
      // A cell of a shared or array formula holds only the reference to its definition, and
      // a cell of a data table only the reference to the table: neither is a formula of its own.
      if (r.type == kFormula && r.body.size() >= offset + 7 && U16At(r.body, offset) == 5 &&
          (r.body[offset + 2] == 0x01 || r.body[offset + 2] == 0x02)) {
        all.tables += r.body[offset + 2] == 0x02;
        continue;
      }
      ++all.formulas;
      const std::span<const uint8_t> bytes(r.body.data() + offset, r.body.size() - offset);
      std::vector<std::size_t> starts;
      for (std::size_t start : r.continueStarts) starts.push_back(start - offset);
      const FormulaCell base = r.type == kSharedFormula
                                   ? FormulaCell{row, static_cast<uint16_t>(column)}
                                   : FormulaCell{};
      context.unresolved = 0;
      context.external = 0;
      context.deleted = 0;
      const DecompiledFormula result =
          DecompileFormula(FormulaBytes{bytes, starts}, version, base, &context);
      if (!result.UsesExactly(bytes.size())) {
        ADD_FAILURE() << "record 0x" << std::hex << r.type << std::dec << " at row " << row
                      << ", column " << column << " does not decode";
        continue;
      }
      ++all.decoded;
      // A reference may be given up only for a sheet deleted in the original or a link to
      // another workbook, which the output cannot carry.
      if (result.lostReference && context.unresolved > 0) {
        ADD_FAILURE() << result.text << ": a reference was not resolved";
      } else if (result.lostReference) {
        EXPECT_GT(context.external + context.deleted, 0) << result.text;
        ++all.external;
      }
      const formula::ParseResult parsed = formula::ParseFormula(result.text.substr(1));
      if (parsed.ok()) {
        ++all.parsed;
      } else {
        ADD_FAILURE() << result.text << ": " << parsed.error.message;
      }
    }
  }
  fs::remove_all(out);
  std::printf(
      "%d workbooks: %d formulas, %d decoded, %d parsed; #REF! in %d for deleted sheets or "
      "links to other workbooks; %d data-table cells left out\n",
      files, all.formulas, all.decoded, all.parsed, all.external, all.tables);
  EXPECT_GT(all.formulas, 1000);
}

}  // namespace
}  // namespace kendor
