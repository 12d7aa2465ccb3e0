// zip_file.cpp -- pallis's driver: opening, scanning, writing and reporting a run.
#include "zip_file.h"

#include <exception>

#include "exceptions.h"
#include "file_ex.h"
#include "message_text.h"
#include "paths.h"
#include "text_ids.h"
#include "unicode.h"

namespace kendor {

bool CZIPFile1::Repair(const std::u16string& source, const std::u16string& /*destination*/) {
  uint64_t count = 0;
  try {
    communicator_.SendProgress(0);
    communicator_.SendText(ENG_MSG_SOURCE, source);
    CFileEx input(CFileEx::kPallisWindowSize);
    CFileException error;
    if (input.Open(Utf16ToUtf8(source), CFile::modeRead | CFile::shareDenyWrite, &error)) {
      // The member scan and the archive writer come here.
    } else if (error.GetCause() == CFileException::Cause::kSharingViolation) {
      communicator_.SendError(
          FormatText(LoadText(pallis_text::kShareViolation), {Utf8ToUtf16(FileNamePart(Utf16ToUtf8(source)))}), true);
    } else {
      communicator_.SendError(FormatExceptionText(&error, pallis_text::kCannotOpenSource), true);
    }
  } catch (const CKendorException&) {
    count = 0;  // the host asked to stop: no message
  } catch (const std::exception& error) {
    communicator_.SendError(FormatExceptionText(&error, pallis_text::kGeneralError), true);
  } catch (...) {
    communicator_.SendError(
        FormatText(LoadText(pallis_text::kUnknownErrorIn), {LoadText(pallis_text::kWholeRecoveryProcess)}), true);
  }
  try {
    communicator_.SendObjectCount(count);
    communicator_.SendProgress(100);
  } catch (...) {
  }
  return count != 0;
}

}  // namespace kendor
