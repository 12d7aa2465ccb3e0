// folder_listing.h -- the work folder listed in a stable order, parts found by name, folders
// emptied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kendor {

// Unpacked trees come from damaged archives: a walk goes no deeper than this.
inline constexpr int kMaxFolderDepth = 64;

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  bool isFolder = false;
};
// The entries of `folder` (symbolic links are neither followed nor listed as folders) in a
// stable order: by name ignoring case, digit runs compared as numbers (sheet2 before sheet10).
std::vector<FolderEntry> ListFolder(const std::string& folder);

// Depth-first search under `folder` for a file (or, with `wantFolder`, a folder) whose name
// equals `name` ignoring case; entries are visited in ListFolder order and the first match
// wins. The full path, or empty.
std::string FindPart(const std::string& folder, std::string_view name, bool wantFolder);

// Deletes everything inside `folder`, leaving the folder itself. True when everything went.
bool DeleteFolderContents(const std::string& folder);

}  // namespace kendor
