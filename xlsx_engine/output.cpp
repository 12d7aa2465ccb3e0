// output.cpp -- the output step: worksheets named and filled in order, then saved.
#include "output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "cell_recovery.h"
#include "cell_styles.h"
#include "external_links.h"
#include "kendor/unicode.h"
#include "sheet_layout.h"
#include "message_text.h"
#include "ordered_jobs.h"
#include "structured_references.h"
#include "styles.h"
#include "table_parts.h"
#include "text_ids.h"
#include "workbook_structure.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;

constexpr char kDefaultSheetPrefix[] = "VQDefault";
// The value of the application's "update links" setting while the workbook is built, and after.

// The application's default sheets get a prefix, so recovered sheets can take their names.
void RenameDefaultSheets(const CXLSXFile5& file, ss::Worksheets& worksheets, CSheetNameMap& names) {
  for (int32_t i = 1; i <= worksheets.Count(); ++i) {
    ss::Worksheet& sheet = worksheets.Item(i);
    SetSheetName(file, sheet, kDefaultSheetPrefix + sheet.Name());
  }
  names.Clear();
  for (int32_t i = 1; i <= worksheets.Count(); ++i) AddSheetName(worksheets.Item(i).Name(), names);
}

// What the saved format could not hold (an .xls destination: cells past its sheet, formulas it
// cannot express), in the application's words.
void LogSaveNotes(const CCommunicator& communicator, const ss::Workbook& workbook) {
  for (const std::string& line : workbook.LastSaveNotes().messages)
    communicator.SendLog(Utf8ToUtf16(line));
}

// A refused defined name or link, with the application's reason (the formula error of the
// engine's texts is about cells).
void ReportNameRefusal(const CCommunicator& communicator, const std::exception& error) {
  communicator.SendLog(FormatExceptionText(communicator, &error, tessary_text::kGeneralError));
}

// A name whose formula the application refuses (or that names a sheet the output lacks) is
// kept as #REF!, so that formulas using it stay valid; one whose own name is refused is dropped.
void AddDefinedName(const CXLSXFile5& file, ss::Workbook& workbook, const XLSX_DEFINED_NAME& name,
                    const ss::Worksheet* scope) {
  // Table references become the ranges they stand for, as in cell formulas.
  std::string formula = name.formula;
  std::string translated;
  if (TranslateStructuredReferences(formula, file.Tables(), std::string_view(), CellPosition{},
                                    translated) == StructuredReferenceResult::kTranslated)
    formula = std::move(translated);
  try {
    workbook.Names().Add(name.name, "=" + formula, !name.hidden, scope);
    return;
  } catch (const ss::SpreadsheetError& refused) {
    ReportNameRefusal(file.Communicator(), refused);
    if (refused.GetKind() != ss::SpreadsheetError::Kind::kFormula) return;
  }
  try {
    workbook.Names().Add(name.name, "=#REF!", !name.hidden, scope);
  } catch (const std::exception& error) {
    ReportNameRefusal(file.Communicator(), error);
  }
}

// Before the defined names, which may name a linked workbook. A link the application refuses
// is left out: formulas naming it are saved as #REF!.
void AddExternalLinks(const CXLSXFile5& file, const std::string& workFolder, ss::Workbook& workbook,
                      const PackageParts& parts) {
  for (ss::ExternalLink& link : ReadExternalLinks(file, workFolder, parts)) {
    try {
      workbook.AddExternalLink(std::move(link));
    } catch (const std::exception& error) {
      ReportNameRefusal(file.Communicator(), error);
    }
  }
}

// Once every sheet has its final name: names refer to sheets by name. A localSheetId counts the
// source's sheet list, whose sheets became the output's first sheets in the same order.
void AddDefinedNames(const CXLSXFile5& file, ss::Workbook& workbook, const PackageParts& parts) {
  for (const XLSX_DEFINED_NAME& name : parts.definedNames) {
    const ss::Worksheet* scope = nullptr;
    if (name.localSheetId >= 0) {
      if (name.localSheetId >= static_cast<int64_t>(parts.sheets.size()) ||
          name.localSheetId >= workbook.Worksheets().Count()) {
        const std::runtime_error lost("The name \"" + name.name + "\" belongs to sheet " +
                                      std::to_string(name.localSheetId + 1) +
                                      ", which the workbook does not list; it is left out.");
        file.Communicator().SendLog(
            FormatExceptionText(file.Communicator(), &lost, tessary_text::kGeneralError));
        continue;
      }
      scope = &workbook.Worksheets().Item(static_cast<int32_t>(name.localSheetId) + 1);
    }
    AddDefinedName(file, workbook, name, scope);
  }
}

