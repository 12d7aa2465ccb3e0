// zip_rebuild.h -- writing the members found by the scan into a new, well-formed archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "communicator.h"
#include "file_ex.h"
#include "zip_output.h"
#include "zip_records.h"
#include "zip_scan.h"

namespace kendor {

// Writes every member, in the order found, with a repaired local header, its name (replaced
// when it cannot serve as a file name), its extra field carrying a fresh ZIP64 entry and its
// compressed data copied unchanged; then the central directory, the ZIP64 end record, its
// locator and the classic end record. Nothing is decompressed and no CRC-32 is computed.
class CZIPArchiveWriter {
 public:
  static constexpr std::size_t kCopyBufferSize = 4194304;

  // `copyBuffer` carries data and padding. No member's data or padding is longer than the
  // source, so it is grown to the source's length when that is below kCopyBufferSize: a small
  // archive does not pay for clearing megabytes it never uses.
  CZIPArchiveWriter(const CCommunicator& communicator, CZIPOutputFile& output, CFileEx& source,
                    std::vector<uint8_t>& copyBuffer);

  // The whole archive. Sends the member log lines, member records and the writer's progress
  // (50 to 100 %); throws CKendorException when the host asks to stop.
  void WriteArchive(ZipMemberList& members);

  // Sets the member's text name, replacing a name that cannot serve as a file name.
  void FixMemberName(CZIPItem& item);
  // Settles the size to write, rewrites the header and extra field for the output and sends
  // the member record.
  void PrepareMemberHeader(CZIPItem& item, uint64_t sourceLength);
  void WriteLocalEntry(const CZIPItem& item);
  void WriteCentralEntry(const CZIPItem& item);
  void WriteZip64EndRecord(uint64_t count, uint64_t directorySize, uint64_t directoryOffset);
  void WriteZip64EndLocator(uint64_t zip64RecordOffset);
  void WriteEndRecord(uint64_t count, uint64_t directorySize, uint64_t directoryOffset);

  // Copies up to `count` bytes from the source's position; the bytes copied.
  uint64_t CopyBytes(uint64_t count);
  void ZeroFill(uint64_t count);

 private:
  void StopIfAsked() const;
  void SendProgressAfter(std::size_t index, std::size_t count) const;

  const CCommunicator& communicator_;
  CZIPOutputFile& output_;
  CFileEx& source_;
  std::vector<uint8_t>& copyBuffer_;
};

}  // namespace kendor
