// record_scanner.cpp -- the byte-by-byte record scan of the workbook stream in three passes.
#include "record_scanner.h"

#include <algorithm>
#include <exception>

#include "cell_recovery.h"
#include "globals_pass.h"
#include "record_types.h"
#include "scan_loop.h"

namespace kendor {
namespace {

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

bool ReadBundleHeader(RecordCursor& cursor, uint16_t length, std::string& name) {
  if (length <= 5) return false;
  cursor.SetRemaining(length);
  return cursor.SkipBytes(4) && cursor.ReadByteString(1, name) && cursor.Remaining() == 0;
}

void ScanWorkbook(ScanContext& context, const std::vector<std::string>& scanList) {
  context.output.SharedStrings().clear();
  context.output.Sheets().clear();
  if (scanList.empty()) return;
  if (scanList.size() == 2) RunSharedStringPass(context, scanList[1]);
  CFileEx file(CFileEx::kOmbrelWindowSize);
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
