// xls_compound_file.h -- writes a compound file (version 3, 512-byte sectors) that holds one
// stream, "Workbook", as an .xls file does.
#ifndef KENDOR_SPREADSHEET_XLS_COMPOUND_FILE_H
#define KENDOR_SPREADSHEET_XLS_COMPOUND_FILE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

// The stream is appended piece by piece and written straight to the file: its sectors come
// first, one after the other, and the directory and allocation tables follow once its size is
// known, so a large workbook is never held whole in memory. A stream below the mini-stream
// cutoff (4096 bytes) is stored in the mini stream with its own mini allocation table, as the
// format requires of small streams; its bytes lie in the same place either way.
class CompoundFileWriter {
 public:
  // Creates or truncates the file; throws SpreadsheetError when it cannot.
  explicit CompoundFileWriter(const std::filesystem::path& file);
  ~CompoundFileWriter();
  CompoundFileWriter(const CompoundFileWriter&) = delete;
  CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

  void Append(std::string_view bytes);
  // Bytes of the stream so far.
  uint64_t Size() const { return size_; }
  // Overwrites bytes already appended, at a stream offset.
  void Patch(uint64_t offset, std::string_view bytes);
  // Writes the tables and the header and closes the file; throws SpreadsheetError on failure.
  void Finish();

 private:
  void FlushBuffer();
  void WriteAt(uint64_t fileOffset, std::string_view bytes);

  std::FILE* file_ = nullptr;
  std::string buffer_;  // appended bytes not yet written
  uint64_t size_ = 0;
  uint64_t flushed_ = 0;  // stream bytes already in the file
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLS_COMPOUND_FILE_H
