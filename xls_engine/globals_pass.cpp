// globals_pass.cpp -- the workbook-globals readers and the passes that run them.
#include "globals_pass.h"

#include <vector>

#include "cell_formats.h"
#include "record_types.h"
#include "scan_loop.h"
#include "workbook_links.h"
#include "xls_file.h"

namespace kendor {
namespace {

// The readers below return whether they took the record; in these passes nothing is consumed,
// so the answer only documents the reader.
bool ReadCodePage(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  // Only the first CODEPAGE the decoder accepts is kept. An unsupported one leaves codePageSeen
  // false, so a later CODEPAGE can still set it.
  uint16_t codePage = 0;
  cursor.SetRemaining(length);
  if (context.codePageSeen || length != 2 || !cursor.ReadU16(codePage)) return false;
  context.codePageSeen = context.codePage.SetCodePage(codePage);
  return context.codePageSeen;
}

bool ReadDateMode(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  uint16_t mode = 0;
  cursor.SetRemaining(length);
  // The first DATEMODE with value 0 or 1 is kept, and 1 selects the 1904 date system. A larger
  // value is refused without marking the mode as seen.
  if (context.dateModeSeen || length != 2 || !cursor.ReadU16(mode) || mode > 1) return false;
  context.dateModeSeen = true;
  context.output.SetDate1904(mode == 1);
  return true;
}

// Counts the substreams begun (the formats of the workbook come before the second one) and
// takes the BIFF version from the globals BOF.
bool ReadGlobalsBof(ScanContext& context, RecordCursor& cursor, uint16_t type, uint16_t length) {
  uint16_t version = 0;
  const uint16_t substream = ReadBof(cursor, type, length, &version);
  if (substream == 0) return false;
  ++context.bofsSeen;
  // Any BOF record type other than record::kBof sets biff4OrOlder.
  if (type != record::kBof) context.biff4OrOlder = true;
  // Only the first globals BOF sets the version: a version field of 0x0600 gives 80, and any other
  // value gives 50.
  if (context.globalsVersion != 0 || substream != kGlobalsSubstream) return true;
  context.globalsVersion = version == 0x0600 ? 80 : 50;
  return true;
}

// Tries the record under each layout the workbook may use, from the same body position.
template <typename Reader>
bool ReadUnderVersions(ScanContext& context, RecordCursor& cursor, Reader&& read) {
  const auto body = static_cast<int64_t>(cursor.File().GetPosition());
  // 80 is tried before 50. Once the globals version is known, only its family is tried; with
  // globalsVersion 50, the 80 attempt is skipped. Each attempt restarts at the body, so a failed
  // attempt's reads do not shift the next one.
  for (int version : {80, 50}) {
    if (context.globalsVersion != 0 && (version >= 80) != (context.globalsVersion >= 80)) continue;
    cursor.File().Seek(body, CFile::begin);
    if (read(version)) return true;
  }
  return false;
}

// FORMAT and XF records count only in the workbook's first substream.
bool ReadNumberFormat(ScanContext& context, RecordCursor& cursor, uint16_t type, uint16_t length) {
  if (context.bofsSeen > 1) return false;
  // Old-format files and FORMAT2 records are read under version code 40 only.
  if (context.biff4OrOlder || type == record::kFormat2)
    return context.cellFormats.ReadFormat(cursor, type, length, 40);
  return ReadUnderVersions(context, cursor, [&](int version) {
    return context.cellFormats.ReadFormat(cursor, type, length, version);
  });
}

bool ReadCellFormat(ScanContext& context, RecordCursor& cursor, uint16_t type, uint16_t length) {
  return context.bofsSeen <= 1 && context.cellFormats.ReadXf(cursor, type, length);
}

bool ReadSheetEntry(ScanPass& pass, const RecordAt& record) {
  CFileEx& file = pass.cursor.File();
  const auto body = static_cast<int64_t>(file.GetPosition());
  // Every version in kBiffVersions is tried from the body's start, whatever the globals BOF said.
  // ReadBoundSheet's demand that the body be used exactly picks the layout.
  for (int version : kBiffVersions) {
    file.Seek(body, CFile::begin);
    if (ReadBoundSheet(pass.context, pass.cursor, record.length, version)) return true;
  }
  return false;
}

// A BIFF5/7 workbook has EXTERNSHEET records of its own layout; of BIFF8 ones only the first
// (the one XTI array) is read.
bool ReadExternSheetEntries(ScanPass& pass, const RecordAt& record) {
  ScanContext& context = pass.context;
  // Once a version below 80 is known, each EXTERNSHEET is read with the BIFF5 layout. Otherwise,
  // including before any globals BOF, the BIFF8 layout is read only while no XTI entries exist.
  if (context.globalsVersion != 0 && context.globalsVersion < 80)
    return ReadExternSheet(pass.cursor, record.length, 50, context.links);
  return context.links.externSheets.empty() &&
         ReadExternSheet(pass.cursor, record.length, 80, context.links);
}

bool ReadExternalBook(ScanPass& pass, const RecordAt& record) {
  return ReadSupbook(pass.cursor, record.length, pass.context.links);
}

bool ReadExternalName(ScanPass& pass, const RecordAt& record) {
  return ReadExternName(pass.cursor, record.length, pass.context.links);
}

bool ReadDefinedName(ScanPass& pass, const RecordAt& record) {
  return ReadUnderVersions(pass.context, pass.cursor, [&](int version) {
    return ReadName(pass.cursor, record.length, version, pass.context.links);
  });
}

// The partial copy holds the globals of the workbook before its sheets: a worksheet BOF after
// shared strings were found ends the pass.
bool ReachesWorksheetAfterStrings(ScanPass& pass, const RecordAt& record) {
  // A worksheet BOF met before any shared string is passed over, so the pass keeps looking for the
  // SST.
  return ReadBof(pass.cursor, record.type, record.length) == kWorksheetSubstream &&
         !pass.context.output.SharedStrings().empty();
}

constexpr RecordReader kSharedStringReaders[] = {
    {record::kSst, ReadBody<ReadSst>},
    {record::kBof, ReachesWorksheetAfterStrings, OnAccept::kEndPass},
    {record::kCodePage, ReadBody<ReadCodePage>},
};
static_assert(EachTypeOnce(kSharedStringReaders));

constexpr RecordReader kSheetListReaders[] = {
    {record::kBoundSheet, ReadSheetEntry},
    {record::kSst, ReadBody<ReadSst>},
    {record::kBof, ReadTypedBody<ReadGlobalsBof>},
    {record::kBof3, ReadTypedBody<ReadGlobalsBof>},
    {record::kBof4, ReadTypedBody<ReadGlobalsBof>},
    {record::kCodePage, ReadBody<ReadCodePage>},
    {record::kDateMode, ReadBody<ReadDateMode>},
    {record::kExternSheet, ReadExternSheetEntries},
    {record::kSupbook, ReadExternalBook},
    {record::kExternName, ReadExternalName},
    {record::kName, ReadDefinedName},
    {record::kFormat2, ReadTypedBody<ReadNumberFormat>},
    {record::kFormat, ReadTypedBody<ReadNumberFormat>},
    {record::kXf, ReadTypedBody<ReadCellFormat>},
    {record::kXf3, ReadTypedBody<ReadCellFormat>},
    {record::kXf4, ReadTypedBody<ReadCellFormat>},
};
static_assert(EachTypeOnce(kSheetListReaders));

}  // namespace

void RunSharedStringPass(ScanContext& context, const std::string& path) {
  CFileEx file(CXLSFile5::kReadWindowSize);
  // This pass opens its own file from the path and quietly does nothing if that fails.
  if (!OpenForScan(file, path)) return;
  ScanPass pass{context, RecordCursor(file, context.codePage)};
  static const RecordTable table(kSharedStringReaders);
  RunScanLoop(pass, table, kPassBands[0]);
}

void RunSheetListPass(ScanContext& context, CFileEx& file) {
  ScanPass pass{context, RecordCursor(file, context.codePage)};
  static const RecordTable table(kSheetListReaders);
  RunScanLoop(pass, table, kPassBands[1]);
}

uint16_t ReadBof(RecordCursor& cursor, uint16_t type, uint16_t length, uint16_t* version) {
  cursor.SetRemaining(length);
  uint16_t biffVersion = 0, substream = 0;
  // BOF3 and BOF4 bodies are exactly six bytes; after the version and substream, the last two
  // bytes are left unread.
  if (type == record::kBof3 || type == record::kBof4) {
    if (length != 6 || !cursor.ReadU16(biffVersion) || !cursor.ReadU16(substream)) return 0;
    if (substream != 0x0010 && substream != 0x0020 && substream != 0x0040 && substream != 0x0100)
      return 0;
  } else if (type == record::kBof && (length == 8 || length == 16)) {
    // A record::kBof body of 8 or 16 bytes also admits substreams 0x0005 and 0x0006. An 8-byte
    // body's last four bytes are read off, and a 16-byte body's last twelve are left.
    if (!cursor.ReadU16(biffVersion) || !cursor.ReadU16(substream)) return 0;
    if (substream != 0x0005 && substream != 0x0006 && substream != 0x0010 && substream != 0x0020 &&
        substream != 0x0040 && substream != 0x0100)
      return 0;
    uint8_t buildAndYear[4];
    if (length == 8 && !cursor.ReadBytes(4, buildAndYear)) return 0;
  } else {
    return 0;
  }
  // `version` is written only when a substream is returned; zero stands for a record that is no
  // usable BOF.
  if (version != nullptr) *version = biffVersion;
  return substream;
}

bool ReadBoundSheet(ScanContext& context, RecordCursor& cursor, uint16_t length, int version) {
  // Seven bytes is the smallest body: position, visibility and type take six, and a name's length
  // at least one more.
  if (length < 7) return false;
  cursor.SetRemaining(length);
  uint32_t position = 0;
  uint8_t visibility = 0, sheetType = 0;
  if (!cursor.ReadU32(position) || !cursor.ReadU8(visibility) || !cursor.ReadU8(sheetType))
    return false;
  if (visibility > 2) return false;
  std::string name;
  const bool read =
      version >= 80 ? cursor.ReadUnicodeString(1, name) : cursor.ReadByteString(1, name);
  // The body must be used exactly, which tells the BIFF8 layout from the byte-string one. A zero
  // position or an empty name also refuses the record.
  if (!read || cursor.Remaining() != 0 || name.empty() || position == 0) return false;
  // Charts and macro sheets count in the sheet numbers formulas use, but only worksheets are
  // listed.
  if (sheetType != 0 && sheetType != 1 && sheetType != 2 && sheetType != 6) return false;
  // Sheets of types 0, 1, 2 and 6 each take a place in sheetNames, which keeps the tab numbers
  // formulas use. Only type 0 is added to the output's list.
  context.links.sheetNames.push_back(name);
  if (sheetType == 0) context.output.Sheets().push_back({name, position});
  return true;
}

bool ReadSst(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  // Eight bytes hold just the two counts, so a body of eight bytes or fewer has no string.
  if (length <= 8) return false;
  cursor.SetRemaining(length);
  uint32_t total = 0, unique = 0;
  if (!cursor.ReadU32(total) || !cursor.ReadU32(unique) || total < unique) return false;
  std::vector<std::string> strings;
  for (uint32_t i = 0; i < unique; ++i) {
    std::string text;
    if (!cursor.ReadUnicodeString(2, text)) break;
    strings.push_back(std::move(text));
  }
  // A list is kept when it is complete and fills the body exactly, or when at least eight strings
  // were read: 50 of 100 is kept, 5 of 100 is not.
  if (!(cursor.Remaining() == 0 && strings.size() == unique) && strings.size() < 8) return false;
  std::vector<std::string>& list = context.output.SharedStrings();
  // Strings merge by index. Empty slots are filled and the list is extended, but a non-empty
  // string is never replaced, so reading SST in both passes only fills gaps. For example, with 3
  // entries where [1] is empty and 5 strings read, [1] is filled and two are appended.
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (list.size() < i + 1)
      list.push_back(std::move(strings[i]));
    else if (list[i].empty())
      list[i] = std::move(strings[i]);
  }
  return !strings.empty();
}

}  // namespace kendor
