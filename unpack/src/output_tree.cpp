// output_tree.cpp -- creating folders and files under the unpack folder without ever leaving it.
#include "output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "member_name.h"

namespace kendor::unpack {
namespace {

// Open folder descriptors kept between members: members come grouped by folder, so a small
// cache serves nearly every lookup without approaching the process's descriptor limit.
constexpr size_t kMaxCachedFolders = 64;
// Numbered names tried for one component before giving up on it.
constexpr uint32_t kMaxNumberAttempts = 10000;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

int OpenFolderAt(int parentFd, const std::string& name) {
  return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The member-name rules already guarantee this; checking again here keeps the tree safe on its
// own: one component can never name the parent, the folder itself, or a deeper path.
bool IsSingleComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// True when `errno` says the component is not a folder we may enter (a file or a symlink).
bool IsBlockedComponent(int error) { return error == ELOOP || error == ENOTDIR; }

}  // namespace

std::unique_ptr<OutputTree> OutputTree::Open(const std::filesystem::path& root, uint64_t maxFolders,
                                             const LogSink& log, std::string* error) {
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  FileDescriptor fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<OutputTree>(new OutputTree(std::move(fd), maxFolders, log));
}

OutputTree::OutputTree(FileDescriptor rootFd, uint64_t maxFolders, const LogSink& log)
    : log_(log), maxFolders_(maxFolders) {
  root_.fd = std::move(rootFd);
}

OutputTree::~OutputTree() = default;

std::string OutputTree::Describe(const Folder* folder, const std::string& name) const {
  return folder->path.empty() ? name : folder->path + "/" + name;
}

void OutputTree::CloseCachedFolders() {
  for (Folder* folder : openFolders_) folder->fd.Reset();
  openFolders_.clear();
}

bool OutputTree::EnsureOpen(Folder* folder) {
  if (folder->fd.valid()) return true;
  if (!EnsureOpen(folder->parent)) return false;
  folder->fd.Reset(OpenFolderAt(folder->parent->fd.get(), folder->name));
  if (!folder->fd.valid()) {
    Tell(LogMessage::kFolderUnreachable, {folder->path, std::strerror(errno)});
    return false;
  }
  openFolders_.push_back(folder);
  return true;
}

OutputTree::Folder* OutputTree::AddChild(Folder* parent, const std::string& component) {
  if (!IsSingleComponent(component)) {
    Tell(LogMessage::kNameNotOneComponent, {component});
    return nullptr;
  }
  if (folders_ >= maxFolders_) {
    // Told once: every member after it that needs a new folder is skipped the same way.
    if (folders_++ == maxFolders_) Tell(LogMessage::kFolderLimit, {std::to_string(maxFolders_)});
    return nullptr;
  }
  if (!EnsureOpen(parent)) return nullptr;
  uint32_t& next = parent->nextNumber.try_emplace(component, 1).first->second;
  for (uint32_t n = next; n < next + kMaxNumberAttempts; ++n) {
    std::string name = NumberedName(component, n);
    bool created = ::mkdirat(parent->fd.get(), name.c_str(), kFolderMode) == 0;
    if (!created && errno != EEXIST) {
      Tell(LogMessage::kFolderNotMade, {Describe(parent, name), std::strerror(errno)});
      return nullptr;
    }
    FileDescriptor fd(OpenFolderAt(parent->fd.get(), name));
    if (!fd.valid()) {
      if (IsBlockedComponent(errno)) continue;  // a file or a symbolic link holds the name
      Tell(LogMessage::kFolderNotMade, {Describe(parent, name), std::strerror(errno)});
      return nullptr;
    }
    if (created) ++foldersCreated_;
    ++folders_;
    auto child = std::make_unique<Folder>();
    child->name = name;
    child->path = Describe(parent, name);
    child->parent = parent;
    child->fd = std::move(fd);
    if (n != 1) Tell(LogMessage::kFolderNameTaken, {Describe(parent, component), child->path});
    next = n + 1;
    openFolders_.push_back(child.get());
    return parent->children.emplace(component, std::move(child)).first->second.get();
  }
  Tell(LogMessage::kNoFreeName, {Describe(parent, component)});
  return nullptr;
}

OutputTree::Folder* OutputTree::ResolveFolder(const std::vector<std::string>& components) {
  if (openFolders_.size() >= kMaxCachedFolders) CloseCachedFolders();
  Folder* folder = &root_;
  for (const std::string& component : components) {
    auto found = folder->children.find(component);
    folder = found != folder->children.end() ? found->second.get() : AddChild(folder, component);
    if (folder == nullptr) return nullptr;
  }
  return EnsureOpen(folder) ? folder : nullptr;
}

std::optional<OutputTree::CreatedFile> OutputTree::CreateFile(Folder* folder,
                                                              const std::string& leaf) {
  if (!IsSingleComponent(leaf)) {
    Tell(LogMessage::kNameNotOneComponent, {leaf});
    return std::nullopt;
  }
  uint32_t& next = folder->nextNumber.try_emplace(leaf, 1).first->second;
  for (uint32_t n = next; n < next + kMaxNumberAttempts; ++n) {
    std::string name = NumberedName(leaf, n);
    FileDescriptor fd(::openat(folder->fd.get(), name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (fd.valid()) {
      next = n + 1;
      return CreatedFile{std::move(fd), Describe(folder, name)};
    }
    if (errno != EEXIST) {
      Tell(LogMessage::kFileNotCreated, {Describe(folder, name), std::strerror(errno)});
      return std::nullopt;
    }
  }
  Tell(LogMessage::kNoFreeName, {Describe(folder, leaf)});
  return std::nullopt;
}

}  // namespace kendor::unpack
