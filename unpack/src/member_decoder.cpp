// member_decoder.cpp -- streaming a member's data from the archive into its file.
#include "member_decoder.h"

#include <isa-l/crc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kendor::unpack {
namespace {

// Allocated once per MemberDecoder and reused for every member it decodes.
constexpr size_t kInputChunkBytes = 256 * 1024;
constexpr size_t kOutputChunkBytes = 256 * 1024;
// Raw deflate (no zlib or gzip wrapper) with the largest window.
constexpr int kRawDeflateWindowBits = -15;

// 0 on success, else the errno of the failed write.
int WriteAll(int fd, const uint8_t* data, size_t count) {
  // Loops because write may take fewer bytes than asked; a zero return, which would loop forever,
  // is reported as EIO.
  while (count > 0) {
    ssize_t done = ::write(fd, data, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return done < 0 ? errno : EIO;
    data += done;
    count -= static_cast<size_t>(done);
  }
  return 0;
}

// Clamping keeps a large ratio times the consumed bytes from wrapping round to a small limit.
uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The bytes of [offset, offset + length) that the archive holds.
uint64_t AvailableLength(const ArchiveFile& file, uint64_t offset, uint64_t length) {
  // Example: a 1000-byte archive, offset 900, length 500 gives 100; offset 1000 or more gives 0.
  return offset >= file.size() ? 0 : std::min(length, file.size() - offset);
}

}  // namespace

// Lock-free reservation: a failed compare-exchange reloads `used` and the grant is recomputed.
// Example: capacity 100, used 90, want 30 grants 10.
uint64_t SharedSpace::Take(uint64_t want) {
  uint64_t used = used_.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t granted = used >= capacity_ ? 0 : std::min(want, capacity_ - used);
    if (granted == 0 ||
        used_.compare_exchange_weak(used, used + granted, std::memory_order_relaxed))
      return granted;
  }
}

uint64_t SizeBudget::Spend(uint64_t memberWritten, uint64_t want, uint64_t consumed,
                           DataEnd* stop) {
  // Each cap lowers `allowed` only when its room is strictly smaller, so `stop` names the cap that
  // set the final amount; on a tie the earlier one stays.
  uint64_t allowed = want;
  const auto cap = [&allowed, stop](uint64_t room, DataEnd reason) {
    if (room < allowed) {
      allowed = room;
      *stop = reason;
    }
  };
  // The min keeps the subtraction from underflowing once the member already stands at its cap.
  cap(limits_.maxMemberBytes - std::min(memberWritten, limits_.maxMemberBytes),
      DataEnd::kMemberCap);
  cap(limits_.maxTotalBytes - std::min(total_, limits_.maxTotalBytes), DataEnd::kArchiveCap);
  // The ratio is measured against the compressed bytes actually consumed, not a declared size
  // that a crafted header could inflate, and over every member so far: many members each
  // under the ratio's floor add up like one.
  const uint64_t ratioLimit = std::max(
      limits_.ratioFloorBytes, SaturatingMultiply(limits_.maxRatio, consumedDone_ + consumed));
  // Example: floor 1 MiB, ratio 100 and 20 KiB consumed give a limit of 2000 KiB of total output.
  cap(ratioLimit - std::min(total_, ratioLimit), DataEnd::kRatioCap);
  // Space is drawn last, only for what the other caps allow, so it is not taken for bytes that
  // would be refused.
  if (limits_.space != nullptr && allowed > 0)
    cap(limits_.space->Take(allowed), DataEnd::kSpaceCap);
  total_ += allowed;
  return allowed;
}

DataEnd SizeBudget::Exhausted() const {
  // Only the archive and space caps stop every later member; the member and ratio caps depend on
  // the next member.
  if (total_ >= limits_.maxTotalBytes) return DataEnd::kArchiveCap;
  if (limits_.space != nullptr && limits_.space->Exhausted()) return DataEnd::kSpaceCap;
  return DataEnd::kComplete;
}

MemberDecoder::MemberDecoder(const ArchiveFile& file)
    : file_(file), input_(kInputChunkBytes), output_(kOutputChunkBytes) {}

