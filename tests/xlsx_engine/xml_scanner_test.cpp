// The XML part scanner: edge cases of damaged parts, the mended prefix and reference rules, and
// the windowed search checked against a literal one-byte-at-a-time search on damaged inputs.
#include "xml_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "package_builder.h"
#include "text_ids.h"

namespace kendor {
namespace {

using test::ScratchFolder;
using test::WriteFile;

// ---- A literal reference: every candidate position examined one byte after another. ----------

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Whitespace here is the space and the ASCII control bytes 9 to 13: tab, line feed, vertical tab,
// form feed and carriage return.
bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// These are the bytes accepted in a namespace prefix before ':': ASCII letters in either case,
// digits, '_', '-' and '.'.
bool PrefixChar(char c) {
  return (Fold(c) >= 'A' && Fold(c) <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// Reference is a brute-force model of XmlPartScanner over an in-memory string, and its
// ElementBounds and attribute values must equal the scanner's byte for byte. It holds only a
// reference to the string, so the string must outlive it.
struct Reference {
  const std::string& s;

  // Pattern returns the first q in [start, end] where p matches. end limits only where a match may
  // begin, so the match itself may run past end. The search fails once p no longer fits in the
  // data, and ci folds ASCII letters only.
  bool Pattern(uint64_t start, uint64_t end, const std::string& p, bool ci, uint64_t& at) const {
    for (uint64_t q = start; q <= end; ++q) {
      if (q + p.size() > s.size()) return false;
      bool equal = true;
      for (std::size_t i = 0; i < p.size() && equal; ++i)
        equal = ci ? Fold(s[q + i]) == Fold(p[i]) : s[q + i] == p[i];
      if (equal) {
        at = q;
        return true;
      }
    }
    return false;
  }
  // Where the name ends after "<" (or "</") at q, when a tag of `name` begins there.
  bool TagAt(uint64_t q, const std::string& name, bool endTag, uint64_t& nameEnd) const {
    // open is the first byte of the name, skipping "<" for a start tag and "</" for an end tag.
    const uint64_t open = q + (endTag ? 2 : 1);
    // The name must be followed by at least one byte. An end tag needs '>' right after the name,
    // and a start tag needs whitespace, '>' or '/'. nameEnd is written even when that check fails.
    auto nameAt = [&](uint64_t at) {
      if (at + name.size() >= s.size()) return false;
      for (std::size_t i = 0; i < name.size(); ++i) {
        if (Fold(s[at + i]) != Fold(name[i])) return false;
      }
      const char next = s[at + name.size()];
      nameEnd = at + name.size();
      return endTag ? next == '>' : (Space(next) || next == '>' || next == '/');
    };
    if (nameAt(open)) return true;
    // If the bare name does not match, a prefix of up to kMaxPrefixLength prefix bytes and a ':'
    // may come first. For name c, "<x:c " matches with nameEnd after the c. "<c:x>" fails twice:
    // the bare c is followed by ':', and after the prefix "c:" comes x.
    uint64_t colon = open;
    while (colon < s.size() && colon - open < XmlPartScanner::kMaxPrefixLength &&
           PrefixChar(s[colon]))
      ++colon;
    return colon > open && colon < s.size() && s[colon] == ':' && nameAt(colon + 1);
  }
  bool Tag(uint64_t start, uint64_t end, const std::string& name, bool endTag, uint64_t& at,
           uint64_t& nameEnd) const {
    // Each "<" or "</" found from start is tried in turn; when one is not the wanted tag, the
    // search resumes one byte after it.
    for (uint64_t q = start; Pattern(q, end, endTag ? "</" : "<", false, at); q = at + 1) {
      if (TagAt(at, name, endTag, nameEnd)) return true;
    }
    return false;
  }
  // Attributes begin right after the name and end at the first '>', so a '>' inside a quoted value
  // ends the tag. If there is no '>', the element runs to end. If '/' precedes '>', the element is
  // empty and the other three bounds sit on the '/'.
  bool Element(uint64_t start, uint64_t end, const std::string& name, ElementBounds& b) const {
    uint64_t t = 0;
    uint64_t nameEnd = 0;
    if (!Tag(start, end, name, false, t, nameEnd)) return false;
    b.attributeStart = nameEnd;
    uint64_t g = 0;
    if (!Pattern(b.attributeStart, end, ">", false, g)) {
      b.attributeEnd = b.contentStart = b.contentEnd = end;
      return true;
    }
    if (g > 0 && s[g - 1] == '/') {
      b.attributeEnd = b.contentStart = b.contentEnd = g - 1;
      return true;
    }
    b.attributeEnd = g;
    b.contentStart = g + 1;
    uint64_t next = end;
    uint64_t closing = end;
    uint64_t ignored = 0;
    // Content ends at whichever comes first: the next start tag of the same name, its end tag, or
    // end. This is why "<sheet>one<sheet>" gives "one".
    if (!Tag(g + 1, end, name, false, next, ignored)) next = end;
    if (!Tag(g + 1, end, name, true, closing, ignored)) closing = end;
    b.contentEnd = std::min(next, closing);
    return true;
  }
  // The name is matched ignoring case, must be preceded by whitespace and followed by whitespace
  // or '='. In xr="Q1" the r follows 'x' and is skipped.
  bool Attribute(const ElementBounds& b, const std::string& name, std::string& value) const {
    uint64_t q = 0;
    bool found = false;
    for (uint64_t from = b.attributeStart; Pattern(from, b.attributeEnd, name, true, q);
         from = q + name.size()) {
      if (q > 0 && !Space(s[q - 1])) continue;
      if (q + name.size() >= s.size()) return false;
      const char after = s[q + name.size()];
      if (Space(after) || after == '=') {
        found = true;
        break;
      }
    }
    uint64_t e = 0;
    // After the name come the first '=' and then the first quote of either kind. The value runs to
    // the next matching quote, or to attributeEnd when there is none. So in r="B2 t="s" the value
    // is "B2 t=".
    if (!found || !Pattern(q + name.size(), b.attributeEnd, "=", false, e)) return false;
    uint64_t o = e + 1;
    while (o <= b.attributeEnd && o < s.size() && s[o] != '"' && s[o] != '\'') ++o;
    if (o > b.attributeEnd || o >= s.size()) return false;
    uint64_t r = 0;
    if (!Pattern(o + 1, b.attributeEnd, std::string(1, s[o]), false, r)) r = b.attributeEnd;
    if (r < o + 1) return false;
    std::string raw = s.substr(o + 1, r - o - 1);
    // The raw value is cut at its first NUL byte before entities are decoded.
    value = DecodeEntities(raw.substr(0, raw.find('\0')));
    return true;
  }
};

// Every element `name` in reading order, with its r and t attributes.
std::vector<std::string> WalkWithReference(const std::string& s, const std::string& name) {
  // Each search resumes at the last element's contentEnd. The walk stops once contentEnd reaches
  // the end of the data, so an element cut at the end is listed once, not again.
  Reference ref{s};
  std::vector<std::string> out;
  ElementBounds b;
  for (uint64_t pos = 0; ref.Element(pos, s.size(), name, b); pos = b.contentEnd) {
    std::string r = "-";
    std::string t = "-";
    ref.Attribute(b, "r", r);
    ref.Attribute(b, "t", t);
    // Each line holds the four bounds and the r and t values, or "-" where an attribute is
    // missing, so both walks compare as plain strings.
    out.push_back(std::to_string(b.attributeStart) + "," + std::to_string(b.attributeEnd) + "," +
                  std::to_string(b.contentStart) + "," + std::to_string(b.contentEnd) + " r=" + r +
                  " t=" + t);
    if (b.contentEnd >= s.size()) break;
  }
  return out;
}

std::vector<std::string> WalkWithScanner(const std::string& path, const std::string& name) {
  // With no communicator the scanner has no host to report progress to or ask whether to stop.
  XmlPartScanner part(nullptr);
  EXPECT_TRUE(part.Open(path));
  std::vector<std::string> out;
  ElementBounds b;
  for (uint64_t pos = 0; part.FindElement(pos, part.Length(), name, b); pos = b.contentEnd) {
    std::string r = "-";
    std::string t = "-";
    part.ReadAttribute(b, "r", r);
    part.ReadAttribute(b, "t", t);
    out.push_back(std::to_string(b.attributeStart) + "," + std::to_string(b.attributeEnd) + "," +
                  std::to_string(b.contentStart) + "," + std::to_string(b.contentEnd) + " r=" + r +
                  " t=" + t);
    if (b.contentEnd >= part.Length()) break;
  }
  return out;
}

// The part mixes the forms the rules must handle: an x: prefix, single quotes, spaces around '=',
// upper-case C, R and T, an entity, col and cc that must not count as c, and an empty c.
const char kSheet[] =
    R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><x:c r="B1" t='n' ><x:v>2.5</x:v></x:c>)"
    R"(<c r="C1"><f t="shared" ref="C1:C3" si="0">A1*2</f><v>4</v></c><C R = "D1" T="str"><v>a&lt;b</v></C>)"
    R"(<col/><cc r="Z9"/><c r="E1"/><c r="F1" t="inlineStr"><is><t>x</t></is></c></row></sheetData></worksheet>)";

// The variants are every cut of kSheet from empty to whole, plus 200 copies with three bytes each
// overwritten by a byte that matters to tag or attribute parsing, NUL included. The fixed seed
// makes every run see the same variants.
TEST(XmlScannerTest, WindowedSearchGivesTheOneByteResultsOnDamagedParts) {
  ScratchFolder folder("scanner");
  const std::string path = (folder / "part.xml").string();
  const std::string sheet = kSheet;
  std::vector<std::string> variants;
  for (std::size_t cut = 0; cut <= sheet.size(); ++cut) variants.push_back(sheet.substr(0, cut));
  std::mt19937 random(20261213);
  for (int i = 0; i < 200; ++i) {
    std::string damaged = sheet;
    for (int flips = 0; flips < 3; ++flips) {
      // Positions can repeat, so a copy may differ from kSheet in fewer than three bytes.
      const std::size_t at = random() % damaged.size();
      const char kinds[] = {'<', '>', '/', '"', '\'', ' ', '=', 'c', 'v', '\0', ':'};
      damaged[at] = kinds[random() % sizeof kinds];
    }
    variants.push_back(damaged);
  }
  for (const std::string& variant : variants) {
    WriteFile(path, variant);
    // Each variant is walked for five names, and the scanner's walk must equal the reference walk
    // line for line.
    for (const char* name : {"c", "v", "f", "t", "row"}) {
      SCOPED_TRACE(std::string(name) + " in: " + variant);
      ASSERT_EQ(WalkWithReference(variant, name), WalkWithScanner(path, name));
    }
  }
}

TEST(XmlScannerTest, WindowBoundariesDoNotChangeResults) {
  // Large enough to cross several windows, with elements straddling every boundary somewhere.
  std::string sheet = "<sheetData>";
  std::mt19937 random(7);
  // Elements are added until the part is at least three windows long. Runs of 0 to 6 spaces
  // between them shift each tag, so tags and attributes land across window edges at many offsets.
  for (int i = 0; sheet.size() < 3 * XmlPartScanner::kWindowSize; ++i) {
    sheet += std::string(random() % 7, ' ') + R"(<c r="A)" + std::to_string(i) + R"(" t="n"><v>)" +
             std::to_string(i) + "</v></c>";
  }
  ScratchFolder folder("window");
  const std::string path = (folder / "big.xml").string();
  WriteFile(path, sheet);
  EXPECT_EQ(WalkWithReference(sheet, "c"), WalkWithScanner(path, "c"));
}

struct ElementCase {
  const char* name;
  std::string_view xml;
  const char* element;
  // The field is null when no element should be found and "" when the element is found but empty.
  const char* expectedContent;  // content of the first element, or null when none is found
};

class FirstElementTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(FirstElementTest, FindsTheElementAndItsContent) {
  const ElementCase& c = GetParam();
  ScratchFolder folder("element");
  const std::string path = (folder / "part.xml").string();
  WriteFile(path, std::string(c.xml));
  XmlPartScanner part(nullptr);
  ASSERT_TRUE(part.Open(path));
  ElementBounds bounds;
  // Only the first element is asked for, searching the whole part from offset 0.
  const bool found = part.FindElement(0, part.Length(), c.element, bounds);
  ASSERT_EQ(c.expectedContent != nullptr, found);
  if (found) {
    EXPECT_EQ(c.expectedContent, part.ReadContent(bounds));
  }
}

// In the last case every ASCII byte is followed by a NUL, so "<" is never directly followed by v
// and nothing is found. The generator uses each case's name as its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstElementTest,
    ::testing::Values(
        ElementCase{"MissingEndTagEndsAtNextStartTag", "<sheet a='1'>one<sheet a='2'>two</sheet>",
                    "sheet", "one"},
        ElementCase{"UpperCaseNameMatches", "<C r='A1'>5</C>", "c", "5"},
        ElementCase{"PrefixedNameMatches", "<x:c r='A1'>5</x:c>", "c", "5"},
        ElementCase{"PrefixedEndTagEndsTheContent", "<x:si><x:t>a</x:t></x:si><x:si>", "t", "a"},
        ElementCase{"LongerNameIsNotTaken", "<sheets><sheet>s</sheet></sheets>", "sheet", "s"},
        ElementCase{"ColIsNotC", "<col/><c>1</c>", "c", "1"},
        ElementCase{"PrefixOnlyIsNotTheName", "<c:x>1</c:x>", "c", nullptr},
        ElementCase{"EmptyElementHasEmptyContent", "<v/>", "v", ""},
        ElementCase{"ContentRunsToTheEndWhenCut", "<v>12", "v", "12"},
        ElementCase{"Utf16PartHasNoElements",
                    std::string_view("<\0v\0>\0"
                                     "1\0",
                                     8),
                    "v", nullptr}),
    [](const ::testing::TestParamInfo<ElementCase>& test) { return std::string(test.param.name); });

struct AttributeCase {
  const char* name;
  const char* xml;
  const char* attribute;
  const char* expected;  // null: missing
};

class AttributeTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeTest, ReadsTheValue) {
  const AttributeCase& c = GetParam();
  ScratchFolder folder("attribute");
  const std::string path = (folder / "part.xml").string();
  WriteFile(path, c.xml);
  XmlPartScanner part(nullptr);
  ASSERT_TRUE(part.Open(path));
  ElementBounds bounds;
  // Every case has a c element, and the attribute is read only within its tag.
  ASSERT_TRUE(part.FindElement(0, part.Length(), "c", bounds));
  std::string value;
  const bool found = part.ReadAttribute(bounds, c.attribute, value);
  ASSERT_EQ(c.expected != nullptr, found);
  if (found) {
    EXPECT_EQ(c.expected, value);
  }
}

// "r:id" is matched as one whole name. In x>y the '>' ends the tag, so r lies past attributeEnd
// and is reported missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeTest,
    ::testing::Values(
        AttributeCase{"SpacesAndSingleQuotes", "<c r = 'B2'/>", "r", "B2"},
        AttributeCase{"UpperCaseName", "<c R=\"B2\"/>", "r", "B2"},
        AttributeCase{"LongerNameNotTaken", "<c xr=\"Q1\" r=\"B2\"/>", "r", "B2"},
        AttributeCase{"OnlyLongerName", "<c xr=\"Q1\"/>", "r", nullptr},
        AttributeCase{"NoClosingQuoteRunsToTagEnd", "<c r=\"B2 t=\"s\">", "r", "B2 t="},
        AttributeCase{"CutAfterLastQuote", "<c r=\"B2\" t=\"s\"", "t", "s"},
        AttributeCase{"GreaterThanInValueEndsTheTag", "<c a=\"x>y\" r=\"B2\">", "r", nullptr},
        AttributeCase{"EntitiesDecoded", "<c r=\"a&amp;b\"/>", "r", "a&b"},
        AttributeCase{"PrefixedAttributeAsOneName", "<c r:id=\"rId7\"/>", "r:id", "rId7"}),
    [](const ::testing::TestParamInfo<AttributeCase>& test) {
      return std::string(test.param.name);
    });

