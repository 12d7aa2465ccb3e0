// repair_run.cpp -- tessary's driver: stages, early exits and error reports of a run.
#include "repair_run.h"

#include <sys/stat.h>

#include <exception>

#include "cell_styles.h"
#include "container_repair.h"
#include "kendor/unicode.h"
#include "kendor_app.h"
#include "message_text.h"
#include "missing_parts.h"
#include "output.h"
#include "paths.h"
#include "shared_strings.h"
#include "styles.h"
#include "temporary_objects.h"
#include "text_ids.h"
#include "unpacking.h"
#include "workbook_structure.h"

namespace kendor {
namespace {

// How far a run got. Early exits (source locked, container not repaired or not unpacked) end
// the run silently, without the object count and the final progress.
struct RunOutcome {
  bool reachedWorksheets = false;
  OutputResult output;
};

// 0 for a path that names no regular file: the run's space then has its floor.
uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
             ? static_cast<uint64_t>(info.st_size)
             : 0;
}

bool SourceIsLocked(const CXLSXFile5& file, const std::u16string& source) {
  if (!IsSharingViolation(Utf16ToUtf8(source))) return false;
  std::u16string name = Utf8ToUtf16(FileNamePart(Utf16ToUtf8(source)));
  file.Communicator().SendError(
      FormatText(LoadMessageText(file.Communicator(), tessary_text::kShareViolation), {name}),
      true);
  return true;
}

// Without a temporary archive or work folder nothing can be recovered; the user must hear why.
void ReportTemporaryFolderUnusable(const CCommunicator& communicator) {
  communicator.SendError(
      FormatText(LoadMessageText(communicator, tessary_text::kTemporaryFolderUnusable),
                 {Utf8ToUtf16(GetTempFolder())}),
      true);
}

void ReadParts(CXLSXFile5& file, const std::string& workFolder, PackageParts& parts) {
  ReadSheetList(file, workFolder, parts);
  ReadRelationships(file, workFolder, parts);
  ReadSharedStrings(file, workFolder, parts.sharedStrings);
  ReadStyles(file, workFolder);
  ReadCellStyles(file, workFolder, parts);
  ListSheetFiles(workFolder, parts);
}

// The stages of a run. The temporary archive and the work folder are guarded: whichever way the
// run leaves (early exit, exception, normal end) both are removed.
void RunStages(CXLSXFile5& file, const std::u16string& source, const std::u16string& destination,
               RunOutcome& outcome) {
  const CCommunicator& communicator = file.Communicator();
  file.ClearFormats();
  SendText(communicator, ENG_MSG_LOG, tessary_text::kAnalyzingSource);
  communicator.SendStage(1);
  if (SourceIsLocked(file, source)) return;
  RemoveStaleTemporaryObjects();

  const std::string sourcePath = Utf16ToUtf8(source);
  unpack::SharedSpace space(TemporarySpaceFor(FileSize(sourcePath)));
  TemporaryFile archive(CreateTemporaryArchive());
  if (archive.Path().empty()) return ReportTemporaryFolderUnusable(communicator);
  if (!RepairContainer(source, Utf8ToUtf16(archive.Path()), communicator)) return;
  // The rebuilt archive is the run's first use of its space; when it alone takes all of it, the
  // unpacking says so and writes nothing.
  space.Take(FileSize(archive.Path()));
  communicator.SendStage(2);

  TemporaryFolder work(CreateWorkFolder());
  if (work.Path().empty()) return ReportTemporaryFolderUnusable(communicator);
  const unpack::UnpackLimits limits = PackageUnpackLimits(space);
  unpack::UnpackReport unpacked;
  if (!UnpackContainer(archive.Path(), work.Path(), limits, communicator, unpacked)) return;
  archive.Remove();
  MoveMissingParts(sourcePath, work.Path(), unpacked, limits, communicator);
  communicator.SendStage(3);

  PackageParts parts;
  ReadParts(file, work.Path(), parts);
  communicator.SendStage(4);
  outcome.reachedWorksheets = true;
  outcome.output = WriteWorkbook(file, work.Path(), parts, Utf16ToUtf8(destination));
}

}  // namespace

int32_t Repair(const TOptionsStruct* options, CXLSXFile5& file, const std::u16string& source,
               const std::u16string& destination) {
  const CCommunicator& communicator = file.Communicator();
  try {
    if (options != nullptr) communicator.App().SetLanguageId(options->wLangID);
    file.Options().LoadFrom(options);
    communicator.SendProgress(0);
  } catch (...) {
    return 0;
  }
  RunOutcome outcome;
  try {
    RunStages(file, source, destination, outcome);
  } catch (const std::exception& error) {
    ReportRunException(communicator, &error);
    outcome.reachedWorksheets = true;
  } catch (...) {
    ReportRunException(communicator, nullptr);
    outcome.reachedWorksheets = true;
  }
  if (!outcome.reachedWorksheets) return 0;
  try {
    communicator.SendObjectCount(outcome.output.worksheets);
    communicator.SendProgress(100);
  } catch (...) {
  }
  // A workbook that could not be saved delivered nothing, whatever was recovered.
  return outcome.output.worksheets != 0 && outcome.output.saved ? 1 : 0;
}

}  // namespace kendor
