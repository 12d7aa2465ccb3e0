// member_name.h -- turning a member's stored name into a safe relative path.
#ifndef KENDOR_UNPACK_MEMBER_NAME_H
#define KENDOR_UNPACK_MEMBER_NAME_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kendor::unpack {

// Longest file-name component most Linux file systems accept, in bytes.
inline constexpr size_t kMaxComponentBytes = 255;
// Deeper names keep this many folders; the rest of the path joins the file name.
inline constexpr size_t kMaxFolderDepth = 64;
// Longest path below the unpack folder, in bytes. Longer names keep the folders that leave room
// for a whole file name and the rest joins the file name, as with depth: the tree stays
// within the system's 4,096-byte path limit under any reasonable folder, so whoever reads or
// removes it by path (the engines' work folder) reaches every file.
inline constexpr size_t kMaxPathBytes = 2048;

// A stored name as UTF-8: kept when it is valid UTF-8, else read as code page 437, the ZIP
// format's original encoding.
std::string DecodeMemberName(std::span<const uint8_t> rawName);

// The name for log lines: control characters shown as \xNN.
std::string PrintableName(std::string_view name);

struct MemberPath {
  std::vector<std::string> folders;  // folders from the top, each one safe component
  std::string leaf;                  // the file's name; empty for a folder entry
  bool isFolder = false;
  bool changed = false;  // differs from the stored name

  std::string Joined() const;  // '/'-separated, for logs and reports
};

// Splits a name at '/' and '\', drops empty, "." and ".." components and a leading drive
// ("C:"), replaces control characters by '_' and shortens components to kMaxComponentBytes.
// A file name with nothing left becomes "unnamed". Folders past kMaxFolderDepth or
// kMaxPathBytes join the file name (a folder entry drops them).
MemberPath SanitiseMemberName(std::string_view name);

// The n-th name to try for `name` when it is taken: "name", then "name (2).ext", "name (3).ext".
std::string NumberedName(std::string_view name, uint32_t n);

}  // namespace kendor::unpack

#endif  // KENDOR_UNPACK_MEMBER_NAME_H
