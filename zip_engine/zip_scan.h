// zip_scan.h -- finding the members of a damaged archive without its central directory.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "communicator.h"
#include "kendor/engine_abi.h"
#include "zip_records.h"
#include "zip_source.h"

namespace kendor {

using ZipMemberList = std::vector<std::unique_ptr<CZIPItem>>;

// Takes the sizes and CRC-32 from the local header, or the sizes from its ZIP64 extra entry
// when the header defers to it. False when the header states no sizes.
bool TakeSizesFromHeader(CZIPItem& item);

// Fills what the header left open (zero or unknown sizes, a zero CRC-32) from the data
// descriptor just read; only for members that announce a descriptor.
void ApplyDataDescriptor(CZIPItem& item);

// True when the four bytes at `offset` hold one of `signatures`; false when the file has fewer
// than four bytes there.
bool IsSignatureAt(CZIPSource& source, uint64_t offset, std::initializer_list<uint32_t> signatures);

// Walks the whole source looking for local file headers, keeping the members in the order
// found and settling where each one's data ends. Sends stop queries, idle messages and the
// scan's progress (0 to 50 %); throws CKendorException when the host asks to stop.
class CZIPMemberScanner {
 public:
  // Progress, stop queries and idle messages go out at most once per this much advance.
  static constexpr uint64_t kReportStride = 65536;
  // Most members one scan keeps. A crafted file can hold a plausible local header every few
  // dozen bytes; each member costs a few hundred bytes here and a log line and a directory
  // entry in the rebuilt archive, while a workbook package has at most some thousands parts.
  // The scan ends at the first header past the bound, with a log line.
  static constexpr std::size_t kMaxMembers = KENDOR_PALLIS_MAX_MEMBERS;

  CZIPMemberScanner(const CCommunicator& communicator, ZipMemberList& members,
                    std::size_t maxMembers = kMaxMembers)
      : communicator_(communicator), members_(members), maxMembers_(maxMembers) {}

  // The number of members found.
  uint64_t ScanMembers(CZIPSource& source);

 private:
  // Each returns the offset to go on from, or nothing when the scan is over.
  std::optional<uint64_t> OnSignature(CZIPSource& source, uint64_t position, uint32_t signature);
  std::optional<uint64_t> OnLocalHeader(CZIPSource& source, uint64_t position);
  uint64_t OnDataDescriptor(CZIPSource& source, uint64_t position);
  void ConfirmByFollowingSignature(CZIPSource& source, CZIPItem& item);

  void StopIfAsked() const;
  // Progress as a walk of single steps from the current position to `to` would have sent it.
  void ReportStepsUpTo(uint64_t to);
  void ReportPosition(uint64_t position);

  const CCommunicator& communicator_;
  ZipMemberList& members_;
  std::size_t maxMembers_;
  uint64_t length_ = 0;
  uint64_t lastReport_ = 0;
};

}  // namespace kendor
