// zip_package.h -- writes the parts of a package into a new ZIP file, one part after another.
#ifndef KENDOR_SPREADSHEET_ZIP_PACKAGE_H
#define KENDOR_SPREADSHEET_ZIP_PACKAGE_H

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kendor::spreadsheet::detail {

// The time a saved workbook records (part dates, creation and change times): the seconds in
// SOURCE_DATE_EPOCH when that holds a number, so that outputs can be compared byte for byte
// across runs, else now.
std::time_t SaveTime();

struct ZipChunk;
class ChunkDeflater;
class ChunkDeflatePool;

// A ZIP file being written with deflated parts. Parts are streamed: a part's text is handed
// over through Write in pieces of any size, so no part needs to be held whole. The text is cut
// into chunks of kDeflateChunk bytes, each deflated on its own with the 32 KiB before it as the
// dictionary and flushed to a byte boundary, so that the chunks join into one deflate stream;
// where more than one thread may be used (WorkerThreadCount), chunks are deflated on threads of
// the package's own while the caller makes the next ones. The chunks do not depend on the
// threads, so neither do the bytes. Every call throws SpreadsheetError on failure (a failed
// chunk at the latest when its part ends); a package not finished is left incomplete for the
// caller to remove.
class ZipPackage {
 public:
  // Large enough that the dictionary and the flush marker of each chunk cost little, small
  // enough that a sheet gives both cores work and the chunks in flight take little memory.
  static constexpr std::size_t kDeflateChunk = 256 * 1024;

  // Creates (or truncates) file.
  explicit ZipPackage(const std::filesystem::path& file);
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
  // Hands the filled chunk over to be deflated and starts the next with its dictionary.
  void SubmitChunk(bool last);
  // Writes the oldest chunk handed to the pool once it is deflated (waiting for it with wait);
  // false when there is none, or without wait when it is not deflated yet.
  bool WriteOldest(bool wait);
  void WriteChunk(ZipChunk& chunk);
  void WriteRaw(std::string_view data);
  std::unique_ptr<ZipChunk> NewChunk();

  void* zip_ = nullptr;
  std::unique_ptr<ChunkDeflatePool> pool_;  // null when the package deflates on the caller's thread
  std::unique_ptr<ChunkDeflater> deflater_;  // the caller's, made when first needed
  std::vector<std::unique_ptr<ZipChunk>> spare_;  // written chunks, their buffers kept for reuse
  std::unique_ptr<ZipChunk> filling_;             // of the open part
  std::filesystem::path file_;
  bool partOpen_ = false;
  bool anyZip64Part_ = false;
  std::string partName_;
  uint64_t partSize_ = 0;  // bytes of the open part written so far
  unsigned long partCrc_ = 0;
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
