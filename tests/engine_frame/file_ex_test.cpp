// CFileEx: windows, fault-tolerant sector reads, end-of-file flag and re-opening.
#include "file_ex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kendor {
namespace {

// The two window sizes the engines read through.
constexpr uint32_t kSmallWindow = 4096;
constexpr uint32_t kLargeWindow = 65536;

namespace fs = std::filesystem;

// A CFileEx whose platform reads fail wherever they touch a bad byte range, and which records
// every platform read it makes.
class FaultyFile : public CFileEx {
 public:
  explicit FaultyFile(uint32_t windowSize, uint32_t sectorSize = 512)
      : CFileEx(windowSize), sectorSize_(sectorSize) {}
  void AddBadRange(uint64_t first, uint64_t stop) { bad_.emplace_back(first, stop); }
  std::vector<std::pair<uint64_t, std::size_t>> reads;

 protected:
  ssize_t PlatformRead(void* buffer, std::size_t count, uint64_t offset) override {
    reads.emplace_back(offset, count);
    for (auto [first, stop] : bad_)
      if (offset < stop && offset + count > first) return -1;
    return CFileEx::PlatformRead(buffer, count, offset);
  }
  uint32_t QuerySectorSize() override { return sectorSize_; }

 private:
  uint32_t sectorSize_;
  std::vector<std::pair<uint64_t, uint64_t>> bad_;
};

class CFileExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("cfileex_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file whose byte i is (i * 7 + seed) & 0xFF, so every offset is recognisable.
  std::string MakeFile(const std::string& name, std::size_t size, int seed = 1) {
    std::string path = (folder_ / name).string();
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
  }
  static uint8_t Expected(std::size_t i, int seed = 1) {
    return static_cast<uint8_t>((i * 7 + seed) & 0xFF);
  }

  fs::path folder_;
};

TEST_F(CFileExTest, UnreadableSectorReadsAsZerosWithoutEndFlag) {
  struct Case {
    const char* what;
    uint32_t sectorSize;
    uint64_t badFirst, badEnd;    // the failing bytes
    uint64_t zeroFirst, zeroEnd;  // what must come back as zeros: the sectors holding them
  } cases[] = {
      {"one 512-byte sector", 512, 5000, 5001, 4608, 5120},
      {"sector size unknown: 512-byte pieces", 0, 5000, 5001, 4608, 5120},
      {"4 KiB sectors", 4096, 5000, 5001, 4096, 8192},
  };
  const std::string path = MakeFile("bad.bin", 20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFile file(kSmallWindow, c.sectorSize);
    file.AddBadRange(c.badFirst, c.badEnd);
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    EXPECT_EQ(c.sectorSize == 0 ? 512u : c.sectorSize, file.SectorSize());
    std::vector<uint8_t> data(12000);
    ASSERT_EQ(data.size(), file.Read(data.data(), data.size()));
    EXPECT_FALSE(file.IsEOF());
    for (std::size_t i = 0; i < data.size(); ++i) {
      bool zero = i >= c.zeroFirst && i < c.zeroEnd;
      ASSERT_EQ(zero ? 0 : Expected(i), data[i]) << "offset " << i;
    }
  }
}

TEST_F(CFileExTest, ReadAcrossTheEndDeliversWhatIsThereAndSetsTheFlagUntilTheNextSeek) {
  const std::string path = MakeFile("end.bin", 1000);
  CFileEx file(kLargeWindow);
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  file.Seek(990, CFile::begin);
  uint8_t buffer[100];
  EXPECT_EQ(10u, file.Read(buffer, sizeof buffer));
  EXPECT_EQ(Expected(995), buffer[5]);
  EXPECT_TRUE(file.IsEOF());
  EXPECT_EQ(1000u, file.GetPosition());
  file.Seek(0, CFile::begin);
  EXPECT_FALSE(file.IsEOF());
  // No bound check on Seek: past the end is allowed, and reads there deliver nothing.
  EXPECT_EQ(5000u, file.Seek(5000, CFile::begin));
  EXPECT_EQ(0u, file.Read(buffer, 1));
  EXPECT_TRUE(file.IsEOF());
  EXPECT_EQ(0u, file.Read(buffer, 0));
}

TEST_F(CFileExTest, ReopeningGivesTheNewFilesBytesNeverCachedOnes) {
  const std::string first = MakeFile("first.bin", 3000, 1);
  const std::string second = MakeFile("second.bin", 3000, 2);
  CFileEx file(kSmallWindow);
  uint8_t buffer[16];
  ASSERT_TRUE(file.Open(first, CFile::modeRead));
  ASSERT_EQ(sizeof buffer, file.Read(buffer, sizeof buffer));
  EXPECT_EQ(Expected(0, 1), buffer[0]);
  file.Seek(2990, CFile::begin);
  file.Read(buffer, sizeof buffer);
  EXPECT_TRUE(file.IsEOF());
  file.Close();
  EXPECT_FALSE(file.IsEOF());
  ASSERT_TRUE(file.Open(second, CFile::modeRead));
  EXPECT_EQ(0u, file.GetPosition());
  EXPECT_FALSE(file.IsEOF());
  ASSERT_EQ(sizeof buffer, file.Read(buffer, sizeof buffer));
  for (std::size_t i = 0; i < sizeof buffer; ++i) EXPECT_EQ(Expected(i, 2), buffer[i]);
}

TEST_F(CFileExTest, WindowsAreRefilledByTheChoiceRule) {
  const std::string path = MakeFile("windows.bin", 65536);
  FaultyFile file(4096, 4096);
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  uint8_t byte;
  // Each step: position read, and the window refill it causes (offset), or none.
  struct Step {
    uint64_t position;
    bool refills;
  } steps[] = {
      {0, true},      // A empty: A at 0
      {8192, true},   // B empty: B at 8192
      {100, false},   // held by A
      {4096, true},   // B's offset lies at or after the position: B at 4096
      {8192, true},   // both before: the lower offset (A, 0) at 8192
      {4100, false},  // held by B
      {8200, false},  // held by A
      {0, true},      // B's offset (4096) lies after the position: B at 0
      {4096, true},   // B (0) lies before, A's offset (8192) after: A at 4096
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.position);
    std::size_t before = file.reads.size();
    file.Seek(static_cast<int64_t>(step.position), CFile::begin);
    ASSERT_EQ(1u, file.Read(&byte, 1));
    EXPECT_EQ(Expected(step.position), byte);
    if (step.refills) {
      ASSERT_EQ(before + 1, file.reads.size());
      EXPECT_EQ(step.position, file.reads.back().first);
      EXPECT_EQ(4096u, file.reads.back().second);
    } else {
      EXPECT_EQ(before, file.reads.size());
    }
  }
  // After the last two steps B holds [0, 4096) and A [4096, 8192): both are hits.
  std::size_t before = file.reads.size();
  file.Seek(10, CFile::begin);
  file.Read(&byte, 1);
  file.Seek(5000, CFile::begin);
  file.Read(&byte, 1);
  EXPECT_EQ(before, file.reads.size());
}

