// atomic_file.h -- a temporary file beside a destination, renamed over it once complete.
#ifndef KENDOR_SPREADSHEET_ATOMIC_FILE_H
#define KENDOR_SPREADSHEET_ATOMIC_FILE_H

#include <filesystem>

namespace kendor::spreadsheet::detail {

// Creates a new, empty, private file with a unique name in the destination's folder (so that
// the final rename stays on one file system). Unless committed, the file is removed again.
class TempFileBeside {
 public:
  explicit TempFileBeside(const std::filesystem::path& destination);
  ~TempFileBeside();
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Flushes the file to disk, gives it the usual mode for new files and renames it over the
  // destination in one step. Throws SpreadsheetError when any step fails.
  void CommitTo(const std::filesystem::path& destination);

 private:
  std::filesystem::path path_;
  bool committed_ = false;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_ATOMIC_FILE_H
