// zip_source.cpp -- windowed reads and the buffered boundary search over the source.
#include "zip_source.h"

#include <algorithm>
#include <cstring>

#include "kendor/byte_order.h"
#include "zip_records.h"

namespace kendor {

namespace {

// A multiple of the CFileEx window, so that filling it bypasses the windows entirely.
constexpr std::size_t kSearchBufferSize = 1 << 20;
constexpr std::size_t kSignatureSize = 4;

}  // namespace

bool IsBoundarySignature(uint32_t signature) {
  return signature == zip::kLocalHeaderSignature || signature == zip::kDataDescriptorSignature ||
         signature == zip::kArchiveExtraDataSignature || signature == zip::kCentralHeaderSignature;
}

CZIPSource::CZIPSource(CFileEx& file)
    : file_(file), length_(file.GetLength()), searchBuffer_(new uint8_t[kSearchBufferSize]) {}

CZIPSource::~CZIPSource() = default;

std::size_t CZIPSource::ReadAt(uint64_t offset, void* buffer, std::size_t count) {
  file_.Seek(static_cast<int64_t>(offset), CFile::begin);
  return file_.Read(buffer, count);
}

bool CZIPSource::FillSearchBuffer(uint64_t offset) {
  searchStart_ = offset;
  file_.Seek(static_cast<int64_t>(offset), CFile::begin);
  searchValid_ = file_.Read(searchBuffer_.get(), kSearchBufferSize);
  return searchValid_ >= kSignatureSize;
}

uint64_t CZIPSource::FindBoundarySignature(uint64_t from, uint64_t limit) {
  // A signature must lie whole inside the file.
  if (length_ < kSignatureSize) return kNotFound;
  limit = std::min(limit, length_ - kSignatureSize + 1);
  uint64_t position = from;
  while (position < limit) {
    bool buffered =
        position >= searchStart_ && position + kSignatureSize <= searchStart_ + searchValid_;
    if (!buffered && !FillSearchBuffer(position)) return kNotFound;
    // Candidates whose four bytes all lie in the buffer; the next fill starts at the first
    // offset left over, so a signature split across two fills is still seen.
    uint64_t bufferEnd = searchStart_ + searchValid_ - kSignatureSize + 1;
    uint64_t stop = std::min(limit, bufferEnd);
    const uint8_t* base = searchBuffer_.get();
    const uint8_t* cursor = base + (position - searchStart_);
    const uint8_t* end = base + (stop - searchStart_);
    while (cursor < end) {
      const void* hit = std::memchr(cursor, 'P', static_cast<std::size_t>(end - cursor));
      if (hit == nullptr) break;
      const auto* p = static_cast<const uint8_t*>(hit);
      if (p[1] == 'K' && IsBoundarySignature(LoadU32(p)))
        return searchStart_ + static_cast<uint64_t>(p - base);
      cursor = p + 1;
    }
    position = stop;
  }
  return kNotFound;
}

}  // namespace kendor
