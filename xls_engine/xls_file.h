// xls_file.h -- ombrel's repair object: the run's communicator and options.
#pragma once

#include "communicator.h"
#include "options.h"

namespace kendor {

class CXLSFile5 {
 public:
  // What a run uses when the host passes no options record: no shared formulas.
  static COptions DefaultOptions() { return {0, 1, 0, 1}; }
  // ombrel reads through small windows: records are short and the scan moves a byte at a time.
  static constexpr uint32_t kReadWindowSize = 4096;

  explicit CXLSFile5(const CCommunicator& communicator)
      : communicator_(communicator), options_(DefaultOptions()) {}
  CXLSFile5(const CXLSFile5&) = delete;
  CXLSFile5& operator=(const CXLSFile5&) = delete;

  const CCommunicator& Communicator() const { return communicator_; }
  COptions& Options() { return options_; }

  // Repairs the legacy workbook at `source` into `destination`. Returns 1 when at least one
  // cell or formula range was written, else 0. Never throws.
  int32_t Repair(const TOptionsStruct* options, const std::u16string& source,
                 const std::u16string& destination);

 private:
  const CCommunicator& communicator_;
  COptions options_;
};

}  // namespace kendor
