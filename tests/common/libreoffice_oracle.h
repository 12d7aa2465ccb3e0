// libreoffice_oracle.h -- LibreOffice headless as an independent reader that recalculates.
#pragma once

#include <filesystem>
#include <fstream>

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

}  // namespace kendor::test::oracle
