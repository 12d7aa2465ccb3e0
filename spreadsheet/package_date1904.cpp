// package_date1904.cpp -- marks a written package as using the 1904 date system.
//
// libxlsxwriter has no setting for the workbook's date system, so the package it wrote is copied
// member by member with minizip, the ZIP library libxlsxwriter itself writes with: every part but
// the workbook part keeps its compressed bytes, sizes and CRC; the workbook part is read whole,
// its workbookPr element gains date1904="1" and it is compressed anew, so the ZIP records are
// all made by the library and stay consistent.
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <string>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "xlsx_writer.h"

namespace kendor::spreadsheet::detail {
namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
// The workbook part lists sheets and names only; anything larger is not one we wrote.
constexpr uint64_t kMaxWorkbookPartSize = 64 * 1024 * 1024;
constexpr std::size_t kCopyBufferSize = 64 * 1024;
constexpr std::size_t kMaxMemberName = 1024;

[[noreturn]] void Fail(const std::string& what) {
  throw SpreadsheetError("marking the 1904 date system failed: " + what + ".");
}

struct UnzipCloser {
  void operator()(void* file) const { unzClose(file); }
};
struct ZipCloser {
  void operator()(void* file) const { zipClose(file, nullptr); }
};

// Gives the workbookPr element the date1904 attribute. The element's own text is located and
// checked, so only a part that has exactly the element we expect is changed.
std::string WithDate1904(std::string xml) {
  constexpr std::string_view kElement = "<workbookPr";
  const std::size_t start = xml.find(kElement);
  const std::size_t nameEnd = start + kElement.size();
  if (start == std::string::npos || nameEnd >= xml.size() ||
      std::string_view(" \t\r\n/>").find(xml[nameEnd]) == std::string_view::npos) {
    Fail("the workbook part has no workbookPr element");
  }
  const std::size_t end = xml.find('>', nameEnd);
  if (end == std::string::npos) Fail("the workbookPr element is not closed");
  if (xml.substr(start, end - start).find("date1904") != std::string::npos) return xml;
  xml.insert(nameEnd, " date1904=\"1\"");
  return xml;
}

std::string ReadWholeMember(unzFile in, const unz_file_info64& info) {
  if (info.uncompressed_size > kMaxWorkbookPartSize) Fail("the workbook part is too large");
  if (unzOpenCurrentFile(in) != UNZ_OK) Fail("cannot open the workbook part");
  std::string content(static_cast<std::size_t>(info.uncompressed_size), '\0');
  const int read = unzReadCurrentFile(in, content.data(), static_cast<unsigned>(content.size()));
  char extra = 0;
  const bool atEnd = unzReadCurrentFile(in, &extra, 1) == 0;
  // Closing checks the CRC of what was read.
  if (unzCloseCurrentFile(in) != UNZ_OK || read != static_cast<int>(content.size()) || !atEnd) {
    Fail("cannot read the workbook part");
  }
  return content;
}

zip_fileinfo FileInfoOf(const unz_file_info64& info) {
  zip_fileinfo fileInfo = {};
  fileInfo.dosDate = info.dosDate;
  fileInfo.internal_fa = info.internal_fa;
  fileInfo.external_fa = info.external_fa;
  return fileInfo;
}

void WriteMember(zipFile out, const char* name, const unz_file_info64& info,
                 const std::string& content) {
  const zip_fileinfo fileInfo = FileInfoOf(info);
  const int zip64 = content.size() >= 0xFFFFFFFFu ? 1 : 0;
  if (zipOpenNewFileInZip64(out, name, &fileInfo, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK ||
      zipWriteInFileInZip(out, content.data(), static_cast<unsigned>(content.size())) != ZIP_OK ||
      zipCloseFileInZip(out) != ZIP_OK) {
    Fail("cannot write the workbook part");
  }
}

void CopyMemberRaw(unzFile in, zipFile out, const char* name, const unz_file_info64& info) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK) {
    Fail(std::string("cannot open the part ") + name);
  }
  const zip_fileinfo fileInfo = FileInfoOf(info);
  const int zip64 = info.uncompressed_size >= 0xFFFFFFFFu || info.compressed_size >= 0xFFFFFFFFu;
  if (zipOpenNewFileInZip2_64(out, name, &fileInfo, nullptr, 0, nullptr, 0, nullptr, method, level,
                              1, zip64) != ZIP_OK) {
    unzCloseCurrentFile(in);
    Fail(std::string("cannot add the part ") + name);
  }
  std::vector<char> buffer(kCopyBufferSize);
  uint64_t copied = 0;
  for (;;) {
    const int read = unzReadCurrentFile(in, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (read < 0) {
      unzCloseCurrentFile(in);
      Fail(std::string("cannot read the part ") + name);
    }
    if (read == 0) break;
    if (zipWriteInFileInZip(out, buffer.data(), static_cast<unsigned>(read)) != ZIP_OK) {
      unzCloseCurrentFile(in);
      Fail(std::string("cannot write the part ") + name);
    }
    copied += static_cast<uint64_t>(read);
  }
  unzCloseCurrentFile(in);
  if (copied != info.compressed_size ||
      zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) != ZIP_OK) {
    Fail(std::string("cannot finish the part ") + name);
  }
}

}  // namespace

void CopyPackageWithDate1904(const std::filesystem::path& source,
                             const std::filesystem::path& target) {
  std::unique_ptr<void, UnzipCloser> in(unzOpen64(source.c_str()));
  if (!in) Fail("cannot open the written package");
  std::unique_ptr<void, ZipCloser> out(zipOpen64(target.c_str(), APPEND_STATUS_CREATE));
  if (!out) Fail("cannot create the package");
  bool sawWorkbook = false;
  for (int status = unzGoToFirstFile(in.get()); status != UNZ_END_OF_LIST_OF_FILE;
       status = unzGoToNextFile(in.get())) {
    if (status != UNZ_OK) Fail("cannot list the written package");
    unz_file_info64 info = {};
    char name[kMaxMemberName + 1] = {};
    if (unzGetCurrentFileInfo64(in.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        info.size_filename > kMaxMemberName) {
      Fail("cannot read a part name");
    }
    if (name == kWorkbookPart) {
      sawWorkbook = true;
      WriteMember(out.get(), name, info, WithDate1904(ReadWholeMember(in.get(), info)));
    } else {
      CopyMemberRaw(in.get(), out.get(), name, info);
    }
  }
  if (!sawWorkbook) Fail("the package has no workbook part");
  if (zipClose(out.release(), nullptr) != ZIP_OK) Fail("cannot finish the package");
}

}  // namespace kendor::spreadsheet::detail
