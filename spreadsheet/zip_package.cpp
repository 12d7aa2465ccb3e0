// zip_package.cpp -- the package's ZIP container, written through minizip.
#include "zip_package.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "kendor/worker_threads.h"
#include "zip64_fields.h"

namespace kendor::spreadsheet::detail {
namespace {

// zipWriteInFileInZip takes an unsigned length; hand over larger data in slices.
constexpr std::size_t kMaxSlice = 1u << 30;
// The reach of a deflate back-reference: what a chunk's dictionary holds.
constexpr std::size_t kDictionarySize = 32 * 1024;
constexpr int kRawDeflateWindowBits = -MAX_WBITS;
constexpr int kDeflateMemoryLevel = 8;  // zlib's default, as minizip uses
// Room in a chunk's output beyond the deflated data, for the flush marker or the stream's end.
constexpr std::size_t kOutputSlack = 64;
// Chunks waiting or being deflated per thread: enough that no thread waits for the caller.
constexpr std::size_t kChunksInFlightPerThread = 2;

zip_fileinfo FileInfoNow() {
  zip_fileinfo info = {};
  const std::time_t now = SaveTime();
  std::tm local = {};
  if (localtime_r(&now, &local) != nullptr) {
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  }
  return info;
}

}  // namespace

std::time_t SaveTime() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    const std::string_view text(epoch);
    long long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc() && end == text.data() + text.size() && seconds >= 0)
      return static_cast<std::time_t>(seconds);
  }
  return std::time(nullptr);
}

// A piece of a part's text, kept after the dictionary that precedes it, and its deflated form.
struct ZipChunk {
  std::string input;           // dictionary, then the chunk's own text
  std::size_t dictionary = 0;  // bytes of input that are dictionary
  bool last = false;           // the part's last chunk: its deflate stream ends here
  std::string output;
  unsigned long crc = 0;  // of the chunk's own text
  std::exception_ptr failure;
  bool deflated = false;  // guarded by the pool's mutex

  std::string_view Text() const { return std::string_view(input).substr(dictionary); }
};

namespace {

void ThrowDeflateFailure() {
  throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                         "cannot compress the part (is memory short?).");
}

class RawDeflateStream {
 public:
  explicit RawDeflateStream(int level) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, kRawDeflateWindowBits, kDeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      ThrowDeflateFailure();
    }
  }
  ~RawDeflateStream() { deflateEnd(&stream_); }
  RawDeflateStream(const RawDeflateStream&) = delete;
  RawDeflateStream& operator=(const RawDeflateStream&) = delete;
  z_stream* operator->() { return &stream_; }
  z_stream* get() { return &stream_; }

 private:
  z_stream stream_ = {};
};

// Deflates a chunk into its output, which then continues the previous chunk's output as one raw
// deflate stream: non-last chunks end in a sync flush (on a byte boundary, the stream open), the
// last one ends the stream. Each chunk gets a stream of its own: a stream reset for reuse may
// look at bytes of an earlier chunk past the end of this one's text when it picks a match, which
// would make the output depend on which thread deflated which chunk.
void DeflateChunk(ZipChunk& chunk, int level) {
  RawDeflateStream stream(level);
  if (chunk.dictionary > 0 &&
      deflateSetDictionary(stream.get(), reinterpret_cast<const Bytef*>(chunk.input.data()),
                           static_cast<uInt>(chunk.dictionary)) != Z_OK) {
    ThrowDeflateFailure();
  }
  const std::string_view text = chunk.Text();
  chunk.crc = crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size());
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream->avail_in = static_cast<uInt>(text.size());
  // Sheet text deflates to a tenth or less: a quarter of its size is room enough, and output
  // that outgrows it (text that does not deflate) gets the bound, which holds the whole chunk,
  // and then some for the flush marker and the end of the stream.
  chunk.output.resize(text.size() / 4 + kOutputSlack);
  const std::size_t bound = deflateBound(stream.get(), text.size()) + kOutputSlack;
  std::size_t produced = 0;
  const int flush = chunk.last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    stream->next_out = reinterpret_cast<Bytef*>(chunk.output.data() + produced);
    stream->avail_out = static_cast<uInt>(chunk.output.size() - produced);
    const int result = deflate(stream.get(), flush);
    produced = chunk.output.size() - stream->avail_out;
    if (result == Z_STREAM_ERROR) ThrowDeflateFailure();
    const bool done =
        chunk.last ? result == Z_STREAM_END : stream->avail_in == 0 && stream->avail_out != 0;
    if (done) break;
    chunk.output.resize(std::max(bound, chunk.output.size() * 2));
  }
  chunk.output.resize(produced);
}

}  // namespace

