// zip_package.cpp -- the package's ZIP container, written through minizip.
#include "zip_package.h"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"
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
// The pieces a part made apart is copied into the package in.
constexpr std::size_t kCopyBuffer = 128 * 1024;
// Room in a chunk's output beyond the deflated data, for the flush marker or the stream's end.
constexpr std::size_t kOutputSlack = 64;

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
      const bool done =
          chunk.last ? state == ZSTATE_END : stream.avail_in == 0 && state == ZSTATE_NEW_HDR;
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

// ---- PartDeflater ------------------------------------------------------------------------------

PartDeflater::PartDeflater(Sink sink)
    : sink_(std::move(sink)), chunk_(std::make_unique<ZipChunk>()) {}

PartDeflater::~PartDeflater() = default;

void PartDeflater::Begin() {
  size_ = 0;
  crc_ = crc32_z(0, nullptr, 0);
  chunk_->input.clear();
  chunk_->input.reserve(kDictionarySize + kDeflateChunk);
  chunk_->dictionary = 0;
}

void PartDeflater::Write(std::string_view text) {
  while (!text.empty()) {
    std::string& input = chunk_->input;
    const std::size_t room = chunk_->dictionary + kDeflateChunk - input.size();
    const std::size_t taken = std::min(room, text.size());
    input.append(text.substr(0, taken));
    text.remove_prefix(taken);
    if (taken == room) DeflateChunk(false);
  }
}

void PartDeflater::End() { DeflateChunk(true); }

void PartDeflater::DeflateChunk(bool last) {
  ZipChunk& chunk = *chunk_;
  chunk.last = last;
  if (deflater_ == nullptr) deflater_ = std::make_unique<ChunkDeflater>();
  deflater_->Deflate(chunk);
  const std::string_view text = chunk.Text();
  crc_ = crc32_combine64(crc_, chunk.crc, static_cast<z_off64_t>(text.size()));
  size_ += text.size();
  // The chunk's last 32 KiB stay as the next one's dictionary, whatever the sink does.
  const std::size_t kept = std::min(kDictionarySize, text.size());
  chunk.input.erase(0, chunk.input.size() - kept);
  chunk.dictionary = kept;
  sink_(chunk.output);
}

// ---- DeflatedPart ------------------------------------------------------------------------------

namespace {

// An unnamed file in folder, gone when closed; where the file system cannot make one, a named
// one removed at once.
int OpenUnnamedFile(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = (folder / ".part-XXXXXX").string();
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

void ThrowTemporaryFailure() {
  throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                         "cannot write a temporary file beside the package (is the disk full?).");
}

}  // namespace

DeflatedPart::DeflatedPart(const std::filesystem::path& folder)
    : fd_(OpenUnnamedFile(folder)), deflater_([this](std::string_view bytes) { Store(bytes); }) {
  if (fd_ < 0) ThrowTemporaryFailure();
  deflater_.Begin();
}

DeflatedPart::~DeflatedPart() {
  if (fd_ >= 0) ::close(fd_);
}

void DeflatedPart::Store(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ThrowTemporaryFailure();
    bytes.remove_prefix(static_cast<std::size_t>(written));
    stored_ += static_cast<uint64_t>(written);
  }
}

// ---- ZipPackage --------------------------------------------------------------------------------

ZipPackage::ZipPackage(const std::filesystem::path& file)
    : zip_(zipOpen64(file.c_str(), APPEND_STATUS_CREATE)), file_(file) {
  if (zip_ == nullptr)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave, "cannot create the package file.");
  deflater_ = std::make_unique<PartDeflater>([this](std::string_view bytes) { WriteRaw(bytes); });
}

ZipPackage::~ZipPackage() {
  if (zip_ == nullptr) return;
  if (partOpen_) zipCloseFileInZipRaw64(zip_, 0, 0);
  zipClose(zip_, nullptr);
}

void ZipPackage::OpenEntry(std::string_view name, bool mayExceed4GiB) {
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
}

void ZipPackage::CloseEntry(uint64_t size, unsigned long crc) {
  partOpen_ = false;
  if (zipCloseFileInZipRaw64(zip_, size, crc) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot finish the part " + partName_ + ".");
  }
}

void ZipPackage::BeginPart(std::string_view name, bool mayExceed4GiB) {
  OpenEntry(name, mayExceed4GiB);
  deflater_->Begin();
}

void ZipPackage::Write(std::string_view data) { deflater_->Write(data); }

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
  deflater_->End();
  CloseEntry(deflater_->Size(), deflater_->Crc());
}

void ZipPackage::AddPart(std::string_view name, std::string_view content) {
  BeginPart(name, content.size() >= 0xFFFFFFFFu);
  Write(content);
  EndPart();
}

std::unique_ptr<DeflatedPart> ZipPackage::NewDeflatedPart() const {
  const std::filesystem::path folder = file_.parent_path();
  return std::make_unique<DeflatedPart>(folder.empty() ? std::filesystem::path(".") : folder);
}

void ZipPackage::AddDeflatedPart(std::string_view name, const DeflatedPart& part,
                                 bool mayExceed4GiB) {
  OpenEntry(name, mayExceed4GiB);
  std::vector<char> buffer(kCopyBuffer);
  for (uint64_t offset = 0; offset < part.stored_;) {
    const auto want =
        static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), part.stored_ - offset));
    const ssize_t got = ::pread(part.fd_, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ThrowTemporaryFailure();
    WriteRaw(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    offset += static_cast<uint64_t>(got);
  }
  CloseEntry(part.deflater_.Size(), part.deflater_.Crc());
}

void ZipPackage::Finish() {
  deflater_.reset();
  void* closing = zip_;
  zip_ = nullptr;
  if (zipClose(closing, nullptr) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot finish the package (is the disk full?).");
  }
  if (anyZip64Part_) AlignZip64Fields(file_);
}

}  // namespace kendor::spreadsheet::detail