MemberDecoder::~MemberDecoder() {
  // Cleans up only after inflateInit2 succeeded; the stream is kept across members so Inflate can
  // reset it.
  if (streamReady_) inflateEnd(&stream_);
}

bool MemberDecoder::Emit(size_t count, uint64_t consumed, int outFd, SizeBudget& budget,
                         DecodeResult* result) {
  DataEnd stop = DataEnd::kComplete;
  // `consumed` already includes the input behind this chunk, so the ratio counts it.
  auto allowed = static_cast<size_t>(budget.Spend(result->written, count, consumed, &stop));
  if (allowed > 0) {
    if (int error = WriteAll(outFd, output_.data(), allowed); error != 0) {
      result->end = DataEnd::kWriteFailed;
      result->detail = std::strerror(error);
      return false;
    }
    // igzip's checksum: zlib's, several times sooner.
    result->crc = crc32_gzip_refl(result->crc, output_.data(), allowed);
    result->written += allowed;
  }
  if (allowed < count) {
    result->end = stop;
    return false;
  }
  return true;
}

DecodeResult MemberDecoder::CopyStored(uint64_t offset, uint64_t length, int outFd,
                                       SizeBudget& budget) {
  DecodeResult result;
  uint64_t available = AvailableLength(file_, offset, length);
  while (result.consumed < available) {
    size_t want =
        static_cast<size_t>(std::min<uint64_t>(output_.size(), available - result.consumed));
    size_t got = file_.ReadAt(offset + result.consumed, output_.span().first(want));
    if (got == 0) {
      result.end = DataEnd::kCut;
      return result;
    }
    if (!Emit(got, result.consumed + got, outFd, budget, &result)) {
      // Stored bytes pass through one for one, so on a stop the bytes consumed are the bytes
      // written.
      result.consumed = result.written;
      return result;
    }
    result.consumed += got;
  }
  if (available < length) result.end = DataEnd::kCut;
  return result;
}

DecodeResult MemberDecoder::Inflate(uint64_t offset, uint64_t length, int outFd,
                                    SizeBudget& budget) {
  DecodeResult result;
  if (!streamReady_) {
    if (inflateInit2(&stream_, kRawDeflateWindowBits) != Z_OK) {
      result.end = DataEnd::kBroken;
      result.detail = "zlib could not start";
      return result;
    }
    streamReady_ = true;
  } else {
    inflateReset(&stream_);
  }
  uint64_t available = AvailableLength(file_, offset, length);
  uint64_t position = 0;
  // next_in may still point at the previous member's input.
  stream_.avail_in = 0;
  for (;;) {
    if (stream_.avail_in == 0 && position < available) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(input_.size(), available - position));
      size_t got = file_.ReadAt(offset + position, input_.span().first(want));
      // Marking the input finished lets the Z_BUF_ERROR branch end the member instead of looping.
      if (got == 0) available = position;  // a read error ends the data like a cut would
      stream_.next_in = input_.data();
      stream_.avail_in = static_cast<uInt>(got);
      position += got;
    }
    stream_.next_out = output_.data();
    stream_.avail_out = static_cast<uInt>(output_.size());
    int status = inflate(&stream_, Z_NO_FLUSH);
    size_t produced = output_.size() - stream_.avail_out;
    result.consumed = stream_.total_in;
    // Output produced before a data error is still good: it is kept like any other.
    if (produced > 0 && !Emit(produced, result.consumed, outFd, budget, &result)) return result;
    if (status == Z_STREAM_END) return result;
    if (status == Z_OK) continue;
    // No input is buffered and none is left to read: cut when the archive ended early, broken when
    // the stated size ran out first.
    if (status == Z_BUF_ERROR && stream_.avail_in == 0 && position >= available) {
      if (available < length) {
        result.end = DataEnd::kCut;
      } else {
        result.end = DataEnd::kBroken;
        result.detail = "the deflate stream does not end within its stored size";
      }
      return result;
    }
    // More input is buffered or can still be read, so the loop goes on.
    if (status == Z_BUF_ERROR) continue;
    result.end = DataEnd::kBroken;
    result.detail = stream_.msg != nullptr ? stream_.msg : "zlib error " + std::to_string(status);
    return result;
  }
}

}  // namespace kendor::unpack