// Threads that deflate the chunks handed to them, oldest first, several at a time; the caller
// takes them back in the order given.
class ChunkDeflatePool {
 public:
  // Throws std::system_error when the system gives no thread at all.
  ChunkDeflatePool(unsigned threads, int level) : level_(level) {
    StartWorkers(workers_, threads, [this] { Work(); });
  }
  ~ChunkDeflatePool() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  ChunkDeflatePool(const ChunkDeflatePool&) = delete;
  ChunkDeflatePool& operator=(const ChunkDeflatePool&) = delete;

  bool Full() {
    const std::lock_guard lock(mutex_);
    return chunks_.size() >= workers_.size() * kChunksInFlightPerThread;
  }

  void Submit(std::unique_ptr<ZipChunk> chunk) {
    {
      const std::lock_guard lock(mutex_);
      chunks_.push_back(std::move(chunk));
    }
    changed_.notify_all();
  }

  // The oldest chunk once deflated (waiting for it with wait); null when there is none, or
  // without wait when it is not deflated yet.
  std::unique_ptr<ZipChunk> TakeOldest(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) changed_.wait(lock, [this] { return chunks_.empty() || chunks_.front()->deflated; });
    if (chunks_.empty() || !chunks_.front()->deflated) return nullptr;
    std::unique_ptr<ZipChunk> chunk = std::move(chunks_.front());
    chunks_.pop_front();
    --started_;
    return chunk;
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return started_ < chunks_.size() || closing_; });
      if (closing_) return;
      ZipChunk& chunk = *chunks_[started_++];
      lock.unlock();
      try {
        DeflateChunk(chunk, level_);
      } catch (...) {
        chunk.failure = std::current_exception();
      }
      lock.lock();
      chunk.deflated = true;
      changed_.notify_all();
    }
  }

  const int level_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<ZipChunk>> chunks_;  // in the part's order
  std::size_t started_ = 0;                       // chunks at the front taken by a worker
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

ZipPackage::ZipPackage(const std::filesystem::path& file, int compressionLevel)
    : zip_(zipOpen64(file.c_str(), APPEND_STATUS_CREATE)),
      file_(file),
      compressionLevel_(compressionLevel) {
  if (zip_ == nullptr)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave, "cannot create the package file.");
  if (WorkerThreadCount() > 1) {
    try {
      pool_ = std::make_unique<ChunkDeflatePool>(WorkerThreadCount(), compressionLevel_);
    } catch (const std::system_error&) {
      // No thread to spare: the package is compressed on the caller's thread, as with one.
    }
  }
}

ZipPackage::~ZipPackage() {
  pool_.reset();  // its threads end before the file is closed under them
  if (zip_ == nullptr) return;
  if (partOpen_) zipCloseFileInZipRaw64(zip_, partSize_, partCrc_);
  zipClose(zip_, nullptr);
}

void ZipPackage::BeginPart(std::string_view name, bool mayExceed4GiB) {
  partName_ = std::string(name);
  const zip_fileinfo info = FileInfoNow();
  // Raw: the part's data arrives deflated; minizip still records the level in the entry's flags.
  if (zipOpenNewFileInZip4_64(zip_, partName_.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, compressionLevel_, 1, kRawDeflateWindowBits,
                              kDeflateMemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0,
                              mayExceed4GiB ? 1 : 0) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot add the part " + partName_ + " to the package.");
  }
  partOpen_ = true;
  anyZip64Part_ |= mayExceed4GiB;
  partSize_ = 0;
  partCrc_ = crc32_z(0, nullptr, 0);
  filling_ = NewChunk();
}

