// scan_loop.h -- the loop every pass of the record scan runs: each byte offset of the stream
// tried as a record header, and the table of record types a pass reads.
//
// A pass names each record type it knows once, in one table of {type, reader, what an
// accepted record does to the scan, option that enables it}; the loop looks the reader up there,
// so the types a pass recognises and the readers it dispatches to cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "field_readers.h"
#include "file_ex.h"
#include "options.h"
#include "scan_context.h"

namespace kendor {

// Where each pass's share of the progress bar begins: sheet list and cells after the shared
// strings of a partial copy.
inline constexpr double kPassBands[] = {0.0, 100.0 / 3, 200.0 / 3};

// What the readers of one pass share: the scan's context and a cursor over the scanned file.
struct ScanPass {
  ScanContext& context;
  RecordCursor cursor;
  bool rawScan = false;  // the raw source file is scanned, whose positions mean nothing
};

// A record header found at `position`; the file stands at its first body byte.
struct RecordAt {
  uint64_t position = 0;
  uint16_t type = 0;
  uint16_t length = 0;
  // The scan's own copy of the header and the bytes after it, `held` of them counted from the
  // header (fewer than the record's when it ends past the scan's window); none when null.
  const uint8_t* bytes = nullptr;
  std::size_t held = 0;
};

// What the scan does once a reader accepted its record (the reader returned true). Records
// that are not accepted never change where the scan goes on: the next offset is tried.
enum class OnAccept {
  kRescanBody,      // the body's bytes are tried as headers too
  kSkipRecord,      // the scan goes on after the record's body
  kGoOnFromReader,  // the scan goes on where the reader left the file
  kEndPass,         // the pass ends
};

// One row of a pass's table. While its option is off the row's reader is not run and the record
// counts as not accepted.
struct RecordReader {
  uint16_t type = 0;
  bool (*read)(ScanPass& pass, const RecordAt& record) = nullptr;
  OnAccept onAccept = OnAccept::kRescanBody;
  bool (COptions::*enabledBy)() const = nullptr;
};

// A table entry's reader for a record reader that takes the scan context, the cursor and the
// body length (ReadBody), or also the record type (ReadTypedBody).
template <bool (*Read)(ScanContext&, RecordCursor&, uint16_t)>
bool ReadBody(ScanPass& pass, const RecordAt& record) {
  return Read(pass.context, pass.cursor, record.length);
}
template <bool (*Read)(ScanContext&, RecordCursor&, uint16_t, uint16_t)>
bool ReadTypedBody(ScanPass& pass, const RecordAt& record) {
  return Read(pass.context, pass.cursor, record.type, record.length);
}

// Whether no type has two rows, so that a table's lookup has one answer.
constexpr bool EachTypeOnce(std::span<const RecordReader> readers) {
  for (std::size_t i = 0; i < readers.size(); ++i)
    for (std::size_t j = i + 1; j < readers.size(); ++j)
      if (readers[i].type == readers[j].type) return false;
  return true;
}

// A pass's rows indexed by record type, for the lookup at every offset of the file.
class RecordTable {
 public:
  explicit RecordTable(std::span<const RecordReader> readers);
  const RecordReader* Find(uint16_t type) const {
    const uint8_t slot = slots_[type];
    return slot == 0 ? nullptr : &readers_[slot - 1];
  }
  // How many of the `count` offsets from `bytes` on, in a row, hold no type of the table; the
  // bytes must hold a whole header at each of them.
  std::size_t CountUnread(const uint8_t* bytes, std::size_t count) const {
    std::size_t offset = 0;
    while (offset < count && slots_[bytes[offset] | bytes[offset + 1] << 8] == 0) ++offset;
    return offset;
  }

 private:
  std::span<const RecordReader> readers_;
  std::array<uint8_t, 65536> slots_{};  // 1 + the row of each type; 0 for types not read
};

// The scanned file's bytes around the offset tried as a record header, read a large piece at a
// time. Reading the file elsewhere between calls does no harm: a read always seeks first.
class HeaderWindow {
 public:
  explicit HeaderWindow(CFileEx& file);
  // The four header bytes at `position`; nullptr when the file ends before them.
  const uint8_t* At(uint64_t position);
  // How many bytes from `position` (that At gave) the window holds.
  std::size_t HeldFrom(uint64_t position) const {
    return static_cast<std::size_t>(start_ + length_ - position);
  }
  static uint16_t TypeOf(const uint8_t* header) {
    return static_cast<uint16_t>(header[0] | header[1] << 8);
  }
  static uint16_t LengthOf(const uint8_t* header) {
    return static_cast<uint16_t>(header[2] | header[3] << 8);
  }

 private:
  CFileEx& file_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t start_ = 0;
  std::size_t length_ = 0;
};

enum class Handled { kNotConsumed, kConsumed, kEndPass };

// Runs the row's reader when its option is on, and tells the loop where the scan goes on.
Handled ReadRecord(ScanPass& pass, const RecordReader& reader, const RecordAt& record);

using RecordHandler = Handled (*)(ScanPass& pass, const RecordReader& reader,
                                  const RecordAt& record);

// The offsets a scan tries: from `begin` until it reaches or passes `end`.
struct ScanRange {
  uint64_t begin = 0;
  uint64_t end = UINT64_MAX;
};

// Where a scan ended: the first offset it did not try (at or past the range's end, or where
// the file or the pass ended), and whether the host asked it to stop.
struct ScanEnd {
  uint64_t position = 0;
  bool stopped = false;
};

// Tries every byte offset of the pass's file as a record header. `handle` is called, with the
// file at the first body byte, only for types the table holds; the scan goes on as it answers.
// Progress is reported within the pass's `band`, and the host is asked now and then whether to
// stop.
ScanEnd RunScanLoop(ScanPass& pass, const RecordTable& table, double band,
                    RecordHandler handle = ReadRecord, ScanRange range = {});

bool OpenForScan(CFileEx& file, const std::string& path);

}  // namespace kendor
