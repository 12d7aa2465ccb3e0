// zip_scan.cpp -- the member scan: local headers, data descriptors and where data ends.
#include "zip_scan.h"

#include <algorithm>
#include <cmath>

#include "exceptions.h"
#include "kendor/byte_order.h"
#include "message_text.h"
#include "text_ids.h"
#include "zip_extra_field.h"

namespace kendor {

namespace {

constexpr std::size_t kSignatureSize = 4;
constexpr uint64_t kLocalHeaderTotal = kSignatureSize + CZIPLocalHeader::kSize;
// How far the scan moves on past a header it cannot skip by its sizes, or one cut short.
constexpr uint64_t kPastSignature = 4;
constexpr uint64_t kPastTruncatedHeader = 8;
constexpr uint8_t kScanShareOfProgress = 50;

// Signatures that can follow a member's data directly or after an unsigned descriptor.
constexpr std::initializer_list<uint32_t> kAfterDataSignatures = {
    zip::kDataDescriptorSignature, zip::kLocalHeaderSignature, zip::kArchiveExtraDataSignature,
    zip::kCentralHeaderSignature};
constexpr std::initializer_list<uint32_t> kAfterDescriptorSignatures = {
    zip::kLocalHeaderSignature, zip::kArchiveExtraDataSignature, zip::kCentralHeaderSignature};

// Headers whose fields no archiver writes are taken for data that happens to hold a signature.
bool IsPlausibleLocalHeader(const CZIPLocalHeader& header) {
  constexpr uint16_t kMinVersion = 10, kMaxVersion = 1000, kMaxMethod = 1000, kMaxNameLength = 520;
  return header.versionNeeded >= kMinVersion && header.versionNeeded <= kMaxVersion &&
         header.method <= kMaxMethod && header.nameLength <= kMaxNameLength;
}

bool IsUnknownOrZero(uint64_t size) { return size == 0 || size == kUnknownSize; }

}  // namespace

bool TakeSizesFromHeader(CZIPItem& item) {
  const CZIPLocalHeader& header = item.header;
  item.compressedSize = kUnknownSize;
  item.uncompressedSize = kUnknownSize;
  item.crc32 = 0;
  if (header.HasDataDescriptor() && header.crc32 == 0 && header.compressedSize == 0 &&
      header.uncompressedSize == 0)
    return false;
  if (header.compressedSize != zip::kZip64Marker && header.uncompressedSize != zip::kZip64Marker) {
    item.compressedSize = header.compressedSize;
    item.uncompressedSize = header.uncompressedSize;
    item.crc32 = header.crc32;
    return true;
  }
  item.crc32 = header.crc32;
  const CExtraFieldDataEntry* zip64 = FindZip64Extra(item);
  if (zip64 == nullptr) return false;
  item.uncompressedSize = LoadU64(zip64->data.data());
  item.compressedSize = LoadU64(zip64->data.data() + 8);
  return true;
}

void ApplyDataDescriptor(CZIPItem& item) {
  if (!item.header.HasDataDescriptor()) return;
  const CZIPDataDesc& descriptor = item.dataDescriptor;
  if (IsUnknownOrZero(item.compressedSize)) item.compressedSize = descriptor.compressedSize;
  if (IsUnknownOrZero(item.uncompressedSize)) item.uncompressedSize = descriptor.uncompressedSize;
  if (item.crc32 == 0) item.crc32 = descriptor.crc32;
}

bool IsSignatureAt(CZIPSource& source, uint64_t offset,
                   std::initializer_list<uint32_t> signatures) {
  uint8_t bytes[kSignatureSize];
  if (source.ReadAt(offset, bytes, kSignatureSize) < kSignatureSize) return false;
  uint32_t found = LoadU32(bytes);
  return std::find(signatures.begin(), signatures.end(), found) != signatures.end();
}

uint64_t CZIPMemberScanner::ScanMembers(CZIPSource& source) {
  members_.clear();
  length_ = source.Length();
  lastReport_ = 0;
  // The first offset at which four bytes can no longer be read: there the walk is over.
  const uint64_t walkEnd = length_ >= kSignatureSize ? length_ - kSignatureSize + 1 : 0;
  uint64_t position = 0;
  for (;;) {
    StopIfAsked();
    uint8_t bytes[kSignatureSize];
    if (source.ReadAt(position, bytes, kSignatureSize) < kSignatureSize) break;
    uint32_t signature = LoadU32(bytes);
    if (!IsBoundarySignature(signature)) {
      // Every offset up to the next signature would only move the walk on by one.
      uint64_t searchEnd = position + kReportStride;
      uint64_t found = source.FindBoundarySignature(position + 1, searchEnd);
      if (found == CZIPSource::kNotFound) {
        uint64_t reached = std::min(searchEnd, walkEnd);
        ReportStepsUpTo(reached);
        if (reached == walkEnd) break;
        position = reached;
        communicator_.SendIdle();
        continue;
      }
      ReportStepsUpTo(found);
      position = found;
      if (source.ReadAt(position, bytes, kSignatureSize) < kSignatureSize) break;
      signature = LoadU32(bytes);
    }
    std::optional<uint64_t> next = OnSignature(source, position, signature);
    if (!next) break;
    // Every step moves forward by construction; the walk must end on any input, so that is
    // enforced here rather than trusted to each step.
    position = std::max(*next, position + 1);
    ReportPosition(position);
    communicator_.SendIdle();
  }
  return members_.size();
}

std::optional<uint64_t> CZIPMemberScanner::OnSignature(CZIPSource& source, uint64_t position,
                                                       uint32_t signature) {
  // Until a member is confirmed, its data is taken to run to the latest boundary met.
  if (!members_.empty()) {
    CZIPItem& last = *members_.back();
    if (!last.HasCompressedSize() || !last.confirmed) last.dataEnd = position;
  }
  switch (signature) {
    case zip::kLocalHeaderSignature:
      return OnLocalHeader(source, position);
    case zip::kDataDescriptorSignature:
      return OnDataDescriptor(source, position);
    default:  // archive extra data, central directory: boundaries only
      return position + 1;
  }
}

std::optional<uint64_t> CZIPMemberScanner::OnLocalHeader(CZIPSource& source, uint64_t position) {
  uint8_t headerBytes[CZIPLocalHeader::kSize];
  if (source.ReadAt(position + kSignatureSize, headerBytes, sizeof headerBytes) <
      sizeof headerBytes)
    return std::nullopt;
  CZIPLocalHeader header = CZIPLocalHeader::Parse(headerBytes);
  if (!IsPlausibleLocalHeader(header)) return position + kPastSignature;
  if (members_.size() >= maxMembers_) {
    SendFormattedText(communicator_, ENG_MSG_LOG, pallis_text::kTooManyMembers,
                      {uint64_t{maxMembers_}, position});
    return std::nullopt;
  }

  members_.push_back(std::make_unique<CZIPItem>());
  CZIPItem& item = *members_.back();
  item.header = header;
  // Both lengths are 16-bit fields, so these buffers stay small whatever the header says.
  item.name.assign(header.nameLength, 0);
  item.extraField.assign(header.extraLength, 0);
  uint64_t nameOffset = position + kLocalHeaderTotal;
  std::size_t nameRead = source.ReadAt(nameOffset, item.name.data(), item.name.size());
  std::size_t extraRead =
      source.ReadAt(nameOffset + nameRead, item.extraField.data(), item.extraField.size());
  if (nameRead < item.name.size() || extraRead < item.extraField.size()) {
    item.dataStart = item.dataEnd = nameOffset + nameRead + extraRead;
    return position + kPastTruncatedHeader;
  }
  ParseExtraField(item);
  item.dataStart = nameOffset + item.name.size() + item.extraField.size();
  if (TakeSizesFromHeader(item)) ConfirmByFollowingSignature(source, item);
  if (item.HasCompressedSize() && item.confirmed) return item.dataEnd;  // skip the data whole
  return position + kPastSignature;
}

void CZIPMemberScanner::ConfirmByFollowingSignature(CZIPSource& source, CZIPItem& item) {
  std::optional<uint64_t> end = item.DeclaredDataEnd();
  if (!end) return;
  // A descriptor stored without its signature sits between the data and the next record.
  std::optional<uint64_t> afterClassic = OffsetAfter(*end, CZIPDataDesc::kClassicSize);
  std::optional<uint64_t> afterZip64 = OffsetAfter(*end, CZIPDataDesc::kZip64Size);
  if (IsSignatureAt(source, *end, kAfterDataSignatures) ||
      (afterClassic && IsSignatureAt(source, *afterClassic, kAfterDescriptorSignatures)) ||
      (afterZip64 && IsSignatureAt(source, *afterZip64, kAfterDescriptorSignatures))) {
    item.dataEnd = *end;
    item.confirmed = true;
  }
}

uint64_t CZIPMemberScanner::OnDataDescriptor(CZIPSource& source, uint64_t position) {
  if (!members_.empty() && members_.back()->header.HasDataDescriptor()) {
    CZIPItem& last = *members_.back();
    auto kind =
        FindZip64Extra(last) != nullptr ? CZIPDataDesc::Kind::kZip64 : CZIPDataDesc::Kind::kClassic;
    uint8_t bytes[CZIPDataDesc::kZip64Size] = {};
    std::size_t size =
        kind == CZIPDataDesc::Kind::kZip64 ? CZIPDataDesc::kZip64Size : CZIPDataDesc::kClassicSize;
    source.ReadAt(position + kSignatureSize, bytes, size);
    const CZIPDataDesc descriptor = CZIPDataDesc::Parse(kind, bytes);
    // A member whose compressed size the record after its data confirmed takes only a
    // descriptor that agrees: any other is stray bytes, and its sizes, trusted, would have the
    // rebuild pad the member with zeros to whatever length they say.
    if (last.confirmed && last.HasCompressedSize() &&
        descriptor.compressedSize != last.compressedSize)
      return position + kSignatureSize;
    last.dataDescriptor = descriptor;
    ApplyDataDescriptor(last);
    if (last.DeclaredDataEnd() == position) last.confirmed = true;
  }
  return position + kSignatureSize;
}

void CZIPMemberScanner::StopIfAsked() const {
  if (communicator_.QueryStop()) throw CKendorException(CKendorException::kStopRequested);
}

void CZIPMemberScanner::ReportStepsUpTo(uint64_t to) {
  // Single steps from the current position report exactly when they first reach a stride past
  // the last report: every position visited so far lies below that mark.
  if (length_ == 0) return;
  while (lastReport_ + kReportStride <= to) ReportPosition(lastReport_ + kReportStride);
}

void CZIPMemberScanner::ReportPosition(uint64_t position) {
  if (length_ == 0 || position < lastReport_ + kReportStride) return;
  double share =
      std::trunc(static_cast<double>(position) * 100.0 / static_cast<double>(length_) * 0.5);
  communicator_.SendProgress(
      static_cast<uint8_t>(std::clamp(share, 0.0, double{kScanShareOfProgress})));
  lastReport_ = position;
}

}  // namespace kendor
