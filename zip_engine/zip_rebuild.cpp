// zip_rebuild.cpp -- the archive writer: member entries, central directory and end records.
#include "zip_rebuild.h"

#include <algorithm>
#include <cmath>

#include "exceptions.h"
#include "kendor/byte_order.h"
#include "kendor/engine_abi.h"
#include "kendor/unicode.h"
#include "message_text.h"
#include "text_ids.h"
#include "zip_extra_field.h"
#include "zip_member_name.h"

namespace kendor {

namespace {

constexpr uint8_t kVersionMadeBy = 62;  // format version 6.2, host system 0
constexpr uint8_t kHostSystem = 0;
constexpr uint16_t kZip64VersionNeeded = 45;
// The highest "version needed" the format defines. A header asking for more is damaged, and
// readers refuse such members or the whole archive.
constexpr uint16_t kHighestVersionNeeded = 63;
constexpr uint64_t kZip64EndRecordRest = 44;
constexpr std::size_t kZip64EntrySize = 28;
constexpr std::size_t kZip64SizesLength = 16;
constexpr uint16_t kMaxClassicCount = 0xFFFF;
constexpr uint8_t kWriterStartPercent = 50;

uint32_t Fit32(uint64_t value) {
  return value < zip::kZip64Marker ? static_cast<uint32_t>(value) : zip::kZip64Marker;
}
uint16_t FitCount(uint64_t count) {
  return count > kMaxClassicCount ? kMaxClassicCount : static_cast<uint16_t>(count);
}

// How many data bytes the source holds for the member, from its data start to where the scan
// took its data to end (or to the end of the source when that is unknown).
uint64_t AvailableData(const CZIPItem& item, uint64_t sourceLength) {
  if (item.dataStart == kUnknownSize || item.dataEnd == kUnknownSize) {
    return item.dataStart != kUnknownSize && sourceLength > item.dataStart
               ? sourceLength - item.dataStart
               : 0;
  }
  return item.dataEnd < item.dataStart ? 0 : item.dataEnd - item.dataStart;
}

// The compressed size the member states, if it states one. A zero under flag bit 3 is the
// placeholder of a streamed member whose real size was to follow in a descriptor: taking it at
// its word would throw the data away.
std::optional<uint64_t> StatedCompressedSize(const CZIPItem& item) {
  uint64_t stated;
  if (item.HasCompressedSize())
    stated = item.compressedSize;
  else if (item.header.compressedSize != zip::kZip64Marker)
    stated = item.header.compressedSize;
  else
    return std::nullopt;
  if (stated == 0 && item.header.HasDataDescriptor()) return std::nullopt;
  return stated;
}

// The ZIP64 extended-information entry: sizes, local header offset and disk number.
std::vector<uint8_t> BuildZip64Entry(const CZIPItem& item, uint32_t headerUncompressedSize) {
  std::vector<uint8_t> data(kZip64EntrySize, 0);
  if (const CExtraFieldDataEntry* old = FindZip64Extra(item))
    std::copy_n(old->data.begin(), kZip64SizesLength, data.begin());
  if (item.uncompressedSize != kUnknownSize)
    StoreU64(data.data(), item.uncompressedSize);
  else if (headerUncompressedSize != zip::kZip64Marker)
    StoreU64(data.data(), headerUncompressedSize);
  StoreU64(data.data() + 8, item.compressedSize);
  StoreU64(data.data() + 16, item.outputHeaderOffset);
  StoreU32(data.data() + 24, 0);
  return data;
}

void SendMemberRecord(const CCommunicator& communicator, const CZIPItem& item, uint64_t declared,
                      float share) {
  PallisItemRecord record{};
  record.name = item.displayName.c_str();
  record.declaredCompressedSize = declared;
  record.uncompressedSize = item.uncompressedSize == kUnknownSize ? 0 : item.uncompressedSize;
  record.share = share;
  communicator.Send(ENG_MSG_ZIP_ITEM, reinterpret_cast<uintptr_t>(&record));
}

}  // namespace

CZIPArchiveWriter::CZIPArchiveWriter(const CCommunicator& communicator, CZIPOutputFile& output,
                                     CFileEx& source, std::vector<uint8_t>& copyBuffer)
    : communicator_(communicator), output_(output), source_(source), copyBuffer_(copyBuffer) {
  const auto wanted = static_cast<std::size_t>(
      std::clamp<uint64_t>(source.GetLength(), 1, uint64_t{kCopyBufferSize}));
  if (copyBuffer_.size() < wanted) copyBuffer_.resize(wanted);
}

void CZIPArchiveWriter::WriteArchive(ZipMemberList& members) {
  const uint64_t sourceLength = source_.GetLength();
  const std::size_t count = members.size();
  for (std::size_t i = 0; i < count; ++i) {
    CZIPItem& item = *members[i];
    StopIfAsked();
    FixMemberName(item);
    SendFormattedText(communicator_, ENG_MSG_LOG, pallis_text::kRepairZipItem, {item.displayName});
    item.outputHeaderOffset = output_.GetPosition();
    PrepareMemberHeader(item, sourceLength);
    WriteLocalEntry(item);
    SendProgressAfter(i, count);
  }
  const uint64_t directoryOffset = output_.GetPosition();
  for (const auto& item : members) {
    StopIfAsked();
    WriteCentralEntry(*item);
  }
  const uint64_t directorySize = output_.GetPosition() - directoryOffset;
  const uint64_t zip64RecordOffset = output_.GetPosition();
  WriteZip64EndRecord(count, directorySize, directoryOffset);
  WriteZip64EndLocator(zip64RecordOffset);
  WriteEndRecord(count, directorySize, directoryOffset);
}

void CZIPArchiveWriter::FixMemberName(CZIPItem& item) {
  item.displayName = DecodeMemberName(item.name);
  if (!IsValidFileName(item.displayName)) {
    std::string replacement = NextReplacementName();
    item.name.assign(replacement.begin(), replacement.end());
    item.header.nameLength = static_cast<uint16_t>(item.name.size());
    item.displayName.assign(replacement.begin(), replacement.end());
  } else if ((item.header.flags & zip::kFlagUtf8Name) != 0 && !IsValidUtf8(NameBytes(item.name))) {
    // A name flagged as UTF-8 that is not makes strict readers refuse the whole archive.
    item.header.flags &= static_cast<uint16_t>(~zip::kFlagUtf8Name);
  }
}

void CZIPArchiveWriter::PrepareMemberHeader(CZIPItem& item, uint64_t sourceLength) {
  CZIPLocalHeader& header = item.header;
  uint64_t declared;
  float share;
  if (item.HasCompressedSize() && item.confirmed) {
    declared = item.compressedSize;
    share = 1.0f;
  } else {
    // Never more than the source holds for the member, whatever its header claims.
    uint64_t available = AvailableData(item, sourceLength);
    std::optional<uint64_t> stated = StatedCompressedSize(item);
    declared = stated.value_or(0);
    item.compressedSize = stated ? std::min(*stated, available) : available;
    share = declared == 0 ? -1.0f
                          : static_cast<float>(static_cast<double>(item.compressedSize) /
                                               static_cast<double>(declared));
  }

  header.flags &=
      static_cast<uint16_t>(~zip::kFlagDataDescriptor);  // no descriptors follow the data
  const uint32_t storedUncompressedSize = header.uncompressedSize;
  header.compressedSize = Fit32(item.compressedSize);
  if (item.uncompressedSize != kUnknownSize) header.uncompressedSize = Fit32(item.uncompressedSize);
  if (item.crc32 != 0) header.crc32 = item.crc32;
  // Readers take the ZIP64 entry's fields in order for each header field that defers to it,
  // and the entry always holds both sizes: so either both defer or neither does.
  if (header.compressedSize == zip::kZip64Marker || header.uncompressedSize == zip::kZip64Marker)
    header.compressedSize = header.uncompressedSize = zip::kZip64Marker;
  if (header.versionNeeded > kHighestVersionNeeded) header.versionNeeded = kZip64VersionNeeded;

  ReplaceZip64Entry(item, BuildZip64Entry(item, storedUncompressedSize));
  RebuildExtraField(item);
  SendMemberRecord(communicator_, item, declared, share);
}

void CZIPArchiveWriter::WriteLocalEntry(const CZIPItem& item) {
  uint8_t record[4 + CZIPLocalHeader::kSize];
  StoreU32(record, zip::kLocalHeaderSignature);
  item.header.Store(record + 4);
  output_.Write(record, sizeof record);
  output_.Write(item.name);
  output_.Write(item.extraField);
  source_.Seek(static_cast<int64_t>(item.dataStart), CFile::begin);
  uint64_t copied = CopyBytes(item.compressedSize);
  // The data written always matches the size the header states.
  if (copied < item.compressedSize) ZeroFill(item.compressedSize - copied);
}

void CZIPArchiveWriter::WriteCentralEntry(const CZIPItem& item) {
  const CZIPLocalHeader& header = item.header;
  uint32_t offset = Fit32(item.outputHeaderOffset);
  uint32_t compressedSize = header.compressedSize;
  uint32_t uncompressedSize = header.uncompressedSize;
  // The offset comes third in the ZIP64 entry: readers find it there only when both sizes
  // defer to the entry too.
  if (offset == zip::kZip64Marker) compressedSize = uncompressedSize = zip::kZip64Marker;
  RecordBuilder entry;
  entry.U32(zip::kCentralHeaderSignature)
      .U8(kVersionMadeBy)
      .U8(kHostSystem)
      .U16(header.versionNeeded)
      .U16(header.flags)
      .U16(header.method)
      .U16(header.time)
      .U16(header.date)
      .U32(header.crc32)
      .U32(compressedSize)
      .U32(uncompressedSize)
      .U16(header.nameLength)
      .U16(header.extraLength)
      .U16(0)  // comment length
      .U16(0)  // disk number
      .U16(0)  // internal attributes
      .U32(0)  // external attributes
      .U32(offset)
      .Bytes(item.name)
      .Bytes(item.extraField);
  output_.Write(entry.Data());
}

void CZIPArchiveWriter::WriteZip64EndRecord(uint64_t count, uint64_t directorySize,
                                            uint64_t directoryOffset) {
  RecordBuilder record;
  record.U32(zip::kZip64EndSignature)
      .U64(kZip64EndRecordRest)
      .U8(kVersionMadeBy)
      .U8(kHostSystem)
      .U16(kZip64VersionNeeded)
      .U32(0)  // this disk
      .U32(0)  // disk holding the directory
      .U64(count)
      .U64(count)
      .U64(directorySize)
      .U64(directoryOffset);
  output_.Write(record.Data());
}

void CZIPArchiveWriter::WriteZip64EndLocator(uint64_t zip64RecordOffset) {
  RecordBuilder record;
  record.U32(zip::kZip64LocatorSignature).U32(0).U64(zip64RecordOffset).U32(1);
  output_.Write(record.Data());
}

void CZIPArchiveWriter::WriteEndRecord(uint64_t count, uint64_t directorySize,
                                       uint64_t directoryOffset) {
  RecordBuilder record;
  record.U32(zip::kEndOfCentralSignature)
      .U16(0)
      .U16(0)
      .U16(FitCount(count))
      .U16(FitCount(count))
      .U32(Fit32(directorySize))
      .U32(Fit32(directoryOffset))
      .U16(0);  // comment length
  output_.Write(record.Data());
}

uint64_t CZIPArchiveWriter::CopyBytes(uint64_t count) {
  uint64_t copied = 0;
  while (copied < count) {
    std::size_t piece =
        static_cast<std::size_t>(std::min<uint64_t>(count - copied, copyBuffer_.size()));
    std::size_t got = source_.Read(copyBuffer_.data(), piece);
    output_.Write(copyBuffer_.data(), got);
    copied += got;
    if (got < piece) break;
  }
  return copied;
}

void CZIPArchiveWriter::ZeroFill(uint64_t count) {
  std::fill(copyBuffer_.begin(), copyBuffer_.end(), 0);
  while (count > 0) {
    std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(count, copyBuffer_.size()));
    output_.Write(copyBuffer_.data(), piece);
    count -= piece;
  }
}

void CZIPArchiveWriter::StopIfAsked() const {
  if (communicator_.QueryStop()) throw CKendorException(CKendorException::kStopRequested);
}

void CZIPArchiveWriter::SendProgressAfter(std::size_t index, std::size_t count) const {
  double share =
      std::trunc(static_cast<double>(index + 1) * 100.0 / static_cast<double>(count) * 0.5);
  communicator_.SendProgress(static_cast<uint8_t>(kWriterStartPercent + std::min(share, 50.0)));
}

}  // namespace kendor
