// zip_package_test.cpp -- the package's ZIP container, read back by unzip and Python's zipfile.
#include "zip_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet::detail {
namespace {

using testing::RunCommand;
using testing::ScratchFolder;

// A part that may outgrow 4 GiB carries ZIP64 size fields from its local header on; readers
// must accept them on a part that stays small, which is what every test-sized sheet is.
TEST(ZipPackage, PartsWithAndWithoutZip64FieldsReadBack) {
  ScratchFolder folder;
  const auto file = folder.Path() / "parts.zip";
  std::string chunked;
  {
    ZipPackage package(file);
    package.AddPart("small.xml", "<a/>");
    package.BeginPart("streamed.xml", true);
    for (int i = 0; i < 3000; ++i) {
      const std::string chunk = "<row r=\"" + std::to_string(i) + "\"/>";
      chunked += chunk;
      package.Write(chunk);
    }
    package.EndPart();
    package.Finish();
  }
  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  EXPECT_EQ(
      RunCommand("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                 "sys.stdout.write(z.read('small.xml').decode() + '|' + "
                 "z.read('streamed.xml').decode())\" '" +
                     file.string() + "'",
                 output),
      0)
      << output;
  EXPECT_EQ(output, "<a/>|" + chunked);

  // Each part says the same in its local header and its central entry: version needed, and a
  // ZIP64 field holding the real sizes exactly when the other has one.
  const std::string headers = R"(
import struct, sys
data = open(sys.argv[1], "rb").read()
def fields(extra):
    at, found = 0, {}
    while at + 4 <= len(extra):
        ident, size = struct.unpack_from("<HH", extra, at)
        found[ident] = extra[at + 4:at + 4 + size]
        at += 4 + size
    return found
at = data.find(b"PK\x01\x02")
while at >= 0 and data[at:at + 4] == b"PK\x01\x02":
    (need, csize, usize, nlen, elen, clen, offset) = struct.unpack_from("<6xH12xIIHHH8xI", data, at)
    name = data[at + 46:at + 46 + nlen].decode()
    central = fields(data[at + 46 + nlen:at + 46 + nlen + elen])
    (lneed, lcsize, lusize, lnlen, lelen) = struct.unpack_from("<4xH12xIIHH", data, offset)
    local = fields(data[offset + 30 + lnlen:offset + 30 + lnlen + lelen])
    sizes = lambda c, u, f: struct.unpack_from("<QQ", f[1]) if 1 in f else (u, c)
    print(name, need == lneed, (1 in central) == (1 in local),
          sizes(csize, usize, central) == sizes(lcsize, lusize, local),
          (1 in local) == (need == 45))
    at += 46 + nlen + elen + clen
)";
  const auto script = folder.Path() / "headers.py";
  { std::ofstream(script) << headers; }
  ASSERT_EQ(
      RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'", output), 0)
      << output;
  EXPECT_EQ(output, "small.xml True True True True\nstreamed.xml True True True True\n");
}

std::string Noise(std::size_t size) {
  std::string noise(size, '\0');
  uint32_t state = 1;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  return noise;
}

std::string RowsText(std::size_t size) {
  std::string text;
  for (int row = 0; text.size() < size; ++row)
    text += "<row r=\"" + std::to_string(row) + "\"><c r=\"A1\"><v>" + std::to_string(row * 3) +
            "</v></c></row>";
  text.resize(size);
  return text;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parts are deflated in fixed chunks that join into one stream: parts around the chunk size,
// of text that deflates well and of noise that does not, written in pieces that do not line up
// with the chunks, inflate to what was written and pass unzip's test; and a package whose parts
// were deflated apart on another thread holds the same bytes as one written in place, with no
// temporary file left beside it.
TEST(ZipPackage, PartsAroundTheChunkSizeInflateToTheirTextWrittenInPlaceOrApart) {
  constexpr std::size_t kChunk = ZipPackage::kDeflateChunk;
  const std::vector<std::size_t> sizes = {0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 17};
  struct Content {
    const char* name;
    std::string (*make)(std::size_t);
  };
  const Content contents[] = {{"rows", &RowsText}, {"noise", &Noise}};
  ScratchFolder folder;
  ScratchFolder packages;
  // The parts' dates come from this instead of the clock, which may tick between the packages.
  struct FixedSaveTime {
    FixedSaveTime() { ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
    ~FixedSaveTime() { ::unsetenv("SOURCE_DATE_EPOCH"); }
  } fixedSaveTime;
  const auto writeInPieces = [](auto& sink, const std::string& text) {
    for (std::size_t at = 0; at < text.size(); at += 7777) sink.Write(text.substr(at, 7777));
  };
  std::vector<std::string> bytes;
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "apart" : "in place");
    const auto file = packages.Path() / (apart ? "apart.zip" : "in-place.zip");
    {
      ZipPackage package(file);
      for (const Content& content : contents) {
        for (const std::size_t size : sizes) {
          const std::string name = std::string(content.name) + std::to_string(size);
          const std::string text = content.make(size);
          std::ofstream(folder.Path() / name, std::ios::binary) << text;
          if (!apart) {
            package.BeginPart(name, false);
            writeInPieces(package, text);
            package.EndPart();
            continue;
          }
          std::unique_ptr<DeflatedPart> part = package.NewDeflatedPart();
          std::thread([&] {
            writeInPieces(*part, text);
            part->End();
          }).join();
          package.AddDeflatedPart(name, *part, false);
        }
      }
      package.Finish();
    }
    std::string output;
    EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
    const std::string compare = R"(
import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for name in z.namelist():
    if z.read(name) != open(os.path.join(sys.argv[2], name), "rb").read():
        print("differs:", name)
print(len(z.namelist()), "parts")
)";
    const auto script = folder.Path() / "compare.py";
    { std::ofstream(script) << compare; }
    ASSERT_EQ(RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' '" +
                             folder.Path().string() + "'",
                         output),
              0)
        << output;
    EXPECT_EQ(output, std::to_string(std::size(contents) * sizes.size()) + " parts\n");
    bytes.push_back(ReadFile(file));
  }
  EXPECT_TRUE(bytes[0] == bytes[1]) << "parts deflated apart differ from parts written in place";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(packages.Path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"apart.zip", "in-place.zip"}));
}

TEST(ZipPackage, AFileThatCannotBeCreatedIsAnError) {
  ScratchFolder folder;
  EXPECT_THROW(ZipPackage(folder.Path() / "missing" / "out.zip"), SpreadsheetError);
}

// A write that fails (the disk is full) is an error, in the package and in a part deflated
// apart; a part apart with no folder to hold its temporary file is one at once.
TEST(ZipPackage, AFailedWriteIsAnError) {
  const std::string noise = Noise(256 * 1024);
  EXPECT_THROW(
      {
        ZipPackage package("/dev/full");
        package.BeginPart("noise.bin", false);
        for (int i = 0; i < 32; ++i) package.Write(noise);
        package.EndPart();
        package.Finish();
      },
      SpreadsheetError);
  ScratchFolder folder;
  EXPECT_THROW(DeflatedPart(folder.Path() / "missing"), SpreadsheetError);
}

}  // namespace
}  // namespace kendor::spreadsheet::detail
