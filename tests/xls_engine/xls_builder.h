// xls_builder.h -- builds BIFF8 workbook streams and compound documents for the ombrel tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kendor::test {

using Bytes = std::vector<uint8_t>;

// Little-endian record body under construction.
class Body {
 public:
  Body& U8(uint32_t value);
  Body& U16(uint32_t value);
  Body& U32(uint32_t value);
  Body& F64(double value);
  Body& Raw(const Bytes& bytes);
  Body& Text(const std::string& latin1);  // the bytes of the text, nothing else
  // BIFF8 string, compressed (1-byte) characters: count (1 or 2 bytes), option byte 0, chars.
  Body& Biff8String(const std::string& latin1, int countWidth);
  // BIFF2-7 string: length (1 or 2 bytes), then the bytes.
  Body& ByteString(const std::string& text, int lengthWidth);
  const Bytes& Get() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// Appends one record (header and body) to `stream`.
void AppendRecord(Bytes& stream, uint16_t type, const Bytes& body);
inline void AppendRecord(Bytes& stream, uint16_t type, const Body& body) {
  AppendRecord(stream, type, body.Get());
}

// Cell record bodies.
Body NumberBody(uint16_t row, uint16_t column, double value);
Body RkBody(uint16_t row, uint16_t column, uint32_t rk);
Body LabelSstBody(uint16_t row, uint16_t column, uint32_t index);
Body BoolErrBody(uint16_t row, uint16_t column, uint8_t value, uint8_t kind);
// A BIFF8 FORMULA body with `cached` as its 8 result bytes and `tokens` after the cce field.
Body FormulaBody(uint16_t row, uint16_t column, const Bytes& cached, const Bytes& tokens);
Bytes CachedNumber(double value);
Bytes CachedSpecial(uint8_t kind, uint8_t value);  // 0 string, 1 boolean, 2 error, 3 empty text

// A BIFF8 NAME record (type, body): `text` is the name, or the one-character code of a
// built-in name; `itab` the 1-based sheet of a sheet-level name; `extra` the formula's data
// after its tokens (array constants), outside the token count.
std::pair<uint16_t, Bytes> NameRecord(uint16_t options, const std::string& text, uint16_t itab,
                                      const Bytes& tokens, const Bytes& extra = {});
// Formula tokens: tArea3d and tRef3d with absolute rows and columns through EXTERNSHEET entry
// `ixti`, tName of NAME record `number` (1-based).
Bytes Area3d(uint16_t ixti, uint16_t firstRow, uint16_t lastRow, uint16_t firstColumn,
             uint16_t lastColumn);
Bytes Ref3d(uint16_t ixti, uint16_t row, uint16_t column);
Bytes NameToken(uint16_t number);
Bytes Join(std::initializer_list<Bytes> parts);

struct SheetLayout {
  std::string name;
  std::vector<std::pair<uint16_t, Bytes>> records;  // cell records: type, body
};

struct WorkbookLayout {
  std::vector<std::string> sharedStrings;
  std::vector<SheetLayout> sheets;
  bool date1904 = false;
  // Records added to the globals before the BOUNDSHEET records (type, body).
  std::vector<std::pair<uint16_t, Bytes>> globals;
  // Largest SST body before the rest goes into CONTINUE records.
  std::size_t sstChunk = 8224;
};

// A BIFF8 workbook stream: globals (BOF, DATEMODE, BOUNDSHEETs, SST, EOF), then each sheet's BOF,
// records and EOF. BOUNDSHEET positions point at the sheets' BOF records.
Bytes BuildWorkbookStream(const WorkbookLayout& layout);

struct StreamLayout {
  std::u16string name;
  Bytes data;
};

// A compound document (sectors of 2^sectorShift bytes, mini stream below 4096 bytes) holding
// the streams in order; the directory's first entry is the root.
Bytes BuildCompoundFile(const std::vector<StreamLayout>& streams, int sectorShift = 9);

// A whole .xls file: the workbook stream in a compound document as "Workbook".
Bytes BuildXls(const WorkbookLayout& layout);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);
uint32_t U32At(const Bytes& bytes, std::size_t offset);
void PutU32(Bytes& bytes, std::size_t offset, uint32_t value);
void PutU16(Bytes& bytes, std::size_t offset, uint16_t value);

}  // namespace kendor::test
