// repair_run.cpp -- ombrel's driver: where a legacy workbook repair begins and ends.
#include <strings.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "compound_document.h"
#include "kendor/unicode.h"
#include "kendor_app.h"
#include "message_text.h"
#include "output.h"
#include "paths.h"
#include "record_scanner.h"
#include "scan_context.h"
#include "text_ids.h"
#include "xls_file.h"

namespace kendor {
namespace {

// Removes the temporary stream copy on every way out of a run, exceptions included: every file of
// the scan list but the source itself.
class ScanListCleanup {
 public:
  ScanListCleanup(std::vector<std::string>& scanList, std::string source)
      : scanList_(scanList), source_(std::move(source)) {}
  ~ScanListCleanup() { RemoveCopies(); }
  ScanListCleanup(const ScanListCleanup&) = delete;
  ScanListCleanup& operator=(const ScanListCleanup&) = delete;

  void RemoveCopies() {
    for (const std::string& path : scanList_)
      if (strcasecmp(path.c_str(), source_.c_str()) != 0) std::remove(path.c_str());
    scanList_.clear();
  }

 private:
  std::vector<std::string>& scanList_;
  std::string source_;
};

void ReportOpenFailure(const CCommunicator& communicator, const CFileException& error,
                       const std::string& source) {
  const std::u16string text =
      error.GetCause() == CFileException::Cause::kSharingViolation
          ? FormatText(LoadMessageText(communicator, ombrel_text::kShareViolation),
                       {Utf8ToUtf16(FileNamePart(source))})
          : FormatExceptionText(communicator, &error, ombrel_text::kCannotOpenSource);
  communicator.SendError(text, true);
}

}  // namespace

int32_t CXLSFile5::Repair(const TOptionsStruct* options, const std::u16string& source,
                          const std::u16string& destination) {
  uint32_t cellsWritten = 0;
  try {
    if (options != nullptr) communicator_.App().SetLanguageId(options->wLangID);
    options_.LoadFrom(options);
    communicator_.SendProgress(0);
  } catch (...) {
    return 0;
  }
  // The destination is not deleted here: the workbook is saved beside it and renamed over it, so
  // a run that recovers nothing leaves the user's earlier file as it was.
  const std::string sourcePath = Utf16ToUtf8(source);
  std::vector<std::string> scanList;
  ScanListCleanup cleanup(scanList, sourcePath);
  try {
    communicator_.SendText(ENG_MSG_SOURCE, source);
    CFileException openError;
    bool noTemporaryFile = false;
    if (!ExtractWorkbookStream(scanList, &openError, sourcePath, &noTemporaryFile)) {
      if (noTemporaryFile)
        communicator_.SendError(
            FormatText(LoadMessageText(communicator_, ombrel_text::kNoTemporaryFile),
                       {Utf8ToUtf16(GetTempFolder())}),
            true);
      else
        ReportOpenFailure(communicator_, openError, sourcePath);
    } else {
      CExcelFile excel(communicator_, options_);
      if (!excel.StartExcel()) {
        communicator_.SendError(LoadMessageText(communicator_, ombrel_text::kApplicationMissing),
                                true);
      } else {
        ScanContext context(excel, options_, communicator_);
        ScanWorkbook(context, scanList);
        cleanup.RemoveCopies();
        if (excel.CellsWritten() != 0) {
          excel.SaveWorkbook(std::filesystem::path(Utf16ToUtf8(destination)));
          cellsWritten = excel.CellsWritten();  // counted once the workbook is on disk
        }
        excel.FinishWorkbook();
        excel.QuitExcel();
      }
    }
  } catch (const std::exception& error) {
    communicator_.SendBoxed(FormatExceptionText(communicator_, &error, ombrel_text::kGeneralError));
  } catch (...) {
    communicator_.SendBoxed(LoadMessageText(communicator_, ombrel_text::kUnknownError));
  }
  try {
    cleanup.RemoveCopies();
    communicator_.SendProgress(100);
  } catch (...) {
  }
  return cellsWritten != 0 ? 1 : 0;
}

}  // namespace kendor