// Each case is decoded once and compared with its expected UTF-8 result.
TEST(DecodeEntitiesTest, ReplacesTheReferencesItKnows) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a &lt; b &amp; c", "a < b & c"},
      {"&#65;&#x42;", "AB"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},  // above U+FFFF: the whole character (a surrogate pair)
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&#X42;", "\xEF\xBF\xBD"},    // upper-case X: decimal digits, none, code 0: no character
      {"&#xD800;", "\xEF\xBF\xBD"},  // a lone surrogate is no character
      {"&LT;", "&LT;"},              // names are exact case
      {"&nbsp;x", "&nbsp;x"},        // unknown names stay as written
      {"a & b", "a & b"},
      {"a;b", "a;b"},
      {"&;", "&;"},
      {"&a&lt;", "&a<"},     // a later ampersand moves the mark
      {"&amp;lt;", "&lt;"},  // replaced text is not scanned again
      {"&quot;&apos;&gt;", "\"'>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, DecodeEntities(c.text));
  }
}

TEST(XmlScannerTest, ReadTextReplacesInvalidUtf8AndStopsAtZero) {
  ScratchFolder folder("text");
  const std::string path = (folder / "part.xml").string();
  // Starting at 0, the 0xFF byte is replaced and reading stops at the NUL, so "de" is never
  // returned.
  WriteFile(path, std::string("ab\xFF"
                              "c\0de",
                              7));
  XmlPartScanner part(nullptr);
  ASSERT_TRUE(part.Open(path));
  EXPECT_EQ(
      "ab\xEF\xBF\xBD"
      "c",
      part.ReadText(0, 7));
  // Starting at offset 3, the read gets "c" and then meets the NUL; an end past the data is
  // accepted.
  EXPECT_EQ("c", part.ReadText(3, 100));  // past the end: the value ends where the data ends
  WriteFile(path, "a\r\nb\rc&#13;");
  ASSERT_TRUE(part.Open(path));
  // A CR LF pair and a lone CR each become LF. The &#13; reference still yields CR, because
  // references are expanded after line ends are normalized.
  EXPECT_EQ("a\nb\nc\r", part.ReadText(0, part.Length()));  // line ends as an XML reader sees them
}

