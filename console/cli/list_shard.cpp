// list_shard.cpp -- splitting a batch's file list among machines by a hash of each path.
#include "list_shard.h"

#include <charconv>

namespace kendor::cli {
namespace {

std::optional<uint32_t> WholeNumber(std::string_view text) {
  uint32_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// 64-bit FNV-1a: fixed by its definition, so the split never changes between versions or
// machines, unlike std::hash.
uint64_t PathHash(std::string_view path) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : path) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3u;
  }
  return hash;
}

}  // namespace

std::optional<ListShard> ParseListShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {};
  const std::optional<uint32_t> index = WholeNumber(text.substr(0, slash));
  const std::optional<uint32_t> count = WholeNumber(text.substr(slash + 1));
  if (!index || !count || *count == 0 || *count > kMaxShards || *index >= *count) return {};
  return ListShard{*index, *count};
}

bool InShard(std::string_view path, const ListShard& shard) {
  return PathHash(path) % shard.count == shard.index;
}

std::vector<std::string> FilesInShard(const std::vector<std::string>& files,
                                      const ListShard& shard) {
  std::vector<std::string> kept;
  for (const std::string& file : files)
    if (InShard(file, shard)) kept.push_back(file);
  return kept;
}

}  // namespace kendor::cli
