// text_table_generator -- turns a message-text table (TSV) into C++ source compiled into an
// engine library. Input lines: <language id> TAB <text id> TAB <text>; '#' starts a comment.
// The text may use the escapes \r \n \t \\ and is written as a UTF-16 literal.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Entry {
  unsigned long language;
  unsigned long id;
  std::string literal;  // body of a C++ string literal, already escaped
};

bool ParseNumber(const std::string& field, unsigned long limit, unsigned long& value) {
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoul(field);
  return value <= limit;
}

// Checks the text's escapes and quotes what a C++ literal needs quoted.
bool ToLiteral(const std::string& text, std::string& literal, std::string& error) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size() || std::string("rnt\\").find(text[i + 1]) == std::string::npos) {
        error = "unknown escape";
        return false;
      }
      literal += c;
      literal += text[++i];
    } else if (c == '"') {
      literal += "\\\"";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      error = "control character";
      return false;
    } else {
      literal += c;
    }
  }
  return true;
}

bool ReadTable(std::istream& in, const std::string& name, std::vector<Entry>& entries) {
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    Entry entry{};
    std::string error = "expected <language>\\t<id>\\t<text>";
    if (tab2 != std::string::npos &&
        ParseNumber(line.substr(0, tab1), 0xFFFF, entry.language) &&
        ParseNumber(line.substr(tab1 + 1, tab2 - tab1 - 1), 0xFFFF, entry.id) &&
        ToLiteral(line.substr(tab2 + 1), entry.literal, error)) {
      entries.push_back(std::move(entry));
      continue;
    }
    std::cerr << name << ":" << lineNumber << ": " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: text_table_generator TABLE.tsv OUTPUT.cpp VARIABLE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::vector<Entry> entries;
  if (!ReadTable(in, argv[1], entries)) return 1;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.language, a.id) < std::tie(b.language, b.id);
  });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].language == entries[i - 1].language && entries[i].id == entries[i - 1].id) {
      std::cerr << argv[1] << ": text " << entries[i].id << " appears twice for language "
                << entries[i].language << "\n";
      return 1;
    }
  }
  std::ostringstream out;
  out << "// Generated from " << argv[1] << " by text_table_generator. Do not edit.\n"
      << "#include \"texts.h\"\n\nnamespace kendor {\nnamespace {\n"
      << "constexpr TextEntry kEntries[] = {\n";
  for (const Entry& e : entries)
    out << "    {" << e.language << ", " << e.id << ", u\"" << e.literal << "\"},\n";
  out << "};\n}  // namespace\n\nextern const TextTable " << argv[3]
      << "{kEntries, sizeof(kEntries) / sizeof(kEntries[0])};\n\n}  // namespace kendor\n";
  std::ofstream result(argv[2], std::ios::binary);
  result << out.str();
  return result ? 0 : 1;
}