// The longest text a cell holds is never cut, however its characters are spelled.
TEST(XmlScannerTest, LongestCellTextComesWholeWithEveryCharacterAReference) {
  const auto repeat = [](const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // Each value is 32767 UTF-16 units long. SurrogatePairs reaches that count as 16383 pairs of two
  // units plus one 'A', and a padded hex reference spells each character with 12 bytes.
  struct Case {
    const char* name;
    std::string spelled;
    std::string expected;
  } cases[] = {
      {"NamedReferences", repeat("&amp;", 32767), repeat("&", 32767)},
      {"PaddedHexReferences", repeat("&#x0000263A;", 32767), repeat("\xE2\x98\xBA", 32767)},
      {"SurrogatePairs", repeat("&#128512;", 16383) + "&#65;",
       repeat("\xF0\x9F\x98\x80", 16383) + "A"},
      {"ThreeByteCharacters", repeat("\xE2\x98\xBA", 32767), repeat("\xE2\x98\xBA", 32767)},
  };
  ScratchFolder folder("long");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder / "part.xml").string();
    WriteFile(path, "<c><v>" + c.spelled + "</v></c>");
    XmlPartScanner part(nullptr);
    ASSERT_TRUE(part.Open(path));
    ElementBounds value;
    ASSERT_TRUE(part.FindElement(0, part.Length(), "v", value));
    // The whole decoded content must come back, however long its spelling in the file.
    EXPECT_EQ(c.expected, part.ReadContent(value));
  }
}

