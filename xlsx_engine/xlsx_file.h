// xlsx_file.h -- tessary's repair object: the run's communicator and options.
#pragma once

#include "communicator.h"
#include "file_type.h"
#include "options.h"

namespace kendor {

class CXLSXFile5 : public CFileType {
 public:
  explicit CXLSXFile5(const CCommunicator& communicator)
      : communicator_(communicator), options_(COptions::TessaryDefaults()) {}

  const CCommunicator& Communicator() const { return communicator_; }
  COptions& Options() { return options_; }

 private:
  const CCommunicator& communicator_;
  COptions options_;
};

}  // namespace kendor
