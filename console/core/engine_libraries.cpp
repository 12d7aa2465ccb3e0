// engine_libraries.cpp -- binding the engine libraries at start-up.
#include "engine_libraries.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace kendor::console {

// Loads the two libraries first and binds entries only when both opened. On any failure it returns
// nullopt, and `error` gets a reason that starts with "Cannot load" or "Cannot use".
std::optional<EngineLibraries> EngineLibraries::Open(const std::string& folder,
                                                     std::string& error) {
  EngineLibraries libraries;
  // An empty folder leaves the bare library name, and a folder that already ends in "/" gets no
  // second one.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // The || short-circuits, so ombrel is tried only after tessary has opened. `error` then holds
  // the reason from whichever Open failed, with the prefix put in front.
  if (!libraries.tessary_.Open(prefix + KENDOR_LIBRARY_TESSARY, &error) ||
      !libraries.ombrel_.Open(prefix + KENDOR_LIBRARY_OMBREL, &error)) {
    error = "Cannot load the repair engines: " + error;
    return std::nullopt;
  }
  libraries.entries_.tessary = libraries.tessary_.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  libraries.entries_.ombrel = libraries.ombrel_.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  libraries.spreadsheetVersion_ =
      libraries.tessary_.Entry<EngineSpreadsheetVersionFn>(KENDOR_EXPORT_SPREADSHEET_VERSION);
  // The chained conditional reports only the first missing entry, checked in this order: tessary's
  // run, tessary's spreadsheet version, ombrel's run. The literals are joined at compile time, so
  // `missing` points to static text.
  const char* missing = libraries.entries_.tessary == nullptr ? KENDOR_LIBRARY_TESSARY
                            " has no " KENDOR_EXPORT_ENGINE_RUN
                        : libraries.spreadsheetVersion_ == nullptr ? KENDOR_LIBRARY_TESSARY
                            " has no " KENDOR_EXPORT_SPREADSHEET_VERSION
                        : libraries.entries_.ombrel == nullptr ? KENDOR_LIBRARY_OMBREL
                            " has no " KENDOR_EXPORT_ENGINE_RUN
                                                               : nullptr;
  if (missing != nullptr) {
    error = std::string("Cannot use the repair engines in ") + folder + ": " + missing + ".";
    return std::nullopt;
  }
  return libraries;
}

// Uses the same prefix rule as Open. A missing entry still returns null with `library` left open,
// and the message names the full path.
EngineRunFn EngineLibraries::OpenEngine(const std::string& folder, const char* name,
                                        SharedLibrary& library, std::string& error) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  if (!library.Open(prefix + name, &error)) {
    error = "Cannot load the repair engine: " + error;
    return nullptr;
  }
  auto run = library.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  if (run == nullptr)
    error =
        std::string("Cannot use ") + prefix + name + ": it has no " KENDOR_EXPORT_ENGINE_RUN ".";
  return run;
}

std::string ProgramFolder() {
  std::error_code failed;
  // On Linux, /proc/self/exe is a link to the running executable. If it cannot be read, the result
  // is ".".
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string(".") : program.parent_path().string();
}

std::string EngineLibraries::DefaultFolder() {
  // The parent of the bin folder: /usr/bin/console gives /usr. When ProgramFolder returns ".", the
  // prefix is empty and the result is the relative "lib".
  const std::filesystem::path prefix = std::filesystem::path(ProgramFolder()).parent_path();
  const std::filesystem::path installed = prefix / KENDOR_ENGINE_INSTALL_DIR;
  std::error_code failed;
  // Only tessary marks an installed tree. An error from exists counts as not there.
  if (std::filesystem::exists(installed / KENDOR_LIBRARY_TESSARY, failed))
    return installed.string();
  return (prefix / "lib").string();
}

}  // namespace kendor::console
