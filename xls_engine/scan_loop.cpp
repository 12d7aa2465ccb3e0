// scan_loop.cpp -- the loop every pass of the record scan runs, and the lookup of its table.
#include "scan_loop.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kendor {
namespace {

// Bytes of the scanned file held at once for the header test at each offset.
constexpr std::size_t kWindowSize = 256 * 1024;
// The host is asked whether to stop once every this many offsets (and at the first).
constexpr uint64_t kStopQueryInterval = 1 << 16;
// Progress is worked out once every this many offsets.
constexpr uint64_t kProgressInterval = 1 << 12;

}  // namespace

RecordTable::RecordTable(std::span<const RecordReader> readers) : readers_(readers) {
  for (std::size_t row = 0; row < readers.size(); ++row)
    slots_[readers[row].type] = static_cast<uint8_t>(row + 1);
}

HeaderWindow::HeaderWindow(CFileEx& file) : file_(file), bytes_(new uint8_t[kWindowSize]) {}

const uint8_t* HeaderWindow::At(uint64_t position) {
  if (position < start_ || position + 4 > start_ + length_) {
    file_.Seek(static_cast<int64_t>(position), CFile::begin);
    start_ = position;
    length_ = file_.Read(bytes_.get(), kWindowSize);
    if (length_ < 4) return nullptr;
  }
  return &bytes_[position - start_];
}

Handled ReadRecord(ScanPass& pass, const RecordReader& reader, const RecordAt& record) {
  if (reader.enabledBy != nullptr && !(pass.context.options.*reader.enabledBy)())
    return Handled::kNotConsumed;
  if (!reader.read(pass, record)) return Handled::kNotConsumed;
  switch (reader.onAccept) {
    case OnAccept::kRescanBody:
      return Handled::kNotConsumed;
    case OnAccept::kSkipRecord:
      pass.cursor.File().Seek(static_cast<int64_t>(record.position + 4 + record.length),
                              CFile::begin);
      return Handled::kConsumed;
    case OnAccept::kGoOnFromReader:
      return Handled::kConsumed;
    case OnAccept::kEndPass:
      return Handled::kEndPass;
  }
  return Handled::kNotConsumed;
}

ScanEnd RunScanLoop(ScanPass& pass, const RecordTable& table, double band, RecordHandler handle,
                    ScanRange range) {
  const ScanContext& context = pass.context;
  CFileEx& file = pass.cursor.File();
  const uint64_t fileLength = file.GetLength();
  HeaderWindow window(file);
  uint64_t position = range.begin;
  bool stopped = false;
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
  uint64_t visited = 0;
  uint64_t nextStopQuery = 0;
  uint64_t nextProgress = kProgressInterval;
  const auto visit = [&](uint64_t offsets) {
    visited += offsets;
    if (visited < nextProgress) return;
    nextProgress = visited + kProgressInterval;
    report(position);
  };
  while (position < range.end) {
    if (visited >= nextStopQuery) {
      nextStopQuery = visited + kStopQueryInterval;
      if (context.communicator.QueryStop()) {
        stopped = true;
        break;
      }
    }
    const uint8_t* header = window.At(position);
    if (header == nullptr) break;
    // Most offsets hold no type the pass reads: they are passed over in one go, as far as the
    // window holds whole headers, the range goes and the next stop query allows.
    const uint64_t passable = std::min({uint64_t{window.HeldFrom(position) - 3},
                                        range.end - position, nextStopQuery - visited});
    if (const std::size_t unread = table.CountUnread(header, passable); unread != 0) {
      position += unread;
      visit(unread);
      continue;
    }
    const uint16_t type = HeaderWindow::TypeOf(header);
    const uint16_t length = HeaderWindow::LengthOf(header);
    uint64_t next = position + 1;
    file.Seek(static_cast<int64_t>(position + 4), CFile::begin);
    const Handled handled = handle(pass, *table.Find(type),
                                   {position, type, length, header, window.HeldFrom(position)});
    if (handled == Handled::kEndPass) {
      report(next);
      break;
    }
    if (handled == Handled::kConsumed) next = std::max(file.GetPosition(), position + 1);
    position = next;
    visit(1);
  }
  report(std::min(position, fileLength));
  return {position, stopped};
}

bool OpenForScan(CFileEx& file, const std::string& path) {
  return file.Open(path, CFile::modeRead | CFile::shareDenyWrite);
}

}  // namespace kendor
