// zip_package.cpp -- the package's ZIP container, written through minizip.
#include "zip_package.h"

#include <minizip/zip.h>

#include <charconv>
#include <cstdlib>
#include <ctime>

#include "kendor/spreadsheet/spreadsheet_error.h"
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

ZipPackage::ZipPackage(const std::filesystem::path& file, int compressionLevel)
    : zip_(zipOpen64(file.c_str(), APPEND_STATUS_CREATE)),
      file_(file),
      compressionLevel_(compressionLevel) {
  if (zip_ == nullptr)
    throw SpreadsheetError(SpreadsheetError::Kind::kSave, "cannot create the package file.");
}

ZipPackage::~ZipPackage() {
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
  void* closing = zip_;
  zip_ = nullptr;
  if (zipClose(closing, nullptr) != ZIP_OK) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "cannot finish the package (is the disk full?).");
  }
  if (anyZip64Part_) AlignZip64Fields(file_);
}

}  // namespace kendor::spreadsheet::detail
