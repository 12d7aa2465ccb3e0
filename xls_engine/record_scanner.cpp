// record_scanner.cpp -- the byte-by-byte record scan of the workbook stream in three passes.
#include "record_scanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>

#include "cell_recovery.h"
#include "xls_file.h"

namespace kendor {
namespace {

// Bytes of the scanned file held at once for the header test at each offset.
constexpr std::size_t kScanBufferSize = 256 * 1024;
// The host is asked whether to stop once every this many offsets (and at the first).
constexpr uint64_t kStopQueryInterval = 1 << 16;
// Progress is worked out once every this many offsets.
constexpr uint64_t kProgressInterval = 1 << 12;

constexpr double kPassBands[] = {0.0, 100.0 / 3, 200.0 / 3};

using TypeTable = std::array<bool, 65536>;

TypeTable MakeTable(std::initializer_list<uint16_t> types) {
  TypeTable table{};
  for (uint16_t type : types) table[type] = true;
  return table;
}

// Tries every byte offset of `file` as a record header. `handle(p, type, length)` is called, with
// the file at the first body byte, only for types in `known`; it returns whether it consumed the
// record (the scan then goes on where it left the file) or asks to end the pass (kEndPass).
enum class Handled { kNotConsumed, kConsumed, kEndPass };

template <typename Handler>
void RunScanLoop(const ScanContext& context, CFileEx& file, const TypeTable& known, double band,
                 Handler&& handle) {
  const uint64_t fileLength = file.GetLength();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kScanBufferSize]);
  uint64_t bufferStart = 0;
  std::size_t bufferLength = 0;
  uint64_t position = 0;
  int lastPercent = -1;
  auto report = [&](uint64_t q) {
    if (fileLength == 0) return;
    const int percent = static_cast<int>(
        std::trunc(static_cast<double>(q) * 100 / static_cast<double>(fileLength) / 3 + band));
    if (percent != lastPercent) {
      lastPercent = percent;
      context.communicator.SendProgress(static_cast<uint8_t>(std::clamp(percent, 0, 100)));
    }
  };
  for (uint64_t visited = 0;; ++visited) {
    if (visited % kStopQueryInterval == 0 && context.communicator.QueryStop()) break;
    if (position < bufferStart || position + 4 > bufferStart + bufferLength) {
      file.Seek(static_cast<int64_t>(position), CFile::begin);
      bufferStart = position;
      bufferLength = file.Read(buffer.get(), kScanBufferSize);
      if (bufferLength < 4) break;
    }
    const uint8_t* header = &buffer[position - bufferStart];
    const auto type = static_cast<uint16_t>(header[0] | header[1] << 8);
    uint64_t next = position + 1;
    if (known[type]) {
      const auto length = static_cast<uint16_t>(header[2] | header[3] << 8);
      file.Seek(static_cast<int64_t>(position + 4), CFile::begin);
      const Handled handled = handle(position, type, length);
      if (handled == Handled::kEndPass) {
        report(next);
        break;
      }
      if (handled == Handled::kConsumed) next = std::max(file.GetPosition(), position + 1);
    }
    position = next;
    if (visited % kProgressInterval == 0) report(position);
  }
  report(std::min(position, fileLength));
}

bool OpenForScan(CFileEx& file, const std::string& path) {
  return file.Open(path, CFile::modeRead | CFile::shareDenyWrite);
}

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

