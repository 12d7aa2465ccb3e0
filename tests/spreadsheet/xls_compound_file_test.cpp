// xls_compound_file_test.cpp -- the compound file writer's streams read back by xlrd's own
// compound-document reader, across the mini-stream cutoff and past the 109 allocation table
// sectors the header can list.
#include "xls_compound_file.h"

#include <gtest/gtest.h>

#include <string>

#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::RunCommand;
using testing::ScratchFolder;

std::string Pattern(std::size_t begin, std::size_t end) {
  std::string bytes;
  for (std::size_t i = begin; i < end; ++i)
    bytes.push_back(static_cast<char>((i * 7 + i / 251) % 256));
  return bytes;
}

// Writes `size` bytes of the pattern in pieces, patching "HEAD" and "MIDDLE" in afterwards
// (in the buffer for small streams, in the file already written for large ones).
void WriteStream(const std::filesystem::path& file, std::size_t size) {
  detail::CompoundFileWriter writer(file);
  constexpr std::size_t kPiece = 100'003;
  for (std::size_t at = 0; at < size; at += kPiece)
    writer.Append(Pattern(at, std::min(size, at + kPiece)));
  if (size >= 4) writer.Patch(0, "HEAD");
  if (size / 2 + 6 <= size) writer.Patch(size / 2, "MIDDLE");
  writer.Finish();
}

TEST(XlsCompoundFile, StreamsOfEverySizeReadBackWhole) {
  // Mini stream below 4096 bytes; one to many regular sectors above; 8 MiB needs 129
  // allocation table sectors, past the header's 109.
  const std::size_t sizes[] = {1, 64, 100, 4095, 4096, 5000, 512 * 1024, 8 * 1024 * 1024};
  ScratchFolder folder;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const auto file = folder.Path() / ("stream" + std::to_string(size) + ".xls");
    WriteStream(file, size);
    std::string output;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " KENDOR_READ_COMPOUND_FILE_PY " " + file.string() +
                             " " + std::to_string(size),
                         output),
              0)
        << output;
    EXPECT_EQ(output, "ok\n");
    // Whole sectors after the header: the stream, the directory and the tables.
    EXPECT_EQ(std::filesystem::file_size(file) % 512, 0u);
  }
}

}  // namespace
}  // namespace kendor::spreadsheet
