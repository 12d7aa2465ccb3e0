// substream_jobs.h -- the worksheet substreams of the cell pass recovered on a pool of threads.
//
// The cell pass tries every offset of the stream in turn, and what it makes of a worksheet's
// cells depends on the stream before them only through the sheet that the worksheet's BOF
// begins. A cheap pre-pass walks the stream record by record to find the worksheet BOFs; the
// globals before the first are scanned as ever, the sheets are begun in order as the pass
// would begin them, and then each substream is scanned on its own thread into its own sheet.
// The result is taken only when every substream's scan is the one the single pass would have
// made: it arrived exactly at the next BOF and began no sheet on the way. Otherwise it is
// dropped, and the single pass goes on from the first BOF. Messages are held until then, and
// passed on in the single pass's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code_page.h"
#include "file_ex.h"
#include "scan_loop.h"

namespace kendor {

// The positions of the worksheet BOFs found by walking the stream from its start by the
// records' lengths, when there are at least two and more than one thread to use; else none.
std::vector<uint64_t> SubstreamsWorthThreads(CFileEx& file, const CodePageDecoder& codePage);

// With the pass standing at starts.front() and no sheet begun yet, recovers the substreams
// that begin at `starts` (the last one running to the end of the stream) from the file at
// `path`. False when the result would not be the single pass's: then nothing was written and
// nothing said, and the pass goes on from starts.front().
bool RecoverSubstreamsInParallel(ScanPass& pass, const std::string& path,
                                 const std::vector<uint64_t>& starts);

}  // namespace kendor
