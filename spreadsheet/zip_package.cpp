// zip_package.cpp -- the package's ZIP container, written through minizip.
#include "zip_package.h"

#include <minizip/zip.h>

#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "kendor/worker_threads.h"
#include "zip64_fields.h"

namespace kendor::spreadsheet::detail {
namespace {

// zipWriteInFileInZip takes an unsigned length; hand over larger data in slices.
constexpr std::size_t kMaxSlice = 1u << 30;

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

// Hands a part's chunks to a thread that writes them in order, at most kQueued waiting, so that
// deflating a chunk overlaps making the next one.
class ZipPackage::ChunkWriter {
 public:
  explicit ChunkWriter(ZipPackage& package) : package_(package), thread_([this] { Loop(); }) {}
  ~ChunkWriter() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void Post(std::string_view data) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueued || failure_; });
    ThrowFailure();
    std::string chunk;
    if (!spare_.empty()) {
      chunk = std::move(spare_.back());
      spare_.pop_back();
    }
    chunk.assign(data);
    queue_.push_back(std::move(chunk));
    lock.unlock();
    changed_.notify_all();
  }

  void Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
    ThrowFailure();
  }

 private:
  static constexpr std::size_t kQueued = 2;

  void ThrowFailure() {
    if (!failure_) return;
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    queue_.clear();
    std::rethrow_exception(failure);
  }

  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      std::string chunk = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        package_.WriteNow(chunk);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      if (failure) failure_ = failure;
      spare_.push_back(std::move(chunk));
      changed_.notify_all();
    }
  }

  ZipPackage& package_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;  // written chunks, their buffers kept for the next ones
  std::exception_ptr failure_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

ZipPackage::ZipPackage(const std::filesystem::path& file, int compressionLevel)
    : zip_(zipOpen64(file.c_str(), APPEND_STATUS_CREATE)),
      file_(file),
      compressionLevel_(compressionLevel) {
  if (zip_ == nullptr)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave, "cannot create the package file.");
  if (WorkerThreadCount() > 1) {
    try {
      chunkWriter_ = std::make_unique<ChunkWriter>(*this);
    } catch (const std::system_error&) {
      // No thread to spare: the package is compressed on the caller's thread, as with one.
    }
  }
}

ZipPackage::~ZipPackage() {
  chunkWriter_.reset();  // its thread ends before the file is closed under it
  if (zip_ == nullptr) return;
  if (partOpen_) zipCloseFileInZip(zip_);
  zipClose(zip_, nullptr);
}

void ZipPackage::BeginPart(std::string_view name, bool mayExceed4GiB) {
  partName_ = std::string(name);
  const zip_fileinfo info = FileInfoNow();
  if (zipOpenNewFileInZip64(zip_, partName_.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, compressionLevel_, mayExceed4GiB ? 1 : 0) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot add the part " + partName_ + " to the package.");
  }
  partOpen_ = true;
  anyZip64Part_ |= mayExceed4GiB;
}

void ZipPackage::Write(std::string_view data) {
  if (chunkWriter_ != nullptr) {
    chunkWriter_->Post(data);
  } else {
    WriteNow(data);
  }
}

void ZipPackage::Drain() {
  if (chunkWriter_ != nullptr) chunkWriter_->Drain();
}

void ZipPackage::WriteNow(std::string_view data) {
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
  Drain();
  partOpen_ = false;
  if (zipCloseFileInZip(zip_) != ZIP_OK) {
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
  Drain();
  chunkWriter_.reset();
  void* closing = zip_;
  zip_ = nullptr;
  if (zipClose(closing, nullptr) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot finish the package (is the disk full?).");
  }
  if (anyZip64Part_) AlignZip64Fields(file_);
}

}  // namespace kendor::spreadsheet::detail