class WorkbookBuilder {
 public:
  WorkbookBuilder(CXLSXFile5& file, const std::string& workFolder, const PackageParts& parts)
      : file_(file),
        communicator_(file.Communicator()),
        workFolder_(workFolder),
        parts_(parts),
        sheetFiles_(parts.sheetFiles) {}

  // Names every listed sheet before any cell is written, so formulas find the sheets they name.
  void NameListedSheets(ss::Worksheets& worksheets) {
    for (std::size_t i = 0; i < ListedSheetsKept(); ++i) {
      if (communicator_.QueryStop()) return;
      ss::Worksheet& sheet = WorksheetAt(worksheets, static_cast<int32_t>(i));
      const std::string name = UniqueSheetName(parts_.sheets[i].name, names_);
      SetSheetName(file_, sheet, name);
      AddSheetName(name, names_);
      // A duplicate, reserved or invalid name changed: formulas keep finding the sheet.
      if (sheet.Name() != parts_.sheets[i].name) sheet.AddAlias(parts_.sheets[i].name);
    }
  }

  // Reads the tables of every listed sheet before any cell is written: a formula may name a
  // table on a sheet that comes later.
  void ReadListedSheetTables(ss::Worksheets& worksheets) {
    file_.Tables().clear();
    for (std::size_t i = 0; i < parts_.sheets.size(); ++i) {
      if (static_cast<int32_t>(i) >= worksheets.Count()) return;
      const std::string& sheetName = worksheets.Item(static_cast<int32_t>(i) + 1).Name();
      for (const XML_RELATIONSHIP& relationship : parts_.relationships) {
        if (relationship.id != parts_.sheets[i].relationshipId) continue;
        const std::string path = SheetPartPath(workFolder_, parts_.workbookFolder, relationship);
        for (TableDefinition& table : ReadSheetTables(file_, workFolder_, path, sheetName))
          file_.Tables().push_back(std::move(table));
      }
    }
  }

  // Gives every listed sheet its worksheet and the parts it is recovered from.
  void PlanListedSheets(ss::Worksheets& worksheets) {
    sheetsLeftOut_ += parts_.sheets.size() - ListedSheetsKept();
    for (std::size_t i = 0; i < ListedSheetsKept(); ++i) {
      const XLSX_SHEET& listed = parts_.sheets[i];
      if (communicator_.QueryStop()) return;
      ss::Worksheet& sheet = WorksheetAt(worksheets, static_cast<int32_t>(count_));
      ++count_;
      for (const XML_RELATIONSHIP& relationship : parts_.relationships) {
        if (communicator_.QueryStop()) break;
        if (relationship.id != listed.relationshipId) continue;
        const std::string path = SheetPartPath(workFolder_, parts_.workbookFolder, relationship);
        if (path.empty()) continue;
        jobs_.push_back({&sheet, path});
        MarkSheetFileUsed(sheetFiles_, path);
      }
    }
  }

  // Worksheet parts the workbook does not list get sheets of their own, after the listed ones.
  void PlanLeftOverFiles(ss::Worksheets& worksheets) {
    for (XLSX_SHEET_FILE& entry : sheetFiles_) {
      if (communicator_.QueryStop()) return;
      if (entry.used) continue;
      if (count_ >= static_cast<uint64_t>(ss::kMaxSheets)) {
        ++sheetsLeftOut_;
        continue;
      }
      ss::Worksheet& sheet = WorksheetAt(worksheets, static_cast<int32_t>(count_));
      const std::string name = UniqueSheetName(SheetFileTitle(entry.path), names_);
      SetSheetName(file_, sheet, name);
      AddSheetName(name, names_);
      ++count_;
      const std::string path = entry.path;
      jobs_.push_back({&sheet, path});
      MarkSheetFileUsed(sheetFiles_, path);
    }
  }

  // Recovers the planned parts, in parallel where the machine allows: the sheets share only
  // what was read before (strings, formats, tables), and each part writes its own worksheet.
  void RecoverPlannedSheets() {
    RunJobsInOrder(communicator_, jobs_.size(),
                   [this](std::size_t index, const CCommunicator& communicator) {
                     const SheetJob& job = jobs_[index];
                     if (&communicator == &communicator_) {
                       RecoverWorksheet(file_, job.path, parts_.sharedStrings, *job.sheet);
                       return;
                     }
                     const CXLSXFile5 jobFile(file_, communicator);
                     RecoverWorksheet(jobFile, job.path, parts_.sharedStrings, *job.sheet);
                   });
  }