// A host that answers "stop" from its nth stop query on and records progress.
struct StopHost {
  // queries counts stop queries, stopAt is the count at which the answer turns to stop, and
  // progress keeps each percentage reported.
  int queries = 0;
  int stopAt = 0;
  std::vector<int> progress;
};

// For progress messages, arg points at one byte holding the percentage. Messages other than stop
// queries get 0. The stopAt-th stop query and every later one get ENG_ANSWER_STOP.
int32_t StopCallback(int32_t code, uintptr_t arg, void* context) {
  auto& host = *static_cast<StopHost*>(context);
  if (code == ENG_MSG_PROGRESS) host.progress.push_back(*reinterpret_cast<const uint8_t*>(arg));
  if (code != ENG_MSG_QUERY_STOP) return 0;
  return ++host.queries >= host.stopAt ? ENG_ANSWER_STOP : ENG_ANSWER_GO_ON;
}

// A 1 MiB run of spaces comes before the element. With stopAt 1 the first query stops the search,
// so nothing is found and Stopped() is set. At one query per 64 KiB there are at most 17 queries,
// far fewer than 1000, so the second run finishes and finds the element.
TEST(XmlScannerTest, StopAnswerEndsEverySearchAndProgressRisesInWholePercents) {
  ScratchFolder folder("stop");
  const std::string path = (folder / "part.xml").string();
  WriteFile(path, std::string(1 << 20, ' ') + "<v>1</v>");
  for (const int stopAt : {1, 1000}) {
    SCOPED_TRACE(stopAt);
    StopHost host;
    host.stopAt = stopAt;
    CCommunicator communicator(StopCallback, &host, TessaryApp());
    XmlPartScanner part(&communicator);
    ASSERT_TRUE(part.Open(path));
    ElementBounds bounds;
    const bool found = part.FindElement(0, part.Length(), "v", bounds);
    EXPECT_EQ(stopAt != 1, found);
    EXPECT_EQ(stopAt == 1, part.Stopped());
    // Thinned: one query per 64 KiB examined, not one per byte.
    EXPECT_LE(host.queries, static_cast<int>((1 << 20) / XmlPartScanner::kStopQueryInterval) + 1);
    if (stopAt == 1) {
      // A stopped scanner stays stopped: a new search fails at once.
      EXPECT_FALSE(part.FindElement(0, part.Length(), "v", bounds));
    }
    ASSERT_FALSE(host.progress.empty());
    // Progress must never go down and must stay at or below 100.
    EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()));
    EXPECT_LE(host.progress.back(), 100);
  }
}

}  // namespace
}  // namespace kendor