TEST_F(CFileExTest, LargeRequestsBypassTheWindows) {
  const std::string path = MakeFile("large.bin", 40000);
  FaultyFile file(4096, 4096);
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  std::vector<uint8_t> data(3 * 4096 + 10);
  ASSERT_EQ(data.size(), file.Read(data.data(), data.size()));
  ASSERT_EQ(2u, file.reads.size());
  EXPECT_EQ(std::make_pair(uint64_t{0}, std::size_t{3 * 4096}),
            file.reads[0]);  // straight into the buffer
  EXPECT_EQ(std::make_pair(uint64_t{3 * 4096}, std::size_t{4096}),
            file.reads[1]);  // the tail through a window
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(Expected(i), data[i]);
}

TEST_F(CFileExTest, WriteSetLengthAndOpenFailures) {
  const std::string path = (folder_ / "out.bin").string();
  CFileEx file(kLargeWindow);
  ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  file.Write("hello world", 11);
  EXPECT_EQ(11u, file.GetPosition());
  EXPECT_EQ(11u, file.GetLength());
  file.SetLength(5);
  EXPECT_EQ(0u, file.GetPosition());
  EXPECT_EQ(5u, file.GetLength());
  file.Close();

  CFileException error;
  EXPECT_FALSE(file.Open((folder_ / "missing.bin").string(), CFile::modeRead, &error));
  EXPECT_EQ(CFileException::Cause::kFileNotFound, error.GetCause());
  EXPECT_NE(std::string(error.what()).find("missing.bin"), std::string::npos);
  EXPECT_FALSE(file.Open(folder_.string(), CFile::modeRead, &error));
  EXPECT_EQ(CFileException::Cause::kBadPath, error.GetCause());
}

}  // namespace
}  // namespace kendor
