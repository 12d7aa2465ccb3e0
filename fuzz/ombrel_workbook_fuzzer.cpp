// ombrel: the compound-document reader, the workbook stream's extraction and the three-pass
// record scan with every cell reader, writing into the spreadsheet application.
#include <cstdio>
#include <string>
#include <vector>

#include "compound_document.h"
#include "fuzz_support.h"
#include "output.h"
#include "record_scanner.h"
#include "text_ids.h"

using namespace kendor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  const std::string source = scratch.WriteInput(data, size, "input.xls");
  CCommunicator communicator(&fuzz::SilentHost, nullptr, OmbrelApp());
  // Blank cells on, so that BLANK and MULBLANK write too.
  const COptions options(1, 1, 1, 1);
  CExcelFile excel(communicator, options);
  KENDOR_FUZZ_CHECK(excel.StartExcel());

  std::vector<std::string> scanList;
  CFileException error;
  if (ExtractWorkbookStream(scanList, &error, source)) {
    ScanContext context(excel, options, communicator);
    ScanWorkbook(context, scanList);
  }
  for (const std::string& path : scanList)
    if (path != source) std::remove(path.c_str());
  // The stream's copy is the only temporary file, and it is listed.
  KENDOR_FUZZ_CHECK(scratch.WorkIsEmpty());
  return 0;
}
