// member_decoder.h -- streaming a member's data from the archive into its file: stored data
// copied, deflate data inflated, both in bounded chunks under the size caps.
#ifndef KENDOR_UNPACK_MEMBER_DECODER_H
#define KENDOR_UNPACK_MEMBER_DECODER_H

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive_file.h"
#include "kendor/unpack/unpack.h"

namespace kendor::unpack {

// How a member's data ended. Everything but kComplete leaves a file holding a prefix.
enum class DataEnd {
  kComplete,     // all of it, as far as the format tells
  kCut,          // the archive ended inside the data
  kBroken,       // the deflate stream is damaged, or does not end within its stored size
  kMemberCap,    // stopped at the per-member cap
  kArchiveCap,   // stopped at the per-archive cap
  kSpaceCap,     // stopped: the run's shared temporary space is used up
  kRatioCap,     // stopped: it inflates far more than its compressed size (a zip bomb)
  kWriteFailed,  // the file could not be written
};

struct DecodeResult {
  DataEnd end = DataEnd::kComplete;
  uint64_t consumed = 0;  // compressed bytes used, from the start of the data
  uint64_t written = 0;
  uint32_t crc = 0;    // CRC-32 of what was written
  std::string detail;  // zlib's or the system's words for kBroken and kWriteFailed
};

// Tracks the bytes written by one call against the caps of UnpackLimits, and draws them from
// the run's shared space when there is one.
class SizeBudget {
 public:
  explicit SizeBudget(const UnpackLimits& limits) : limits_(limits) {}

  // How many of `want` further bytes a member that has written `memberWritten` bytes from
  // `consumed` compressed bytes may write; when fewer than `want`, sets `stop` to the cap. The
  // bytes allowed are spent at once.
  uint64_t Spend(uint64_t memberWritten, uint64_t want, uint64_t consumed, DataEnd* stop);
  // A member is done: the compressed bytes it consumed count toward the ratio of those after it.
  void FinishMember(uint64_t consumed) { consumedDone_ += consumed; }
  // The cap that stops any further member, or kComplete while there is room.
  DataEnd Exhausted() const;
  const UnpackLimits& limits() const { return limits_; }

 private:
  UnpackLimits limits_;
  uint64_t total_ = 0;
  uint64_t consumedDone_ = 0;
};

class MemberDecoder {
 public:
  explicit MemberDecoder(const ArchiveFile& file);
  ~MemberDecoder();
  MemberDecoder(const MemberDecoder&) = delete;
  MemberDecoder& operator=(const MemberDecoder&) = delete;

  // Both read at most `length` bytes from `offset`, fewer when the archive ends first (kCut).
  DecodeResult CopyStored(uint64_t offset, uint64_t length, int outFd, SizeBudget& budget);
  DecodeResult Inflate(uint64_t offset, uint64_t length, int outFd, SizeBudget& budget);

 private:
  // Writes the head of `output_` under the caps; false when the member must stop.
  bool Emit(size_t count, uint64_t consumed, int outFd, SizeBudget& budget, DecodeResult* result);

  const ArchiveFile& file_;
  ReadBuffer input_;
  ReadBuffer output_;
  z_stream stream_{};
  bool streamReady_ = false;
};

}  // namespace kendor::unpack

#endif  // KENDOR_UNPACK_MEMBER_DECODER_H
