// zip_package.h -- writes the parts of a package into a new ZIP file, one part after another.
#ifndef KENDOR_SPREADSHEET_ZIP_PACKAGE_H
#define KENDOR_SPREADSHEET_ZIP_PACKAGE_H

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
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

// A part's text deflated as it comes, on the caller's thread, into one raw deflate stream handed
// to a sink in order. The text is cut into chunks of kDeflateChunk bytes, each deflated as a
// stream of its own with the 32 KiB before it as the dictionary and flushed to a byte boundary,
// so that the chunks join into one stream; memory stays at one chunk however long the part.
// Throws SpreadsheetError when a chunk cannot be deflated.
class PartDeflater {
 public:
  static constexpr std::size_t kDeflateChunk = 256 * 1024;
  using Sink = std::function<void(std::string_view)>;

  explicit PartDeflater(Sink sink);
  ~PartDeflater();
  PartDeflater(const PartDeflater&) = delete;
  PartDeflater& operator=(const PartDeflater&) = delete;

  // Starts a part; the chunk's buffer is kept from the one before.
  void Begin();
  void Write(std::string_view text);
  // Deflates the rest and ends the stream: the sink has every byte when this returns.
  void End();
  uint64_t Size() const { return size_; }  // of the text
  unsigned long Crc() const { return crc_; }

 private:
  void DeflateChunk(bool last);

  Sink sink_;
  std::unique_ptr<ChunkDeflater> deflater_;  // made when first needed
  std::unique_ptr<ZipChunk> chunk_;
  uint64_t size_ = 0;
  unsigned long crc_ = 0;
};

// A part deflated apart from the package, on any thread, into an unnamed temporary file beside
// it, to be added to the package in its turn (ZipPackage::AddDeflatedPart): a sheet can be
// written while the package takes the one before. Nothing is left of the file once the object
// is gone, however it goes.
class DeflatedPart {
 public:
  // Throws SpreadsheetError when no temporary file can be made in folder.
  explicit DeflatedPart(const std::filesystem::path& folder);
  ~DeflatedPart();
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;

  void Write(std::string_view text) { deflater_.Write(text); }
  void End() { deflater_.End(); }

 private:
  friend class ZipPackage;
  void Store(std::string_view bytes);

  int fd_ = -1;
  uint64_t stored_ = 0;  // deflated bytes in the file
  PartDeflater deflater_;
};

// A ZIP file being written with deflated parts. Parts are streamed: a part's text is handed
// over through Write in pieces of any size, so no part needs to be held whole. Parts can also
// be deflated apart on other threads and added in their turn (DeflatedPart), which is how a
// package is written on several threads; the bytes are the same either way. Every call throws
// SpreadsheetError on failure; a package not finished is left incomplete for the caller to
// remove.
class ZipPackage {
 public:
  static constexpr std::size_t kDeflateChunk = PartDeflater::kDeflateChunk;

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
  // A part made apart (ended); the same bytes as the part written here would have been.
  void AddDeflatedPart(std::string_view name, const DeflatedPart& part, bool mayExceed4GiB);
  // A part to write apart, on any thread, for AddDeflatedPart.
  std::unique_ptr<DeflatedPart> NewDeflatedPart() const;
  // Writes the central directory (ZIP64 records where offsets or counts need them); a part
  // begun with ZIP64 size fields gets the same fields and version in its central entry.
  void Finish();

 private:
  void OpenEntry(std::string_view name, bool mayExceed4GiB);
  void CloseEntry(uint64_t size, unsigned long crc);
  void WriteRaw(std::string_view data);

  void* zip_ = nullptr;
  std::unique_ptr<PartDeflater> deflater_;  // of the parts written here
  std::filesystem::path file_;
  bool partOpen_ = false;
  bool anyZip64Part_ = false;
  std::string partName_;
};

// Collects a part's text and hands it to the package, or to a part made apart, in chunks of
// about kChunkSize bytes.
template <typename Sink>
class PartStream {
 public:
  static constexpr std::size_t kChunkSize = 256 * 1024;
  // Room past a chunk for the piece that fills it: a cell's markup, seldom more.
  static constexpr std::size_t kOverflowRoom = 16 * 1024;

  explicit PartStream(Sink& sink) : sink_(sink) { buffer_.reserve(kChunkSize + kOverflowRoom); }
  std::string& Buffer() { return buffer_; }
  // Passes the text on once a chunk is full; call after each small piece of text.
  void MaybeFlush() {
    if (buffer_.size() >= kChunkSize) Flush();
  }
  void Flush() {
    sink_.Write(buffer_);
    buffer_.clear();
  }

 private:
  Sink& sink_;
  std::string buffer_;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_ZIP_PACKAGE_H