  // One line for the sheets past the workbook's limit: the sheets within it are still saved.
  void ReportSheetsLeftOut() const {
    if (sheetsLeftOut_ == 0) return;
    communicator_.SendLog(FormatText(LoadMessageText(communicator_, tessary_text::kSheetsPastLimit),
                                     {Utf8ToUtf16(std::to_string(sheetsLeftOut_))}));
  }

  CSheetNameMap& Names() { return names_; }
  uint64_t Count() const { return count_; }

 private:
  // The listed sheets that fit in a workbook; the rest are counted, not added.
  std::size_t ListedSheetsKept() const {
    return std::min(parts_.sheets.size(), static_cast<std::size_t>(ss::kMaxSheets));
  }

  CXLSXFile5& file_;
  const CCommunicator& communicator_;
  const std::string& workFolder_;
  const PackageParts& parts_;
  struct SheetJob {
    ss::Worksheet* sheet;
    std::string path;
  };
  std::vector<SheetJob> jobs_;  // in the order a one-thread run recovers them
  std::vector<XLSX_SHEET_FILE> sheetFiles_;
  CSheetNameMap names_;
  uint64_t count_ = 0;
  uint64_t sheetsLeftOut_ = 0;
};

}  // namespace

void ReportRunException(const CCommunicator& communicator, const std::exception* error) {
  const std::u16string text =
      error != nullptr
          ? FormatExceptionText(communicator, error, tessary_text::kGeneralError)
          : FormatText(
                LoadMessageText(communicator, tessary_text::kUnknownErrorIn),
                {LoadPlatformDefaultText(communicator, tessary_text::kWholeRecoveryProcess)});
  communicator.SendError(text, true);
}

ss::Worksheet& WorksheetAt(ss::Worksheets& worksheets, int32_t index) {
  const int32_t count = worksheets.Count();
  if (count < index + 1) worksheets.Add(&worksheets.Item(count), index + 1 - count);
  return worksheets.Item(index + 1);
}

bool SetSheetName(const CXLSXFile5& file, ss::Worksheet& sheet, const std::string& name) {
  try {
    sheet.SetName(name);
    return true;
  } catch (const std::exception&) {
    SendText(file.Communicator(), ENG_MSG_LOG_BOXED, tessary_text::kErrorSettingSheetName);
    return false;
  }
}

int32_t SpreadsheetMajorVersion(const std::string& versionText) {
  const char* begin = versionText.c_str();
  char* end = nullptr;
  const double number = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(number) || number < -2147483648.0 || number > 2147483647.0)
    return 12;
  return static_cast<int32_t>(number);
}

OutputResult WriteWorkbook(CXLSXFile5& file, const std::string& workFolder,
                           const PackageParts& parts, const std::string& destination) {
  const CCommunicator& communicator = file.Communicator();
  OutputResult result;
  WorkbookBuilder builder(file, workFolder, parts);
  try {
    ss::Application application;
    application.SetDisplayAlerts(false);
    ss::Workbook& workbook = application.Workbooks().Add();
    // Serial numbers keep the days they meant only in the date system they were written for.
    if (parts.date1904) workbook.SetDate1904(true);
    ss::Worksheets& worksheets = workbook.Worksheets();
    RenameDefaultSheets(file, worksheets, builder.Names());
    LocaliseNamedStyles(file, workbook);
    TakeDefaultLook(file, workbook);
    builder.NameListedSheets(worksheets);
    AddExternalLinks(file, workFolder, workbook, parts);
    builder.ReadListedSheetTables(worksheets);
    builder.PlanListedSheets(worksheets);
    builder.PlanLeftOverFiles(worksheets);
    builder.ReportSheetsLeftOut();
    builder.RecoverPlannedSheets();
    ApplySheetStates(file, parts, workbook);
    AddDefinedNames(file, workbook, parts);
    result.worksheets = builder.Count();
    try {
      // A run that recovered no worksheet has nothing to deliver: a file already at the
      // destination stays as it was rather than give way to an empty workbook.
      if (result.worksheets != 0) {
        workbook.SaveAs(destination);
        result.saved = true;
        LogSaveNotes(communicator, workbook);
      }
    } catch (const std::exception& error) {
      // Nothing was delivered: say so and where, and keep the counts the run reached.
      ReportRunException(communicator, &error);
    }
    application.ActiveWorkbook().SetSaved(true);
    application.Quit();
  } catch (const std::exception& error) {
    ReportRunException(communicator, &error);
    result.worksheets = builder.Count();
  } catch (...) {
    ReportRunException(communicator, nullptr);
    result.worksheets = builder.Count();
  }
  return result;
}

}  // namespace kendor
