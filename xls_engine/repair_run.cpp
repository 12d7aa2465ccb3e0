// repair_run.cpp -- ombrel's driver: where a legacy workbook repair begins and ends.
#include <exception>

#include "file_ex.h"
#include "kendor_app.h"
#include "message_text.h"
#include "paths.h"
#include "text_ids.h"
#include "kendor/unicode.h"
#include "xls_file.h"

namespace kendor {
namespace {

// Opens the source the way the extraction does; on failure reports why and returns false.
bool OpenSource(const CCommunicator& communicator, const std::u16string& source) {
  CFileEx file(CFileEx::kOmbrelWindowSize);
  CFileException error;
  if (file.Open(Utf16ToUtf8(source), CFile::modeRead | CFile::shareDenyWrite, &error)) return true;
  std::u16string text =
      error.GetCause() == CFileException::Cause::kSharingViolation
          ? FormatText(LoadMessageText(ombrel_text::kShareViolation), {Utf8ToUtf16(FileNamePart(Utf16ToUtf8(source)))})
          : FormatExceptionText(&error, ombrel_text::kCannotOpenSource);
  communicator.SendError(text, true);
  return false;
}

}  // namespace

int32_t CXLSFile5::Repair(const TOptionsStruct* options, const std::u16string& source,
                          const std::u16string& /*destination*/) {
  uint64_t cellsWritten = 0;
  try {
    if (options != nullptr) TheApp().SetLanguageId(options->wLangID);
    options_.LoadFrom(options);
    communicator_.SendProgress(0);
  } catch (...) {
    return 0;
  }
  try {
    communicator_.SendText(ENG_MSG_SOURCE, source);
    if (OpenSource(communicator_, source)) {
      // Extraction, the record scan and the output workbook come here.
    }
  } catch (const std::exception& error) {
    communicator_.SendBoxed(FormatExceptionText(&error, ombrel_text::kGeneralError));
  } catch (...) {
    communicator_.SendBoxed(LoadMessageText(ombrel_text::kUnknownError));
  }
  try {
    communicator_.SendProgress(100);
  } catch (...) {
  }
  return cellsWritten != 0 ? 1 : 0;
}

}  // namespace kendor
