// substream_jobs.cpp -- the pre-pass over the worksheet BOFs, and the substreams' jobs.
#include "substream_jobs.h"

#include <memory>

#include "globals_pass.h"
#include "ordered_jobs.h"
#include "kendor/worker_threads.h"
#include "record_scanner.h"
#include "record_types.h"
#include "recorded_messages.h"
#include "xls_file.h"

namespace kendor {
namespace {

bool IsBofType(uint16_t type) {
  return type == record::kBof || type == record::kBof3 || type == record::kBof4;
}

bool IsWorksheetBof(CFileEx& file, const CodePageDecoder& codePage, uint64_t position,
                    uint16_t type, uint16_t length) {
  file.Seek(static_cast<int64_t>(position + 4), CFile::begin);
  RecordCursor cursor(file, codePage);
  return ReadBof(cursor, type, length) == kWorksheetSubstream;
}

std::vector<uint64_t> WorksheetBofs(CFileEx& file, const CodePageDecoder& codePage) {
  std::vector<uint64_t> starts;
  HeaderWindow window(file);
  for (uint64_t position = 0;;) {
    const uint8_t* header = window.At(position);
    if (header == nullptr) break;
    const uint16_t type = HeaderWindow::TypeOf(header);
    const uint16_t length = HeaderWindow::LengthOf(header);
    if (IsBofType(type) && IsWorksheetBof(file, codePage, position, type, length))
      starts.push_back(position);
    position += 4u + length;
  }
  return starts;
}

// The globals the cell pass's readers only read, copied for a substream's own context (the
// code page's converter and the cell formats' lookup cache are not to be shared by threads).
void CopyGlobals(const ScanContext& from, ScanContext& to) {
  if (to.codePage.CodePage() != from.codePage.CodePage())
    to.codePage.SetCodePage(from.codePage.CodePage());
  to.links = from.links;
  to.cellFormats = from.cellFormats;
  to.bofsSeen = from.bofsSeen;
  to.biff4OrOlder = from.biff4OrOlder;
  to.codePageSeen = from.codePageSeen;
  to.dateModeSeen = from.dateModeSeen;
  to.globalsVersion = from.globalsVersion;
}

// One worksheet substream: the sheet its BOF began, what was said while it was begun and while
// it was recovered, and the output that filled it.
struct Substream {
  uint64_t begin = 0;
  uint64_t end = UINT64_MAX;  // the next substream's BOF
  std::unique_ptr<RecordedMessages> begun;
  std::unique_ptr<RecordedMessages> recovered;
  std::unique_ptr<CExcelFile> output;
};

// Begins the substream's sheet as the single pass would at its BOF, saying what it says into
// the substream's record. False when the BOF began no sheet the substream can be filled in.
bool BeginSheet(ScanPass& pass, Substream& substream) {
  CExcelFile& output = pass.context.output;
  const CCommunicator& host = pass.context.communicator;
  substream.begun = std::make_unique<RecordedMessages>(host);
  CFileEx& file = pass.cursor.File();
  file.Seek(static_cast<int64_t>(substream.begin), CFile::begin);
  uint8_t header[4];
  if (file.Read(header, 4) != 4) return false;
  const RecordAt bof{substream.begin, static_cast<uint16_t>(header[0] | header[1] << 8),
                     static_cast<uint16_t>(header[2] | header[3] << 8)};
  const RecordReader* reader = CellRecordTable().Find(bof.type);
  if (reader == nullptr) return false;
  const uint32_t serial = output.SheetSerial();
  output.UseCommunicator(substream.begun->Communicator());
  const Handled handled = ReadCellRecord(pass, *reader, bof);
  output.UseCommunicator(host);
  if (handled != Handled::kNotConsumed || output.SheetSerial() != serial + 1 ||
      !output.HasCurrentSheet())
    return false;
  substream.recovered = std::make_unique<RecordedMessages>(host);
  substream.output = std::make_unique<CExcelFile>(output, *substream.recovered);
  return true;
}

// Scans one substream on the calling thread, into its own sheet and record.
void RecoverSubstream(const ScanPass& parent, const std::string& path, Substream& substream,
                      bool last, const CCommunicator& channel) {
  substream.recovered->PassOnTo(channel);
  CFileEx file(CXLSFile5::kReadWindowSize);
  if (!OpenForScan(file, path)) throw SubstreamDiverged{};
  ScanContext context(*substream.output, parent.context.options,
                      substream.recovered->Communicator());
  CopyGlobals(parent.context, context);
  ScanPass pass{context, RecordCursor(file, context.codePage), parent.rawScan};
  // The BOF itself is not consumed: the single pass goes on at its second byte.
  const ScanEnd end = RunScanLoop(pass, CellRecordTable(), kPassBands[2], ReadCellRecord,
                                  {substream.begin + 1, substream.end});
  if (!end.stopped && !last && end.position != substream.end) throw SubstreamDiverged{};
  if (!last) substream.output->EndSubstream();
}

}  // namespace

std::vector<uint64_t> SubstreamsWorthThreads(CFileEx& file, const CodePageDecoder& codePage) {
  if (WorkerThreadCount() <= 1) return {};
  std::vector<uint64_t> starts = WorksheetBofs(file, codePage);
  file.Seek(0, CFile::begin);
  if (starts.size() < 2) starts.clear();
  return starts;
}

bool RecoverSubstreamsInParallel(ScanPass& pass, const std::string& path,
                                 const std::vector<uint64_t>& starts) {
  CExcelFile& output = pass.context.output;
  if (output.SheetSerial() != 0) return false;
  const std::size_t nextSheet = output.NextSheetIndex();
  std::vector<Substream> substreams(starts.size());
  bool begun = true;
  for (std::size_t i = 0; i < starts.size() && begun; ++i) {
    substreams[i].begin = starts[i];
    if (i + 1 < starts.size()) substreams[i].end = starts[i + 1];
    begun = BeginSheet(pass, substreams[i]);
  }
  bool recovered = begun;
  if (begun) {
    try {
      RunJobsInOrder(pass.context.communicator, substreams.size(),
                     [&](std::size_t index, const CCommunicator& channel) {
                       RecoverSubstream(pass, path, substreams[index],
                                        index + 1 == substreams.size(), channel);
                     });
    } catch (...) {
      // A substream that diverged, or any other failure: the single pass decides.
      recovered = false;
    }
  }
  if (!recovered) {
    substreams.clear();
    output.DropWorkbook();
    output.SetNextSheetIndex(nextSheet);
    return false;
  }
  for (const Substream& substream : substreams) {
    output.PassOn(*substream.begun);
    output.PassOn(*substream.recovered);
    output.AddCellsOf(*substream.output);
  }
  output.TakeOverFrom(*substreams.back().output);
  return true;
}

}  // namespace kendor
