// record_scanner.cpp -- the byte-by-byte record scan of the workbook stream in three passes.
#include "record_scanner.h"

#include <algorithm>
#include <exception>

#include "cell_recovery.h"
#include "globals_pass.h"
#include "record_types.h"
#include "scan_loop.h"
#include "substream_jobs.h"
#include "xls_file.h"

namespace kendor {
namespace {

// Whether the record's body is all zero bytes; the file is left at the body's start. The scan's
// window mostly holds the whole record already.
bool IsZeroBody(CFileEx& file, const RecordAt& record) {
  const uint16_t length = record.length;
  if (record.bytes != nullptr && record.held >= 4u + length) {
    const uint8_t* body = record.bytes + 4;
    return length > 0 && std::all_of(body, body + length, [](uint8_t b) { return b == 0; });
  }
  uint8_t body[256];
  bool zero = length > 0;
  for (uint32_t done = 0; zero && done < length;) {
    const std::size_t piece = std::min<std::size_t>(sizeof body, length - done);
    const std::size_t got = file.Read(body, piece);
    zero = got == piece && std::all_of(body, body + got, [](uint8_t b) { return b == 0; });
    done += static_cast<uint32_t>(piece);
  }
  file.Seek(static_cast<int64_t>(record.position + 4), CFile::begin);
  return zero;
}

// A chart substream (a chart sheet, or a chart embedded in a worksheet's substream) holds
// NUMBER and LABEL records of its own that are no worksheet cells. It is walked record by record
// from its BOF to its EOF, and the scan goes on after it with the enclosing worksheet current.
// A BOF met on the way ends the walk before it: the chart's EOF was lost.
void SkipChartSubstream(CFileEx& file, uint64_t position, uint16_t length) {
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
}

// A worksheet BOF begins the next sheet. A chart BOF is accepted once its substream has been
// passed over whole, so that the scan goes on behind the chart.
bool ReadSubstreamStart(ScanPass& pass, const RecordAt& record) {
  const uint16_t substream = ReadBof(pass.cursor, record.type, record.length);
  if (substream == kChartSubstream) {
    SkipChartSubstream(pass.cursor.File(), record.position, record.length);
    return true;
  }
  if (substream == kWorksheetSubstream) {
    const uint32_t position = pass.rawScan ? 0 : static_cast<uint32_t>(record.position);
    pass.context.output.AddSheet(std::string(), position, true);
  }
  return false;
}

// Only BIFF4 workbooks have sheet bundles; in a later workbook these bytes are the end of
// another record.
bool ReadSheetBundle(ScanPass& pass, const RecordAt& record) {
  std::string name;
  if (pass.context.globalsVersion != 0 || !ReadBundleHeader(pass.cursor, record.length, name))
    return false;
  pass.context.output.AddSheet(name, 0, true);
  return true;
}

// A MERGEDCELLS record lists merged areas as four 16-bit numbers each; a row such as 253
// (0x00FD, LABELSST) followed by small numbers reads as a cell record. A record whose count
// matches its length is passed over whole, so its areas never become cells.
bool IsMergedCellsList(ScanPass& pass, const RecordAt& record) {
  uint16_t count = 0;
  pass.cursor.SetRemaining(record.length);
  return record.length >= 2 && pass.cursor.ReadU16(count) && record.length == 2u + 8u * count;
}

// An accepted cell record is consumed (kSkipRecord): its body starts with a row and a column,
// and a row such as 253 (0x00FD, LABELSST) followed by column 10 reads as another record's
// header. Rescanning accepted bodies would write such phantom cells and push the real ones onto
// another sheet.
constexpr RecordReader kCellReaders[] = {
    {record::kFormula, ReadTypedBody<ReadFormula>, OnAccept::kSkipRecord},
    {record::kFormula3, ReadTypedBody<ReadFormula>, OnAccept::kSkipRecord},
    {record::kFormula4, ReadTypedBody<ReadFormula>, OnAccept::kSkipRecord},
    {record::kBundleHeader, ReadSheetBundle, OnAccept::kRescanBody},
    {record::kOldSharedFormula, ReadBody<ReadSharedFormula>, OnAccept::kSkipRecord,
     &COptions::SharedFormula},
    {record::kSharedFormula, ReadBody<ReadSharedFormula>, OnAccept::kSkipRecord,
     &COptions::SharedFormula},
    {record::kMulRk, ReadBody<ReadMulRk>, OnAccept::kSkipRecord},
    {record::kMulBlank, ReadBody<ReadMulBlank>, OnAccept::kSkipRecord},
    {record::kRString, ReadBody<ReadRString>, OnAccept::kSkipRecord},
    {record::kLabelSst, ReadBody<ReadLabelSst>, OnAccept::kSkipRecord},
    {record::kBlank, ReadBody<ReadBlank>, OnAccept::kSkipRecord},
    {record::kNumber, ReadBody<ReadIeeeNumber>, OnAccept::kSkipRecord},
    {record::kLabel, ReadBody<ReadLabel>, OnAccept::kSkipRecord},
    {record::kBoolErr, ReadBody<ReadBoolErr>, OnAccept::kSkipRecord},
    {record::kArray, ReadBody<ReadArrayFormula>, OnAccept::kSkipRecord, &COptions::ArrayFormula},
    {record::kRk, ReadBody<ReadRk>, OnAccept::kSkipRecord},
    {record::kMergedCells, IsMergedCellsList, OnAccept::kSkipRecord},
    {record::kBof, ReadSubstreamStart, OnAccept::kGoOnFromReader},
    {record::kBof3, ReadSubstreamStart, OnAccept::kGoOnFromReader},
    {record::kBof4, ReadSubstreamStart, OnAccept::kGoOnFromReader},
};
static_assert(EachTypeOnce(kCellReaders));

}  // namespace

// Every record the cell pass knows first tells the output where it stands and whether its body
// is zeroed, whether or not its reader then runs.
Handled ReadCellRecord(ScanPass& pass, const RecordReader& reader, const RecordAt& record) {
  try {
    CExcelFile& output = pass.context.output;
    output.SetScanPosition(pass.rawScan ? 0 : record.position);
    output.SetZeroedRecord(IsZeroBody(pass.cursor.File(), record));
    return ReadRecord(pass, reader, record);
  } catch (const std::exception&) {
    // A record that throws is skipped like one that fails its checks.
    return Handled::kNotConsumed;
  }
}

const RecordTable& CellRecordTable() {
  static const RecordTable table(kCellReaders);
  return table;
}

namespace {

// The worksheet substreams are recovered in parallel where the pre-pass finds them and the
// machine has the threads; the rest of the stream, or all of it, in one pass as ever.
void RunCellPass(ScanContext& context, CFileEx& file, const std::string& path, bool rawScan) {
  ScanPass pass{context, RecordCursor(file, context.codePage), rawScan};
  const RecordTable& table = CellRecordTable();
  uint64_t resumeAt = 0;
  const std::vector<uint64_t> starts = SubstreamsWorthThreads(file, context.codePage);
  if (!starts.empty()) {
    const ScanEnd globals = RunScanLoop(pass, table, kPassBands[2], ReadCellRecord,
                                        {0, starts.front()});
    if (globals.stopped) return;
    resumeAt = globals.position;
    if (resumeAt == starts.front() && RecoverSubstreamsInParallel(pass, path, starts)) return;
  }
  RunScanLoop(pass, table, kPassBands[2], ReadCellRecord, {resumeAt});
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
  CFileEx file(CXLSFile5::kReadWindowSize);
  if (OpenForScan(file, scanList[0])) {
    RunSheetListPass(context, file);
    std::stable_sort(context.output.Sheets().begin(), context.output.Sheets().end(),
                     [](const CSheet& a, const CSheet& b) { return a.position < b.position; });
    context.output.SetNextSheetIndex(0);
    file.Seek(0, CFile::begin);
    RunCellPass(context, file, scanList[0], scanList.size() == 2);
    AddExternalLinks(context);
    AddDefinedNames(context);
    file.Abort();
  }
  context.communicator.SendProgress(100);
}

}  // namespace kendor