void RunSharedStringPass(ScanContext& context, const std::string& path) {
  CFileEx file(CXLSFile5::kReadWindowSize);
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

// Whether the record's body is all zero bytes; the file is left at the body's start.
bool IsZeroBody(CFileEx& file, uint64_t position, uint16_t length) {
  uint8_t body[256];
  bool zero = length > 0;
  for (uint32_t done = 0; zero && done < length;) {
    const std::size_t piece = std::min<std::size_t>(sizeof body, length - done);
    const std::size_t got = file.Read(body, piece);
    zero = got == piece && std::all_of(body, body + got, [](uint8_t b) { return b == 0; });
    done += static_cast<uint32_t>(piece);
  }
  file.Seek(static_cast<int64_t>(position + 4), CFile::begin);
  return zero;
}

// An accepted cell record is consumed: its body starts with a row and a column, and a row such
// as 253 (0x00FD, LABELSST) followed by column 10 reads as another record's header. Rescanning
// accepted bodies would write such phantom cells and push the real ones onto another sheet.
Handled Consume(bool accepted, RecordCursor& cursor, uint64_t position, uint16_t length) {
  if (!accepted) return Handled::kNotConsumed;
  cursor.File().Seek(static_cast<int64_t>(position + 4 + length), CFile::begin);
  return Handled::kConsumed;
}

// A chart substream (a chart sheet, or a chart embedded in a worksheet's substream) holds
// NUMBER and LABEL records of its own that are no worksheet cells. It is walked record by record
// from its BOF to its EOF, and the scan goes on after it with the enclosing worksheet current.
// A BOF met on the way ends the walk before it: the chart's EOF was lost.
Handled SkipChartSubstream(CFileEx& file, uint64_t position, uint16_t length) {
  uint64_t next = position + 4 + length;
  for (;;) {
    file.Seek(static_cast<int64_t>(next), CFile::begin);
    uint8_t header[4];
    if (file.Read(header, 4) != 4) break;
    const auto type = static_cast<uint16_t>(header[0] | header[1] << 8);
    const auto bodyLength = static_cast<uint16_t>(header[2] | header[3] << 8);
    if (type == record::kBof || type == record::kBof3 || type == record::kBof4) break;
    next += 4 + bodyLength;
    if (type == record::kEof && bodyLength == 0) break;
  }
  file.Seek(static_cast<int64_t>(std::min<uint64_t>(next, file.GetLength())), CFile::begin);
  return Handled::kConsumed;
}

// A MERGEDCELLS record lists merged areas as four 16-bit numbers each; a row such as 253
// (0x00FD, LABELSST) followed by small numbers reads as a cell record. A record whose count
// matches its length is passed over whole, so its areas never become cells.
bool IsMergedCellsList(RecordCursor& cursor, uint16_t length) {
  uint16_t count = 0;
  cursor.SetRemaining(length);
  return length >= 2 && cursor.ReadU16(count) && length == 2u + 8u * count;
}

Handled DispatchCell(ScanContext& context, RecordCursor& cursor, uint64_t position, uint16_t type,
                     uint16_t length, bool rawScan) {
  const COptions& options = context.options;
  context.output.SetScanPosition(rawScan ? 0 : position);
  context.output.SetZeroedRecord(IsZeroBody(cursor.File(), position, length));
  switch (type) {
    case record::kFormula:
    case record::kFormula3:
    case record::kFormula4:
      return Consume(ReadFormula(context, cursor, type, length), cursor, position, length);
    case record::kBundleHeader: {
      // Only BIFF4 workbooks have sheet bundles; in a later workbook these bytes are the end
      // of another record.
      std::string name;
      if (context.globalsVersion == 0 && ReadBundleHeader(cursor, length, name))
        context.output.AddSheet(name, 0, true);
      break;
    }
    case record::kOldSharedFormula:
    case record::kSharedFormula:
      if (options.SharedFormula())
        return Consume(ReadSharedFormula(context, cursor, length), cursor, position, length);
      break;
    case record::kMulRk:
      return Consume(ReadMulRk(context, cursor, length), cursor, position, length);
    case record::kMulBlank:
      return Consume(ReadMulBlank(context, cursor, length), cursor, position, length);
    case record::kRString:
      return Consume(ReadRString(context, cursor, length), cursor, position, length);
    case record::kLabelSst:
      return Consume(ReadLabelSst(context, cursor, length), cursor, position, length);
    case record::kBlank:
      return Consume(ReadBlank(context, cursor, length), cursor, position, length);
    case record::kNumber:
      return Consume(ReadIeeeNumber(context, cursor, length), cursor, position, length);
    case record::kLabel:
      return Consume(ReadLabel(context, cursor, length), cursor, position, length);
    case record::kBoolErr:
      return Consume(ReadBoolErr(context, cursor, length), cursor, position, length);
    case record::kArray:
      if (options.ArrayFormula())
        return Consume(ReadArrayFormula(context, cursor, length), cursor, position, length);
      break;
    case record::kRk:
      return Consume(ReadRk(context, cursor, length), cursor, position, length);
    case record::kMergedCells:
      return Consume(IsMergedCellsList(cursor, length), cursor, position, length);
    case record::kBof3:
    case record::kBof4:
    case record::kBof: {
      const uint16_t substream = ReadBof(cursor, type, length);
      if (substream == kChartSubstream) return SkipChartSubstream(cursor.File(), position, length);
      if (substream == kWorksheetSubstream)
        context.output.AddSheet(std::string(), rawScan ? 0 : static_cast<uint32_t>(position), true);
      break;
    }
    default:
      break;
  }
  return Handled::kNotConsumed;
}

void RunCellPass(ScanContext& context, CFileEx& file, bool rawScan) {
  RecordCursor cursor(file, context.codePage);
  static const TypeTable known =
      MakeTable({record::kFormula,  record::kBundleHeader, record::kOldSharedFormula,
                 record::kMulRk,    record::kMulBlank,     record::kRString,
                 record::kLabelSst, record::kBlank,        record::kNumber,
                 record::kLabel,    record::kBoolErr,      record::kFormula3,
                 record::kBof3,     record::kArray,        record::kRk,
                 record::kFormula4, record::kBof4,         record::kSharedFormula,
                 record::kBof,      record::kMergedCells});
  RunScanLoop(context, file, known, kPassBands[2],
              [&](uint64_t position, uint16_t type, uint16_t length) {
                try {
                  return DispatchCell(context, cursor, position, type, length, rawScan);
                } catch (const std::exception&) {
                  // A record that throws is skipped like one that fails its checks.
                  return Handled::kNotConsumed;
                }
              });
}

// The other workbooks formulas refer to, before the names that may refer to them too.
void AddExternalLinks(ScanContext& context) {
  const WorkbookLinks& links = context.links;
  for (std::size_t i = 0; i < links.supbooks.size(); ++i) {
    const uint16_t number = ExternalBookNumber(links, i);
    if (number != 0)
      context.output.AddExternalLink(number, links.supbooks[i].path, links.supbooks[i].sheetNames);
  }
}

// Names refer to sheets by name, so they are added once the cell pass has made every sheet.
void AddDefinedNames(ScanContext& context) {
  const WorkbookLinks& links = context.links;
  for (const DefinedName& name : links.names) {
    if (name.text.empty()) continue;
    std::optional<std::string> scope;
    if (name.sheet != 0) {
      // A sheet number beyond the sheet list gives a name no output sheet has.
      scope = context.formulaContext.SheetAt(static_cast<uint16_t>(name.sheet - 1)).value_or("");
    }
    context.output.AddDefinedName(name.text, DefinedNameFormula(name, context.formulaContext),
                                  scope, name.hidden);
  }
}

}  // namespace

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

bool ReadBundleHeader(RecordCursor& cursor, uint16_t length, std::string& name) {
  if (length <= 5) return false;
  cursor.SetRemaining(length);
  return cursor.SkipBytes(4) && cursor.ReadByteString(1, name) && cursor.Remaining() == 0;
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

void ScanWorkbook(ScanContext& context, const std::vector<std::string>& scanList) {
  context.output.SharedStrings().clear();
  context.output.Sheets().clear();
  if (scanList.empty()) return;
  if (scanList.size() == 2) RunSharedStringPass(context, scanList[1]);
  CFileEx file(CXLSFile5::kReadWindowSize);
  if (OpenForScan(file, scanList[0])) {
    RunSheetListPass(context, file);
    std::stable_sort(context.output.Sheets().begin(), context.output.Sheets().end(),
                     [](const CSheet& a, const CSheet& b) { return a.position < b.position; });
    context.output.SetNextSheetIndex(0);
    file.Seek(0, CFile::begin);
    RunCellPass(context, file, scanList.size() == 2);
    AddExternalLinks(context);
    AddDefinedNames(context);
    file.Abort();
  }
  context.communicator.SendProgress(100);
}

}  // namespace kendor
