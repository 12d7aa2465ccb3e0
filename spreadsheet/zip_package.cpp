// zip_package.cpp -- the package's ZIP container, written through minizip.
#include "zip_package.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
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
static_assert(kDictionarySize == IGZIP_HIST_SIZE);
// What minizip records in the entry: a raw deflate stream (the data arrives deflated).
constexpr int kRawDeflateWindowBits = -MAX_WBITS;
constexpr int kDeflateMemoryLevel = 8;
constexpr int kRecordedLevel = 1;  // the fastest, as the data is deflated
// igzip's level: its fastest that still looks for matches; sheet text deflates about as well as
// with zlib's fastest, several times sooner.
constexpr int kIgzipLevel = 1;
// Its smaller buffer: on sheet text a chunk deflates to within 0.1 % of the default's size, and
// each thread keeps one.
constexpr std::size_t kIgzipLevelBuffer = ISAL_DEF_LVL1_SMALL;
// Room in a chunk's output beyond the deflated data, for the flush marker or the stream's end.
constexpr std::size_t kOutputSlack = 64;
// Chunks waiting or being deflated per thread. igzip deflates a chunk several times sooner than
// the caller writes the next one, so one each keeps the threads fed; every chunk in flight holds
// a third of a megabyte.
constexpr std::size_t kChunksInFlightPerThread = 1;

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

}  // namespace

// Deflates chunks with igzip, one after another on one thread. Every chunk starts a stream of its
// own, and igzip clears its match history when a stream starts, with a dictionary or without:
// the output depends on the chunk alone, not on which deflater had which chunk before.
class ChunkDeflater {
 public:
  ChunkDeflater() : stream_(std::make_unique<isal_zstream>()), levelBuffer_(kIgzipLevelBuffer) {}

  // Deflates a chunk into its output, which then continues the previous chunk's output as one
  // raw deflate stream: non-last chunks end in a sync flush (on a byte boundary, the stream
  // open), the last one ends the stream.
  void Deflate(ZipChunk& chunk) {
    const std::string_view text = chunk.Text();
    chunk.crc = crc32_gzip_refl(0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    isal_zstream& stream = Start(chunk);
    stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uint32_t>(text.size());
    stream.end_of_stream = chunk.last ? 1 : 0;
    stream.flush = chunk.last ? NO_FLUSH : SYNC_FLUSH;
    // Sheet text deflates to a tenth or less: a quarter of its size is room enough. Output that
    // outgrows it (text that does not deflate) gets room for the text as stored blocks, and
    // then doubles until it fits.
    chunk.output.resize(text.size() / 4 + kOutputSlack);
    const std::size_t stored = text.size() + text.size() / 8 + kOutputSlack;
    std::size_t produced = 0;
    for (;;) {
      stream.next_out = reinterpret_cast<uint8_t*>(chunk.output.data() + produced);
      stream.avail_out = static_cast<uint32_t>(chunk.output.size() - produced);
      if (isal_deflate(&stream) != COMP_OK) ThrowDeflateFailure();
      produced = chunk.output.size() - stream.avail_out;
      const int state = stream.internal_state.state;
      const bool done = chunk.last ? state == ZSTATE_END
                                   : stream.avail_in == 0 && state == ZSTATE_NEW_HDR;
      if (done) break;
      chunk.output.resize(std::max(stored, chunk.output.size() * 2));
    }
    chunk.output.resize(produced);
  }

 private:
  isal_zstream& Start(const ZipChunk& chunk) {
    isal_zstream& stream = *stream_;
    isal_deflate_init(&stream);
    stream.level = kIgzipLevel;
    stream.level_buf = levelBuffer_.data();
    stream.level_buf_size = static_cast<uint32_t>(levelBuffer_.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    if (chunk.dictionary > 0 &&
        isal_deflate_set_dict(&stream,
                              reinterpret_cast<uint8_t*>(const_cast<char*>(chunk.input.data())),
                              static_cast<uint32_t>(chunk.dictionary)) != COMP_OK) {
      ThrowDeflateFailure();
    }
    return stream;
  }

  std::unique_ptr<isal_zstream> stream_;  // large (its history buffer): kept off the stack
  std::vector<uint8_t> levelBuffer_;
};

// Threads that deflate the chunks handed to them, oldest first, several at a time; the caller
// takes them back in the order given.
class ChunkDeflatePool {
 public:
  // Throws std::system_error when the system gives no thread at all.
  explicit ChunkDeflatePool(unsigned threads) {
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
    std::unique_ptr<ChunkDeflater> deflater;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return started_ < chunks_.size() || closing_; });
      if (closing_) return;
      ZipChunk& chunk = *chunks_[started_++];
      lock.unlock();
      try {
        if (deflater == nullptr) deflater = std::make_unique<ChunkDeflater>();
        deflater->Deflate(chunk);
      } catch (...) {
        chunk.failure = std::current_exception();
      }
      lock.lock();
      chunk.deflated = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<ZipChunk>> chunks_;  // in the part's order
  std::size_t started_ = 0;                       // chunks at the front taken by a worker
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

ZipPackage::ZipPackage(const std::filesystem::path& file)
    : zip_(zipOpen64(file.c_str(), APPEND_STATUS_CREATE)), file_(file) {
  if (zip_ == nullptr)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave, "cannot create the package file.");
  if (WorkerThreadCount() > 1) {
    try {
      pool_ = std::make_unique<ChunkDeflatePool>(WorkerThreadCount());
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
  // Raw: the part's data arrives deflated; minizip still records a level in the entry's flags.
  if (zipOpenNewFileInZip4_64(zip_, partName_.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, kRecordedLevel, 1, kRawDeflateWindowBits,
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
    if (deflater_ == nullptr) deflater_ = std::make_unique<ChunkDeflater>();
    deflater_->Deflate(*full);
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
  deflater_.reset();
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
