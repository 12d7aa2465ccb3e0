// container_repair.h -- the damaged container rebuilt by pallis, loaded for the one call.
#pragma once

#include <string>

#include "communicator.h"

namespace kendor {

// Has pallis (loaded from this library's own folder for the one call) rebuild the container at
// `source` into `archive`. False when pallis is missing or recovered nothing. pallis's errors
// (a rebuilt archive it could not write, on a full temporary folder say) go to `communicator`'s
// host as pallis words them; its progress and member lines are not passed on.
bool RepairContainer(const std::u16string& source, const std::u16string& archive,
                     const CCommunicator& communicator);

}  // namespace kendor
