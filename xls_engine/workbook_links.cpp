// workbook_links.cpp -- sheets, 3-D reference entries, external workbooks and names for formulas.
#include "workbook_links.h"

#include <algorithm>
#include <array>

namespace kendor {
namespace {

constexpr std::array<const char*, 14> kBuiltInNames = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};

// The file name of an encoded SUPBOOK path: what follows the last separator or marker byte.
std::string FileNameOfEncodedPath(const std::string& path) {
  const std::size_t cut = path.find_last_of("\x01\x02\x03\x04\x05\x06\x07\x08/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The path of an encoded SUPBOOK path ("virtual path"): after a leading 0x01, 0x01 X is the
// volume X: (@ for a network share, whose server and share follow as folders), 0x02 the volume's
// root, 0x03 a folder separator, 0x04 the parent folder, 0x05 a URL (with its length character),
// 0x06 to 0x08 the application's start-up and library folders. Anything else is the path as it is.
std::string DecodedPath(const std::string& encoded) {
  if (encoded.empty() || encoded[0] != '\x01') return encoded;
  std::string path;
  for (std::size_t i = 1; i < encoded.size(); ++i) {
    switch (encoded[i]) {
      case '\x01':
        if (i + 1 < encoded.size()) {
          ++i;
          path += encoded[i] == '@' ? std::string("\\\\") : std::string(1, encoded[i]) + ":";
        }
        break;
      case '\x02':
      case '\x03':
        path += '\\';
        break;
      case '\x04':
        path += "..\\";
        break;
      case '\x05':
        ++i;  // the URL's length
        break;
      case '\x06':
      case '\x07':
      case '\x08':
        break;
      default:
        path += encoded[i];
    }
  }
  return path;
}

// A DDE or OLE link names a program and a topic ("MTX" 0x03 "DATA"), where a workbook's path is
// encoded (leading 0x01) or a plain file name; a path of blanks names nothing.
bool IsProgramLink(const std::string& path) {
  if (path.find_first_not_of(' ') == std::string::npos) return true;
  return path[0] != '\x01' && path.find('\x03') != std::string::npos;
}

}  // namespace

uint16_t ExternalBookNumber(const WorkbookLinks& links, std::size_t index) {
  if (index >= links.supbooks.size() || links.supbooks[index].kind != Supbook::Kind::kExternal)
    return 0;
  uint16_t number = 0;
  for (std::size_t i = 0; i <= index; ++i)
    if (links.supbooks[i].kind == Supbook::Kind::kExternal) ++number;
  return number;
}

bool ReadExternSheet(RecordCursor& cursor, uint16_t length, int version, WorkbookLinks& links) {
  cursor.SetRemaining(length);
  if (version >= 80) {
    uint16_t count = 0;
    if (!cursor.ReadU16(count)) return false;
    // The list grows with the entries read: the scan tries every offset, and bytes that merely
    // look like this record's header name any count, which no body (with its CONTINUE records)
    // then holds.
    std::vector<XtiEntry> entries;
    entries.reserve(std::min<std::size_t>(count, length >= 2 ? (length - 2u) / 6u : 0));
    for (XtiEntry entry; entries.size() < count; entries.push_back(entry))
      if (!cursor.ReadU16(entry.supbook) || !cursor.ReadU16(entry.firstSheet) ||
          !cursor.ReadU16(entry.lastSheet))
        return false;
    if (cursor.Remaining() != 0 || count == 0) return false;
    links.externSheets = std::move(entries);
    return true;
  }
  std::string text;
  if (!cursor.ReadByteString(1, text) || cursor.Remaining() != 0 || text.empty()) return false;
  // 0x03: a sheet of this workbook by name; anything else (encoded paths, self) has no name here.
  links.biff5ExternSheets.push_back(text[0] == '\x03' ? text.substr(1) : std::string());
  return true;
}

bool ReadSupbook(RecordCursor& cursor, uint16_t length, WorkbookLinks& links) {
  cursor.SetRemaining(length);
  uint16_t sheetCount = 0;
  if (!cursor.ReadU16(sheetCount)) return false;
  Supbook book;
  if (length == 4) {
    uint16_t marker = 0;
    if (!cursor.ReadU16(marker)) return false;
    if (marker == 0x0401) {
      book.kind = Supbook::Kind::kSelf;
    } else if (marker == 0x3A01 && sheetCount == 1) {
      book.kind = Supbook::Kind::kAddIn;
    } else {
      return false;
    }
  } else {
    std::string path;
    if (!cursor.ReadUnicodeString(2, path)) return false;
    book.kind = IsProgramLink(path) ? Supbook::Kind::kProgram : Supbook::Kind::kExternal;
    book.fileName = FileNameOfEncodedPath(path);
    book.path = DecodedPath(path);
    for (uint16_t i = 0; i < sheetCount; ++i) {
      std::string sheet;
      if (!cursor.ReadUnicodeString(2, sheet)) return false;
      book.sheetNames.push_back(std::move(sheet));
    }
    if (cursor.Remaining() != 0) return false;
  }
  links.supbooks.push_back(std::move(book));
  return true;
}

bool ReadExternName(RecordCursor& cursor, uint16_t length, WorkbookLinks& links) {
  if (links.supbooks.empty() || length < 7) return false;
  cursor.SetRemaining(length);
  uint16_t options = 0;
  std::string name;
  if (!cursor.ReadU16(options) || !cursor.SkipBytes(4) || !cursor.ReadUnicodeString(1, name) ||
      name.empty())
    return false;
  // The rest is the name's definition (or DDE/OLE data), not needed to write a call of it.
  links.supbooks.back().externalNames.push_back(std::move(name));
  return true;
}

bool ReadName(RecordCursor& cursor, uint16_t length, int version, WorkbookLinks& links) {
  if (length < 15) return false;
  cursor.SetRemaining(length);
  uint16_t options = 0, formulaSize = 0, sheet = 0;
  uint8_t shortcut = 0, nameLength = 0;
  uint8_t textLengths[4] = {};
  if (!cursor.ReadU16(options) || !cursor.ReadU8(shortcut) || !cursor.ReadU8(nameLength) ||
      !cursor.ReadU16(formulaSize) || !cursor.SkipBytes(2) || !cursor.ReadU16(sheet) ||
      !cursor.ReadBytes(4, textLengths) || nameLength == 0)
    return false;
  std::string text;
  if (version >= 80) {
    if (!cursor.ReadUnicodeChars(nameLength, text)) return false;
  } else {
    std::vector<uint8_t> bytes(nameLength);
    if (!cursor.ReadBytes(nameLength, bytes.data())) return false;
    text = cursor.CodePage().Decode(bytes.data(), bytes.size());
  }
  uint32_t textBytes = 0;
  for (uint8_t n : textLengths) textBytes += n;
  // The count covers the tokens only: array constants follow them. Without texts after the
  // formula, they are the rest of the body, which the decompiler must use up exactly.
  const uint32_t formulaBytes = textBytes == 0 ? cursor.Remaining() : formulaSize;
  if (formulaBytes < formulaSize) return false;
  std::vector<uint8_t> formula(std::size_t{2} + formulaBytes);
  formula[0] = static_cast<uint8_t>(formulaSize & 0xFF);
  formula[1] = static_cast<uint8_t>(formulaSize >> 8);
  if (!cursor.ReadBytes(formulaBytes, formula.data() + 2)) return false;
  // Bytes beyond the count are taken only when the tokens use them up: a scan that met bytes
  // looking like a NAME header must not turn any body into a name.
  if (formulaBytes != formulaSize &&
      !DecompileFormula(FormulaBytes{formula}, version, FormulaCell{}, nullptr)
           .UsesExactly(formula.size()))
    return false;
  if (version >= 80) {
    // Each of the four texts is a string of its own with an option byte.
    for (uint8_t n : textLengths) {
      std::string skipped;
      if (n != 0 && !cursor.ReadUnicodeChars(n, skipped)) return false;
    }
  } else if (!cursor.SkipBytes(textBytes)) {
    return false;
  }
  if (cursor.Remaining() != 0) return false;
  if (options & 0x0020) {  // built-in: the text is one character, the number of the name
    const auto number = static_cast<unsigned char>(text.empty() ? 0xFF : text[0]);
    text = number < kBuiltInNames.size() ? kBuiltInNames[number] : std::string();
  }
  links.names.push_back({text, sheet, (options & 0x0001) != 0, version, std::move(formula)});
  return true;
}

std::string DefinedNameFormula(const DefinedName& name, const FormulaContext& context) {
  const DecompiledFormula decompiled =
      DecompileFormula(FormulaBytes{name.formula}, name.version, FormulaCell{}, &context);
  if (!decompiled.UsesExactly(name.formula.size()) || decompiled.lostReference) return "=#REF!";
  return decompiled.text;
}

}  // namespace kendor
