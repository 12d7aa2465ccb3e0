// tessary: the XML part scanner with the shared-string items and the cell recovery of one
// worksheet part, writing into the spreadsheet application. The input is the part's bytes.
#include <string>
#include <vector>

#include "cell_recovery.h"
#include "fuzz_support.h"
#include "shared_strings.h"
#include "text_ids.h"
#include "xlsx_file.h"

using namespace kendor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = fuzz::Scratch::Get().WriteInput(data, size, "sheet.xml");
  CCommunicator communicator(&fuzz::SilentHost, nullptr, TessaryApp());
  CXLSXFile5 file(communicator);
  // Blank cells and invalid formulas as text on alternate inputs: each opens its own paths.
  const int32_t odd = static_cast<int32_t>(size & 1);
  file.Options() = COptions(odd, 1, 1, odd);

  // The same bytes read as a shared-string part give the strings the cells refer to.
  std::vector<std::string> strings;
  {
    XmlPartScanner part(nullptr);
    if (part.Open(path))
      ForEachElement(part, 0, part.Length(), "si", [&](const ElementBounds& item) {
        strings.push_back(ReadStringItem(part, item));
      });
  }
  spreadsheet::Application application;
  spreadsheet::Worksheet& sheet = application.Workbooks().Add().Worksheets().Item(1);
  RecoverWorksheet(file, path, strings, sheet);
  return 0;
}
