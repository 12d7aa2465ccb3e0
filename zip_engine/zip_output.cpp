// zip_output.cpp -- buffered sequential writes for the rebuilt archive.
#include "zip_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kendor {

CZIPOutputFile::CZIPOutputFile() { buffer_.reserve(kBufferSize); }

CZIPOutputFile::~CZIPOutputFile() {
  try {
    FlushBuffer();
  } catch (const CFileException&) {
    // Destruction follows an earlier failure or a stop; the first error has been reported.
  }
}

void CZIPOutputFile::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (buffer_.size() + count <= kBufferSize) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  } else {
    FlushBuffer();
    if (count < kBufferSize) {
      buffer_.assign(bytes, bytes + count);
    } else {
      WriteAt(bytes, count, flushed_);
      flushed_ += count;
    }
  }
  position_ += count;
}

void CZIPOutputFile::FlushBuffer() {
  if (buffer_.empty() || !IsOpen()) return;
  // The buffer is emptied first so that a failed flush is not repeated by the destructor.
  std::vector<uint8_t> pending;
  pending.swap(buffer_);
  buffer_.reserve(kBufferSize);
  WriteAt(pending.data(), pending.size(), flushed_);
  flushed_ += pending.size();
}

void CZIPOutputFile::WriteAt(const uint8_t* data, std::size_t count, uint64_t offset) {
  std::size_t written = 0;
  while (written < count) {
    ssize_t put = ::pwrite(Descriptor(), data + written, count - written,
                           static_cast<off_t>(offset + written));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0)
      throw CFileException::FromErrno(put < 0 ? errno : ENOSPC, "Writing", GetFilePath());
    written += static_cast<std::size_t>(put);
  }
}

void CZIPOutputFile::Close() {
  FlushBuffer();
  CFile::Close();
}

void CZIPOutputFile::Abort() {
  buffer_.clear();
  flushed_ = position_ = 0;
  CFile::Abort();
}

}  // namespace kendor
