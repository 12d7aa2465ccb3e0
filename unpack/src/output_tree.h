// output_tree.h -- creating folders and files under the unpack folder without ever leaving it.
//
// Every path component is opened relative to its parent with O_NOFOLLOW, so a symbolic link
// (planted by an earlier member, already in the folder, or swapped in while we run) is never
// followed; a component that exists as anything but a folder is replaced by a numbered
// sibling. Files are created with O_EXCL, so nothing is overwritten: a taken name gets the next
// free " (n)" suffix. Resolved folders are remembered, so thousands of members in a few
// folders cost one openat each for their file.
#ifndef KENDOR_UNPACK_OUTPUT_TREE_H
#define KENDOR_UNPACK_OUTPUT_TREE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_descriptor.h"
#include "kendor/unpack/unpack.h"

namespace kendor::unpack {

class OutputTree {
 public:
  // Opens `root`, creating it (and its parents) when missing. At most `maxFolders` folders are
  // made under it.
  static std::unique_ptr<OutputTree> Open(const std::filesystem::path& root, uint64_t maxFolders,
                                          const LogSink& log, std::string* error);

  struct Folder;

  // The folder for these sanitised components, created as needed; nothing on failure (logged).
  Folder* ResolveFolder(const std::vector<std::string>& components);

  struct CreatedFile {
    FileDescriptor fd;
    std::string path;  // relative to the root, '/'-separated
  };
  // Creates a new file named `leaf` (or its first free numbered form) in `folder`.
  std::optional<CreatedFile> CreateFile(Folder* folder, const std::string& leaf);

  uint64_t foldersCreated() const { return foldersCreated_; }
  ~OutputTree();

  struct Folder {
    std::string name;  // on disk; may be a numbered form of the member's component
    std::string path;  // relative to the root
    Folder* parent = nullptr;
    FileDescriptor fd;                                                  // open while cached
    std::unordered_map<std::string, std::unique_ptr<Folder>> children;  // by member component
    std::unordered_map<std::string, uint32_t> nextNumber;  // by wanted name: first n to try
  };

 private:
  OutputTree(FileDescriptor rootFd, uint64_t maxFolders, const LogSink& log);

  Folder* AddChild(Folder* parent, const std::string& component);
  bool EnsureOpen(Folder* folder);
  void CloseCachedFolders();
  std::string Describe(const Folder* folder, const std::string& name) const;

  Folder root_;
  // Hands an event to the log sink, when there is one.
  void Tell(LogMessage message, std::vector<std::string> arguments) const {
    if (log_) log_(LogEvent{message, std::move(arguments)});
  }

  const LogSink& log_;
  std::vector<Folder*> openFolders_;  // folders other than the root whose fd is open
  uint64_t foldersCreated_ = 0;
  uint64_t maxFolders_;
  uint64_t folders_ = 0;  // folders resolved below the root, made here or found
};

}  // namespace kendor::unpack

#endif  // KENDOR_UNPACK_OUTPUT_TREE_H
