// repair_driver.cpp -- tessary's driver: stages, early exits and error reports of a run.
#include "repair_driver.h"

#include <exception>

#include "file.h"
#include "kendor_app.h"
#include "message_text.h"
#include "package.h"
#include "paths.h"
#include "text_ids.h"
#include "kendor/unicode.h"

namespace kendor {
namespace {

// How far a run got. Early exits (source locked, container not repaired or not unpacked) end
// the run silently, without the object count and the final progress.
struct RunOutcome {
  bool reachedWorksheets = false;
  uint64_t worksheets = 0;
};

bool SourceIsLocked(const CXLSXFile5& file, const std::u16string& source) {
  if (!IsSharingViolation(Utf16ToUtf8(source))) return false;
  std::u16string name = Utf8ToUtf16(FileNamePart(Utf16ToUtf8(source)));
  file.Communicator().SendError(FormatText(LoadMessageText(tessary_text::kShareViolation), {name}), true);
  return true;
}

RunOutcome RunStages(CXLSXFile5& file, const std::u16string& source, const std::u16string& /*destination*/) {
  const CCommunicator& communicator = file.Communicator();
  SendText(communicator, ENG_MSG_LOG, tessary_text::kAnalyzingSource);
  communicator.SendStage(1);
  if (SourceIsLocked(file, source)) return {};

  TemporaryFile archive(CreateTemporaryArchive());
  if (archive.Path().empty()) return {};
  if (!RepairContainer(source, Utf8ToUtf16(archive.Path()))) return {};
  communicator.SendStage(2);
  // Unpacking, reading the parts and rebuilding the workbook come next; until they exist a
  // repaired container is as far as a run gets.
  return {};
}

void ReportException(const CCommunicator& communicator, const std::exception* error) {
  std::u16string text =
      error != nullptr
          ? FormatExceptionText(error, tessary_text::kGeneralError)
          : FormatText(LoadMessageText(tessary_text::kUnknownErrorIn),
                       {LoadPlatformDefaultText(tessary_text::kWholeRecoveryProcess)});
  communicator.SendError(text, true);
}

}  // namespace

int32_t Repair(const TOptionsStruct* options, CXLSXFile5& file, const std::u16string& source,
               const std::u16string& destination) {
  const CCommunicator& communicator = file.Communicator();
  try {
    if (options != nullptr) TheApp().SetLanguageId(options->wLangID);
    file.Options().LoadFrom(options);
    communicator.SendProgress(0);
  } catch (...) {
    return 0;
  }
  RunOutcome outcome;
  try {
    outcome = RunStages(file, source, destination);
  } catch (const std::exception& error) {
    ReportException(communicator, &error);
    outcome.reachedWorksheets = true;
  } catch (...) {
    ReportException(communicator, nullptr);
    outcome.reachedWorksheets = true;
  }
  if (!outcome.reachedWorksheets) return 0;
  try {
    communicator.SendObjectCount(outcome.worksheets);
    communicator.SendProgress(100);
  } catch (...) {
  }
  return outcome.worksheets != 0 ? 1 : 0;
}

}  // namespace kendor
