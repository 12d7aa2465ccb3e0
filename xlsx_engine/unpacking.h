// unpacking.h -- the rebuilt archive unpacked into the work folder under the run's temporary
// space, its events told to the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "communicator.h"
#include "kendor/unpack/unpack.h"

namespace kendor {

// The bytes a run may write into the temporary folder for a source of `sourceBytes`: the
// rebuilt archive and both unpackings together.
uint64_t TemporarySpaceFor(uint64_t sourceBytes);

// Whether a member is one the part readers may open: they read XML parts (".xml", ".rels"),
// found by name, and every file of a folder named "worksheets"; nothing else.
bool IsWorkbookPart(std::string_view name);

// The limits of a run's unpackings: its shared temporary space, and only the workbook's parts.
unpack::UnpackLimits PackageUnpackLimits(unpack::SharedSpace& space);

// One of the unpacker's events as a log line, in the host's language.
void SendUnpackEvent(const CCommunicator& communicator, const unpack::LogEvent& event);

// Unpacks the rebuilt archive into `folder`, keeping its folder tree. Damaged, renamed or skipped
// members are told to the host as log lines, each one of the library's texts in the host's
// language; `report` receives what became of each member. False when no file could be written.
bool UnpackContainer(const std::string& archive, const std::string& folder,
                     const unpack::UnpackLimits& limits, const CCommunicator& communicator,
                     unpack::UnpackReport& report);

}  // namespace kendor
