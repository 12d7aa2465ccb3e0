// zip_file.cpp -- pallis's driver: opening, scanning, writing and reporting a run.
#include "zip_file.h"

#include <sys/stat.h>

#include <exception>

#include "exceptions.h"
#include "kendor/unicode.h"
#include "message_text.h"
#include "paths.h"
#include "text_ids.h"
#include "zip_rebuild.h"

namespace kendor {

namespace {

// Whether `path` names the very file `input` has open (also through a link): creating the
// destination would then truncate the source before a byte of it was read.
bool IsSameFile(const CFileEx& input, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::stat(input.GetFilePath().c_str(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

bool CZIPFile1::Repair(const std::u16string& source, const std::u16string& destination) {
  uint64_t count = 0;
  try {
    communicator_.SendProgress(0);
    communicator_.SendText(ENG_MSG_SOURCE, source);
    CFileEx input(CZIPFile1::kReadWindowSize);
    CFileException error;
    if (input.Open(Utf16ToUtf8(source), CFile::modeRead | CFile::shareDenyWrite, &error)) {
      count = RepairOpenedSource(input, destination);
      input.Close();
    } else if (error.GetCause() == CFileException::Cause::kSharingViolation) {
      communicator_.SendError(FormatText(LoadText(communicator_, pallis_text::kShareViolation),
                                         {Utf8ToUtf16(FileNamePart(Utf16ToUtf8(source)))}),
                              true);
    } else {
      communicator_.SendError(
          FormatExceptionText(communicator_, &error, pallis_text::kCannotOpenSource), true);
    }
  } catch (const CKendorException&) {
    count = 0;  // the host asked to stop: no message
  } catch (const std::exception& error) {
    communicator_.SendError(FormatExceptionText(communicator_, &error, pallis_text::kGeneralError),
                            true);
  } catch (...) {
    communicator_.SendError(
        FormatText(LoadText(communicator_, pallis_text::kUnknownErrorIn),
                   {LoadText(communicator_, pallis_text::kWholeRecoveryProcess)}),
        true);
  }
  try {
    communicator_.SendObjectCount(count);
    communicator_.SendProgress(100);
  } catch (...) {
  }
  return count != 0;
}

uint64_t CZIPFile1::RepairOpenedSource(CFileEx& input, const std::u16string& destination) {
  const std::string destinationPath = Utf16ToUtf8(destination);
  if (IsSameFile(input, destinationPath)) {
    communicator_.SendError(
        FormatText(LoadText(communicator_, pallis_text::kDestinationIsSource), {destination}),
        true);
    return 0;
  }
  CZIPOutputFile output;
  if (!output.Open(destinationPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
    return 0;
  SendText(communicator_, ENG_MSG_LOG, pallis_text::kAnalyzingSource);
  uint64_t found = ScanMembers(input);
  WriteArchive(output, input);
  output.Close();
  // Counted only once the archive is complete: members that never reached the destination
  // were not recovered.
  return found;
}

uint64_t CZIPFile1::ScanMembers(CFileEx& source) {
  CZIPSource reader(source);
  return ScanMembers(reader);
}

uint64_t CZIPFile1::ScanMembers(CZIPSource& source) {
  CZIPMemberScanner scanner(communicator_, members_);
  return scanner.ScanMembers(source);
}

void CZIPFile1::WriteArchive(CZIPOutputFile& output, CFileEx& source) {
  CZIPArchiveWriter writer(communicator_, output, source, copyBuffer_);
  writer.WriteArchive(members_);
}

}  // namespace kendor
