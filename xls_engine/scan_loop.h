// scan_loop.h -- the loop every pass of the record scan runs: each byte offset of the stream
// tried as a record header.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "file_ex.h"
#include "scan_context.h"

namespace kendor {

// Bytes of the scanned file held at once for the header test at each offset.
constexpr std::size_t kScanBufferSize = 256 * 1024;
// The host is asked whether to stop once every this many offsets (and at the first).
constexpr uint64_t kStopQueryInterval = 1 << 16;
// Progress is worked out once every this many offsets.
constexpr uint64_t kProgressInterval = 1 << 12;

inline constexpr double kPassBands[] = {0.0, 100.0 / 3, 200.0 / 3};

using TypeTable = std::array<bool, 65536>;

inline TypeTable MakeTable(std::initializer_list<uint16_t> types) {
  TypeTable table{};
  for (uint16_t type : types) table[type] = true;
  return table;
}

// Tries every byte offset of `file` as a record header. `handle(p, type, length)` is called, with
// the file at the first body byte, only for types in `known`; it returns whether it consumed the
// record (the scan then goes on where it left the file) or asks to end the pass (kEndPass).
enum class Handled { kNotConsumed, kConsumed, kEndPass };

template <typename Handler>
void RunScanLoop(const ScanContext& context, CFileEx& file, const TypeTable& known, double band,
                 Handler&& handle) {
  const uint64_t fileLength = file.GetLength();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kScanBufferSize]);
  uint64_t bufferStart = 0;
  std::size_t bufferLength = 0;
  uint64_t position = 0;
  int lastPercent = -1;
  auto report = [&](uint64_t q) {
    if (fileLength == 0) return;
    const int percent = static_cast<int>(
        std::trunc(static_cast<double>(q) * 100 / static_cast<double>(fileLength) / 3 + band));
    if (percent != lastPercent) {
      lastPercent = percent;
      context.communicator.SendProgress(static_cast<uint8_t>(std::clamp(percent, 0, 100)));
    }
  };
  for (uint64_t visited = 0;; ++visited) {
    if (visited % kStopQueryInterval == 0 && context.communicator.QueryStop()) break;
    if (position < bufferStart || position + 4 > bufferStart + bufferLength) {
      file.Seek(static_cast<int64_t>(position), CFile::begin);
      bufferStart = position;
      bufferLength = file.Read(buffer.get(), kScanBufferSize);
      if (bufferLength < 4) break;
    }
    const uint8_t* header = &buffer[position - bufferStart];
    const auto type = static_cast<uint16_t>(header[0] | header[1] << 8);
    uint64_t next = position + 1;
    if (known[type]) {
      const auto length = static_cast<uint16_t>(header[2] | header[3] << 8);
      file.Seek(static_cast<int64_t>(position + 4), CFile::begin);
      const Handled handled = handle(position, type, length);
      if (handled == Handled::kEndPass) {
        report(next);
        break;
      }
      if (handled == Handled::kConsumed) next = std::max(file.GetPosition(), position + 1);
    }
    position = next;
    if (visited % kProgressInterval == 0) report(position);
  }
  report(std::min(position, fileLength));
}

inline bool OpenForScan(CFileEx& file, const std::string& path) {
  return file.Open(path, CFile::modeRead | CFile::shareDenyWrite);
}

}  // namespace kendor
