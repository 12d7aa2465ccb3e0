// missing_parts.h -- the parts a damaged local header hid, taken from the source's own directory.
#pragma once

#include <string>

#include "communicator.h"
#include "kendor/unpack/unpack.h"

namespace kendor {

// Unpacks the source itself a second time (through its own central directory when that is
// sound) into a fresh temporary folder, and moves into `workFolder` every file it lacks or holds
// shorter: a member whose local header is damaged is invisible to a local-header scan but still
// listed in the directory. Members that the first unpacking (`first`) wrote whole, or skipped
// for a reason this one would meet again, are not unpacked again, so a sound package costs a
// directory read and nothing more; the unpacking draws on the run's `limits` like the first.
// The events that stop members (shared data, the run's space, the member and folder bounds) are
// told to the host; the rest would repeat the first unpacking's. True when a file was taken over.
bool MoveMissingParts(const std::string& source, const std::string& workFolder,
                      const unpack::UnpackReport& first, unpack::UnpackLimits limits,
                      const CCommunicator& communicator);

}  // namespace kendor
