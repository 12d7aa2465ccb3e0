// engine_libraries.h -- the two workbook engines, loaded once when the console starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"

namespace kendor::console {

// The entries a repair job calls; plain function pointers so tests can stand in for engines.
struct EngineEntries {
  EngineRunFn tessary = nullptr;
  EngineRunFn ombrel = nullptr;
};

// The folder of the running program, "." when the system cannot tell.
std::string ProgramFolder();

class EngineLibraries {
 public:
  // Loads libtessary.so and libombrel.so from `folder` and binds their entries. Without either
  // library or entry the console cannot work: returns nullopt and says which one in `error`.
  static std::optional<EngineLibraries> Open(const std::string& folder, std::string& error);

  // Loads one engine library from `folder` into `library` and returns its EngineRun, or null
  // with the reason in `error`.
  static EngineRunFn OpenEngine(const std::string& folder, const char* name, SharedLibrary& library,
                                std::string& error);

  // Where the engines are: their private folder below the prefix in an installed tree
  // (KENDOR_ENGINE_INSTALL_DIR, lib/<multiarch>/quorvane on Debian), else lib beside the
  // program's bin folder (the build tree).
  static std::string DefaultFolder();

  const EngineEntries& Entries() const { return entries_; }
  // Major version of the spreadsheet application that builds the outputs.
  int32_t SpreadsheetVersion() const { return spreadsheetVersion_(); }

 private:
  EngineLibraries() = default;
  SharedLibrary tessary_;
  SharedLibrary ombrel_;
  EngineEntries entries_;
  EngineSpreadsheetVersionFn spreadsheetVersion_ = nullptr;
};

}  // namespace kendor::console
