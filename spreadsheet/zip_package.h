// zip_package.h -- writes the parts of a package into a new ZIP file, one part after another.
#ifndef KENDOR_SPREADSHEET_ZIP_PACKAGE_H
#define KENDOR_SPREADSHEET_ZIP_PACKAGE_H

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

// The time a saved workbook records (part dates, creation and change times): the seconds in
// SOURCE_DATE_EPOCH when that holds a number, so that outputs can be compared byte for byte
// across runs, else now.
std::time_t SaveTime();

// A ZIP file being written with deflated parts. Parts are streamed: a part's text is handed
// over in chunks through Write, so no part needs to be held whole. Where more than one thread
// may be used (WorkerThreadCount), the chunks are deflated and written on a thread of the
// package's own while the caller makes the next ones; the bytes are the same either way. Every
// call throws SpreadsheetError on failure (a failed write of a chunk at the latest when the part
// ends); a package not finished is left incomplete for the caller to remove.
class ZipPackage {
 public:
  // The deflate level: the fastest, since saving time matters more than a few per cent of size.
  static constexpr int kCompressionLevel = 1;

  // Creates (or truncates) file.
  explicit ZipPackage(const std::filesystem::path& file, int compressionLevel = kCompressionLevel);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // Starts a part. mayExceed4GiB asks for ZIP64 size fields in its local header, which a part
  // of 4 GiB or more needs and which cannot be added once its data is written.
  void BeginPart(std::string_view name, bool mayExceed4GiB);
  void Write(std::string_view data);
  void EndPart();
  // A whole part at once.
  void AddPart(std::string_view name, std::string_view content);
  // Writes the central directory (ZIP64 records where offsets or counts need them); a part
  // begun with ZIP64 size fields gets the same fields and version in its central entry.
  void Finish();

 private:
  class ChunkWriter;

  // Writes data into the open part on the calling thread.
  void WriteNow(std::string_view data);
  // Waits until the chunk writer has written every chunk; throws its failure.
  void Drain();

  void* zip_ = nullptr;
  std::unique_ptr<ChunkWriter> chunkWriter_;  // null when the package writes on one thread
  std::filesystem::path file_;
  int compressionLevel_;
  bool partOpen_ = false;
  bool anyZip64Part_ = false;
  std::string partName_;
};

// Collects a part's text and hands it to the package in chunks of about kChunkSize bytes.
class PartStream {
 public:
  static constexpr std::size_t kChunkSize = 256 * 1024;

  explicit PartStream(ZipPackage& package) : package_(package) { buffer_.reserve(kChunkSize * 2); }
  std::string& Buffer() { return buffer_; }
  // Passes the text on once a chunk is full; call after each small piece of text.
  void MaybeFlush() {
    if (buffer_.size() >= kChunkSize) Flush();
  }
  void Flush() {
    package_.Write(buffer_);
    buffer_.clear();
  }

 private:
  ZipPackage& package_;
  std::string buffer_;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_ZIP_PACKAGE_H
