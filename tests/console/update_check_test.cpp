// The update check's decisions: the information file, versions compared as four 16-bit parts,
// the package's free local name and the checksum that must match before it is opened.
#include "update_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_folder.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;

TEST(UpdateInformation, KeysOfTheUpdateAndWhatsNewSections) {
  const UpdateInformation information = ParseUpdateInformation(
      "[update]\nnewversion = 4, 6, 0, 0\nfile=https://quorvane.org/update/quorvane_4.6.0.deb\n"
      "SHA256=AB12\n[whatsnew]\nfile=https://quorvane.org/update/whatsnew.txt\n");
  EXPECT_EQ("4, 6, 0, 0", information.newVersion);
  EXPECT_EQ("https://quorvane.org/update/quorvane_4.6.0.deb", information.packageUrl);
  EXPECT_EQ("AB12", information.sha256);
  EXPECT_EQ("https://quorvane.org/update/whatsnew.txt", information.whatsNewUrl);
  EXPECT_EQ("", ParseUpdateInformation("<html>not found</html>").newVersion);
}

TEST(UpdateVersions, FourSixteenBitPartsCompared) {
  struct Case {
    const char* own;
    const char* newest;
    bool offered;
  };
  const Case cases[] = {
      {"4.5.2.0", "4,5,2,0", false},  // equal
      {"4.5.2.0", "4.5.10", true},    // numbers, not text
      {"4.5.2", "4.5.1.9", false},    // older
      {"4.5.2", "4 . 5 . 3", true},   // blanks ignored
      {"1.0.0", "65537.0", false},    // 65537 is 1 in 16 bits: equal
      {"1.0.0", "1.0.0.0.9", false},  // a fifth part is ignored
      {"1.0.0", "x.y", false},        // non-numeric: 0, nothing offered
      {"", "9.9", false},             // a program without version
      {"1.0.0", "1.0.a.1", true},     // a non-numeric part counts as 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.offered, IsNewerVersion(c.own, c.newest)) << c.own << " / " << c.newest;
  EXPECT_EQ(0x0004000500020000u, PackedVersion("4.5.2"));
  EXPECT_EQ("4.6.0.0", ShownVersion("4, 6, 0, 0"));
}

TEST(UpdatePackage, FirstFreeNameAndChecksumBeforeOpening) {
  const fs::path folder = kendor::testing::TestFolder("update_package");
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "quorvane-update-0.deb") << "old";
  std::ofstream(folder / "quorvane-update-1.deb") << "old";
  EXPECT_EQ((folder / "quorvane-update-2.deb").string(), FreePackagePath(folder.string()));

  const fs::path package = folder / "quorvane-update-0.deb";
  std::ofstream(package, std::ios::binary | std::ios::trunc) << "abc";
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(abc, FileSha256(package.string()));
  std::string upper = abc;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<std::string, bool> cases[] = {
      {abc, true}, {upper, true}, {abc.substr(1), false}, {std::string(64, '0'), false},
      {"", false},  // no checksum published: never opened
  };
  for (const auto& [expected, matches] : cases)
    EXPECT_EQ(matches, PackageMatchesChecksum(package.string(), expected)) << expected;
  EXPECT_FALSE(PackageMatchesChecksum((folder / "missing.deb").string(), abc));
}

}  // namespace
}  // namespace kendor::console
