// unpacking.h -- the rebuilt archive unpacked into the work folder, its events told to the host.
#pragma once

#include <string>

#include "communicator.h"

namespace kendor {

// Unpacks the rebuilt archive into `folder`, keeping its folder tree. Damaged, renamed or skipped
// members are told to the host as log lines, each one of the library's texts in the host's
// language. False when no file could be written.
bool UnpackContainer(const std::string& archive, const std::string& folder,
                     const CCommunicator& communicator);

}  // namespace kendor
