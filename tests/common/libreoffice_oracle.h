// libreoffice_oracle.h -- LibreOffice headless as an independent reader that recalculates.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kendor::test::oracle {

// A profile that makes LibreOffice recalculate .xlsx formulas on load instead of showing the
// cached results. Every conversion needs a profile folder of its own: runs that share one fail.
inline void WriteRecalculatingProfile(const std::filesystem::path& profile) {
  std::filesystem::create_directories(profile / "user");
  std::ofstream(profile / "user" / "registrymodifications.xcu")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
         "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
         "</oor:items>\n";
}

// Converts `file` (inside `folder`) to CSV with recalculation: the first sheet's formatted
// values, written to folder/out/<stem>.csv. Returns the exit status; output gets what it printed.
inline int ConvertRecalculatedToCsv(const std::filesystem::path& folder, const std::string& file,
                                    std::string& output) {
  WriteRecalculatingProfile(folder / "profile");
  const std::string command = "cd '" + folder.string() +
                              "' && timeout 300 soffice --headless --norestore "
                              "-env:UserInstallation=file://" +
                              (folder / "profile").string() + " --convert-to csv --outdir out '" +
                              file + "' 2>&1";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Rows of a CSV file without quoted fields.
inline std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

}  // namespace kendor::test::oracle
