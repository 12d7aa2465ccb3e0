// record_types.h -- the record types and substream kinds the record scan knows.
#pragma once

#include <cstdint>

namespace kendor {

// Record types the scanner knows.
namespace record {
// Each of the three formula types is read by ReadFormula, which is also given the record type.
constexpr uint16_t kFormula = 0x0006;
// A chart walk ends at this type only when its body length is zero.
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kExternSheet = 0x0017;
constexpr uint16_t kName = 0x0018;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kExternName = 0x0023;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kBoundSheet = 0x0085;
// Read as a sheet bundle only while the globals version is still 0.
constexpr uint16_t kBundleHeader = 0x008F;
constexpr uint16_t kOldSharedFormula = 0x00BC;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kMulBlank = 0x00BE;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kMergedCells = 0x00E5;
constexpr uint16_t kSst = 0x00FC;
// A merged area's row of 253 reads as this type, so a valid MERGEDCELLS list is consumed whole.
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kSupbook = 0x01AE;
constexpr uint16_t kBlank = 0x0201;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kBoolErr = 0x0205;
constexpr uint16_t kFormula3 = 0x0206;
constexpr uint16_t kBof3 = 0x0209;
constexpr uint16_t kArray = 0x0221;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kFormula4 = 0x0406;
constexpr uint16_t kBof4 = 0x0409;
constexpr uint16_t kSharedFormula = 0x04BC;
// kBof3, kBof4 and kBof all go to ReadSubstreamStart, and any of them ends a chart walk.
constexpr uint16_t kBof = 0x0809;
}  // namespace record

// Only this substream kind adds a sheet to the output.
constexpr uint16_t kWorksheetSubstream = 0x0010;
constexpr uint16_t kGlobalsSubstream = 0x0005;
// A chart substream is passed over whole, and the scan goes on after it.
constexpr uint16_t kChartSubstream = 0x0020;

}  // namespace kendor
