// list_shard.h -- the part of a batch's file list that one of several machines repairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kendor::cli {

// The index-th of count parts of a list, counted from 0 (as array jobs number their tasks).
struct ListShard {
  uint32_t index = 0;
  uint32_t count = 1;
};

// "K/N" with 0 <= K < N <= kMaxShards, or nothing.
inline constexpr uint32_t kMaxShards = 1000000;
std::optional<ListShard> ParseListShard(std::string_view text);

// Whether the file falls in the shard. A file's shard follows from its path alone (a hash of
// its bytes), so every machine given the same files in any order splits them the same way,
// and each file is repaired by exactly one of them.
bool InShard(std::string_view path, const ListShard& shard);

// The files of the list that fall in the shard, in the list's order.
std::vector<std::string> FilesInShard(const std::vector<std::string>& files,
                                      const ListShard& shard);

}  // namespace kendor::cli
