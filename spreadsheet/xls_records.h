// xls_records.h -- BIFF8 records: the record stream, strings, and records whose body goes on in
// CONTINUE records.
#ifndef KENDOR_SPREADSHEET_XLS_RECORDS_H
#define KENDOR_SPREADSHEET_XLS_RECORDS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xls_compound_file.h"

namespace kendor::spreadsheet::detail {

// Longest record body; what is longer goes on in CONTINUE records.
inline constexpr std::size_t kMaxRecordBody = 8224;
inline constexpr uint16_t kContinueRecord = 0x003C;

// Appends records to the workbook stream.
class RecordWriter {
 public:
  explicit RecordWriter(CompoundFileWriter& out) : out_(out) {}
  // A body longer than kMaxRecordBody goes on in CONTINUE records (for bodies without strings).
  void Write(uint16_t id, std::string_view body);
  uint64_t Position() const { return out_.Size(); }
  void Patch(uint64_t offset, std::string_view bytes) { out_.Patch(offset, bytes); }

 private:
  CompoundFileWriter& out_;
  std::string header_;
};

// A record whose strings may run on into CONTINUE records: a string is split only between
// characters, and the CONTINUE that carries the rest starts with the option byte again. Fixed
// fields and string headers are never split.
class ContinuedRecord {
 public:
  explicit ContinuedRecord(uint16_t id) : id_(id), bodies_(1) {}

  // Where the next bytes will start: the body's number (0 for the record, n for the n-th
  // CONTINUE) and the offset in that body.
  struct Place {
    std::size_t body;
    std::size_t offset;
  };
  Place Next() const { return {bodies_.size() - 1, bodies_.back().size()}; }

  void AddFixed(std::string_view bytes);
  // A string with its 16-bit length and option byte; gives where its length was put.
  Place AddString(std::u16string_view text);

  // The stream position of a place, once the record is written at `start`.
  uint64_t PositionOf(Place place, uint64_t start) const;
  void WriteTo(RecordWriter& writer) const;

 private:
  std::size_t Room() const { return kMaxRecordBody - bodies_.back().size(); }
  void StartContinue() { bodies_.emplace_back(); }

  uint16_t id_;
  std::vector<std::string> bodies_;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLS_RECORDS_H
