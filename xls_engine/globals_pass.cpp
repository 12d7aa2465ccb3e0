// globals_pass.cpp -- the workbook-globals readers and the passes that run them.
#include "globals_pass.h"

#include <vector>

#include "record_types.h"
#include "scan_loop.h"

namespace kendor {
namespace {

void ReadCodePage(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  uint16_t codePage = 0;
  cursor.SetRemaining(length);
  if (context.codePageSeen || length != 2 || !cursor.ReadU16(codePage)) return;
  context.codePageSeen = context.codePage.SetCodePage(codePage);
}

void ReadDateMode(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  uint16_t mode = 0;
  cursor.SetRemaining(length);
  if (context.dateModeSeen || length != 2 || !cursor.ReadU16(mode) || mode > 1) return;
  context.dateModeSeen = true;
  context.output.SetDate1904(mode == 1);
}

// Counts the substreams begun (the formats of the workbook come before the second one) and
// takes the BIFF version from the globals BOF.
void ReadGlobalsBof(ScanContext& context, RecordCursor& cursor, uint16_t type, uint16_t length) {
  uint16_t version = 0;
  const uint16_t substream = ReadBof(cursor, type, length, &version);
  if (substream == 0) return;
  ++context.bofsSeen;
  if (type != record::kBof) context.biff4OrOlder = true;
  if (context.globalsVersion != 0 || substream != kGlobalsSubstream) return;
  context.globalsVersion = version == 0x0600 ? 80 : 50;
}

// Tries the record under each layout the workbook may use, from the same body position.
template <typename Reader>
bool ReadUnderVersions(ScanContext& context, RecordCursor& cursor, Reader&& read) {
  const auto body = static_cast<int64_t>(cursor.File().GetPosition());
  for (int version : {80, 50}) {
    if (context.globalsVersion != 0 && (version >= 80) != (context.globalsVersion >= 80)) continue;
    cursor.File().Seek(body, CFile::begin);
    if (read(version)) return true;
  }
  return false;
}

void ReadNumberFormat(ScanContext& context, RecordCursor& cursor, uint16_t type, uint16_t length) {
  if (context.biff4OrOlder || type == record::kFormat2) {
    context.cellFormats.ReadFormat(cursor, type, length, 40);
    return;
  }
  ReadUnderVersions(context, cursor, [&](int version) {
    return context.cellFormats.ReadFormat(cursor, type, length, version);
  });
}

}  // namespace

void RunSharedStringPass(ScanContext& context, const std::string& path) {
  CFileEx file(CFileEx::kOmbrelWindowSize);
  if (!OpenForScan(file, path)) return;
  RecordCursor cursor(file, context.codePage);
  static const TypeTable known = MakeTable({record::kSst, record::kBof, record::kCodePage});
  RunScanLoop(context, file, known, kPassBands[0], [&](uint64_t, uint16_t type, uint16_t length) {
    if (type == record::kSst) {
      ReadSst(context, cursor, length);
    } else if (type == record::kCodePage) {
      ReadCodePage(context, cursor, length);
    } else if (ReadBof(cursor, type, length) == kWorksheetSubstream &&
               !context.output.SharedStrings().empty()) {
      return Handled::kEndPass;
    }
    return Handled::kNotConsumed;
  });
}

void RunSheetListPass(ScanContext& context, CFileEx& file) {
  RecordCursor cursor(file, context.codePage);
  static const TypeTable known =
      MakeTable({record::kBoundSheet, record::kSst, record::kBof, record::kBof3, record::kBof4,
                 record::kCodePage, record::kDateMode, record::kExternSheet, record::kSupbook,
                 record::kExternName, record::kName, record::kFormat2, record::kFormat, record::kXf,
                 record::kXf3, record::kXf4});
  RunScanLoop(context, file, known, kPassBands[1], [&](uint64_t, uint16_t type, uint16_t length) {
    switch (type) {
      case record::kBoundSheet: {
        const auto body = static_cast<int64_t>(file.GetPosition());
        for (int version : kBiffVersions) {
          file.Seek(body, CFile::begin);
          if (ReadBoundSheet(context, cursor, length, version)) break;
        }
        break;
      }
      case record::kSst:
        ReadSst(context, cursor, length);
        break;
      case record::kBof:
      case record::kBof3:
      case record::kBof4:
        ReadGlobalsBof(context, cursor, type, length);
        break;
      case record::kFormat2:
      case record::kFormat:
        if (context.bofsSeen <= 1) ReadNumberFormat(context, cursor, type, length);
        break;
      case record::kXf:
      case record::kXf3:
      case record::kXf4:
        if (context.bofsSeen <= 1) context.cellFormats.ReadXf(cursor, type, length);
        break;
      case record::kCodePage:
        ReadCodePage(context, cursor, length);
        break;
      case record::kDateMode:
        ReadDateMode(context, cursor, length);
        break;
      case record::kExternSheet:
        if (context.globalsVersion != 0 && context.globalsVersion < 80) {
          ReadExternSheet(cursor, length, 50, context.links);
        } else if (context.links.externSheets.empty()) {
          ReadExternSheet(cursor, length, 80, context.links);
        }
        break;
      case record::kSupbook:
        ReadSupbook(cursor, length, context.links);
        break;
      case record::kExternName:
        ReadExternName(cursor, length, context.links);
        break;
      case record::kName:
        ReadUnderVersions(context, cursor, [&](int version) {
          return ReadName(cursor, length, version, context.links);
        });
        break;
      default:
        break;
    }
    return Handled::kNotConsumed;
  });
}

uint16_t ReadBof(RecordCursor& cursor, uint16_t type, uint16_t length, uint16_t* version) {
  cursor.SetRemaining(length);
  uint16_t biffVersion = 0, substream = 0;
  if (type == record::kBof3 || type == record::kBof4) {
    if (length != 6 || !cursor.ReadU16(biffVersion) || !cursor.ReadU16(substream)) return 0;
    if (substream != 0x0010 && substream != 0x0020 && substream != 0x0040 && substream != 0x0100)
      return 0;
  } else if (type == record::kBof && (length == 8 || length == 16)) {
    if (!cursor.ReadU16(biffVersion) || !cursor.ReadU16(substream)) return 0;
    if (substream != 0x0005 && substream != 0x0006 && substream != 0x0010 && substream != 0x0020 &&
        substream != 0x0040 && substream != 0x0100)
      return 0;
    uint8_t buildAndYear[4];
    if (length == 8 && !cursor.ReadBytes(4, buildAndYear)) return 0;
  } else {
    return 0;
  }
  if (version != nullptr) *version = biffVersion;
  return substream;
}

bool ReadBoundSheet(ScanContext& context, RecordCursor& cursor, uint16_t length, int version) {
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
  if (!read || cursor.Remaining() != 0 || name.empty() || position == 0) return false;
  // Charts and macro sheets count in the sheet numbers formulas use, but only worksheets are
  // listed.
  if (sheetType != 0 && sheetType != 1 && sheetType != 2 && sheetType != 6) return false;
  context.links.sheetNames.push_back(name);
  if (sheetType == 0) context.output.Sheets().push_back({name, position});
  return true;
}

bool ReadSst(ScanContext& context, RecordCursor& cursor, uint16_t length) {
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
  if (!(cursor.Remaining() == 0 && strings.size() == unique) && strings.size() < 8) return false;
  std::vector<std::string>& list = context.output.SharedStrings();
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (list.size() < i + 1)
      list.push_back(std::move(strings[i]));
    else if (list[i].empty())
      list[i] = std::move(strings[i]);
  }
  return !strings.empty();
}

}  // namespace kendor
