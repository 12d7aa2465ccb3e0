// zip_file.h -- pallis's repair object: one run from the damaged archive to the rebuilt one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "communicator.h"
#include "file_ex.h"
#include "options.h"
#include "zip_output.h"
#include "zip_scan.h"
#include "zip_source.h"

namespace kendor {

class CZIPFile1 {
 public:
  // pallis has no options of its own.
  static COptions DefaultOptions() { return {0, 0, 0, 0}; }
  // pallis reads member data in large runs.
  static constexpr uint32_t kReadWindowSize = 65536;

  explicit CZIPFile1(const CCommunicator& communicator)
      : communicator_(communicator), options_(DefaultOptions()) {}
  CZIPFile1(const CZIPFile1&) = delete;
  CZIPFile1& operator=(const CZIPFile1&) = delete;

  // Rebuilds the archive at `source` into a well-formed one at `destination`. True when at
  // least one member was recovered. Never throws.
  bool Repair(const std::u16string& source, const std::u16string& destination);

  // The member scan over `source`; the number of members found.
  uint64_t ScanMembers(CFileEx& source);
  uint64_t ScanMembers(CZIPSource& source);
  // Writes the members found into `output`, copying their data from `source`.
  void WriteArchive(CZIPOutputFile& output, CFileEx& source);

  const ZipMemberList& Members() const { return members_; }

 private:
  // The scan and the writer between an opened source and an opened destination.
  uint64_t RepairOpenedSource(CFileEx& input, const std::u16string& destination);

  const CCommunicator& communicator_;
  COptions options_;
  ZipMemberList members_;
  std::vector<uint8_t> copyBuffer_;  // allocated by the writer
};

}  // namespace kendor