std::unique_ptr<ZipChunk> ZipPackage::NewChunk() {
  std::unique_ptr<ZipChunk> chunk;
  if (spare_.empty()) {
    chunk = std::make_unique<ZipChunk>();
    chunk->input.reserve(kDictionarySize + kDeflateChunk);
  } else {
    chunk = std::move(spare_.back());
    spare_.pop_back();
    chunk->input.clear();
  }
  chunk->dictionary = 0;
  chunk->last = false;
  chunk->failure = nullptr;
  chunk->deflated = false;
  return chunk;
}

void ZipPackage::Write(std::string_view data) {
  while (!data.empty()) {
    std::string& input = filling_->input;
    const std::size_t room = filling_->dictionary + kDeflateChunk - input.size();
    const std::size_t taken = std::min(room, data.size());
    input.append(data.substr(0, taken));
    data.remove_prefix(taken);
    if (taken == room) SubmitChunk(false);
  }
}

void ZipPackage::SubmitChunk(bool last) {
  std::unique_ptr<ZipChunk> next = last ? nullptr : NewChunk();
  if (next != nullptr) {
    const std::string_view text = filling_->Text();
    next->dictionary = std::min(kDictionarySize, text.size());
    next->input.assign(text.substr(text.size() - next->dictionary));
  }
  // The next chunk takes over first, so that a failure below leaves the package consistent.
  std::unique_ptr<ZipChunk> full = std::exchange(filling_, std::move(next));
  full->last = last;
  if (pool_ == nullptr) {
    DeflateChunk(*full, compressionLevel_);
    WriteChunk(*full);
    spare_.push_back(std::move(full));
    return;
  }
  while (pool_->Full()) WriteOldest(true);
  pool_->Submit(std::move(full));
  while (WriteOldest(false)) {
  }
}

bool ZipPackage::WriteOldest(bool wait) {
  std::unique_ptr<ZipChunk> chunk = pool_->TakeOldest(wait);
  if (chunk == nullptr) return false;
  WriteChunk(*chunk);
  spare_.push_back(std::move(chunk));
  return true;
}

void ZipPackage::WriteChunk(ZipChunk& chunk) {
  if (chunk.failure) std::rethrow_exception(chunk.failure);
  const std::string_view text = chunk.Text();
  partCrc_ = crc32_combine64(partCrc_, chunk.crc, static_cast<z_off64_t>(text.size()));
  partSize_ += text.size();
  WriteRaw(chunk.output);
}

void ZipPackage::WriteRaw(std::string_view data) {
  while (!data.empty()) {
    const std::size_t slice = data.size() < kMaxSlice ? data.size() : kMaxSlice;
    if (zipWriteInFileInZip(zip_, data.data(), static_cast<unsigned>(slice)) != ZIP_OK) {
      throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                             "cannot write the part " + partName_ + " (is the disk full?).");
    }
    data.remove_prefix(slice);
  }
}

void ZipPackage::EndPart() {
  SubmitChunk(true);
  if (pool_ != nullptr) {
    while (WriteOldest(true)) {
    }
  }
  partOpen_ = false;
  if (zipCloseFileInZipRaw64(zip_, partSize_, partCrc_) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot finish the part " + partName_ + ".");
  }
}

void ZipPackage::AddPart(std::string_view name, std::string_view content) {
  BeginPart(name, content.size() >= 0xFFFFFFFFu);
  Write(content);
  EndPart();
}

void ZipPackage::Finish() {
  pool_.reset();
  spare_.clear();
  void* closing = zip_;
  zip_ = nullptr;
  if (zipClose(closing, nullptr) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot finish the package (is the disk full?).");
  }
  if (anyZip64Part_) AlignZip64Fields(file_);
}

}  // namespace kendor::spreadsheet::detail
