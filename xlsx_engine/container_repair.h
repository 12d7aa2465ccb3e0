// container_repair.h -- the damaged container rebuilt by pallis, loaded for the one call.
#pragma once

#include <string>

namespace kendor {

// Has pallis (loaded from this library's own folder for the one call) rebuild the container at
// `source` into `archive`. False when pallis is missing or recovered nothing.
bool RepairContainer(const std::u16string& source, const std::u16string& archive);

}  // namespace kendor
