// member_flood_bench.cpp -- peak memory and time of pallis and the unpacker on crafted files
// that announce a member every few bytes, with their member bounds and without them.
//
// Usage: member_flood_bench [SIZE_MIB] [UNBOUNDED_MIB]. Three crafted files of SIZE_MIB (default
// 200): local headers every 10 bytes (each one's fields overlap the next one's, and each is
// plausible), for pallis's scan and rebuild and for the unpacker's walk; and a central directory
// of 46-byte entries all pointing at one local header, for the unpacker's directory reader.
// Each run is a child process, so its peak RSS is its own. The runs without a bound use
// UNBOUNDED_MIB (default 20) so that they do not take the machine's memory: their figures
// grow in proportion to the size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "file_ex.h"
#include "kendor/unicode.h"
#include "kendor/unpack/unpack.h"
#include "text_ids.h"
#include "zip_file.h"
#include "zip_output.h"
#include "zip_scan.h"

namespace fs = std::filesystem;
using namespace kendor;

namespace {

constexpr uint64_t kMiB = 1 << 20;

std::string Le(uint64_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// "PK\3\4", version 20, flags 0, method 0: ten bytes whose repetition reads as a plausible
// local header at every tenth byte (empty name, no extra field, sizes that run past the end).
void WriteHeaderFlood(const std::string& path, uint64_t size) {
  const std::string unit = Le(0x04034B50, 4) + Le(20, 2) + Le(0, 2) + Le(0, 2);
  std::string block;
  while (block.size() < kMiB) block += unit;
  std::ofstream out(path, std::ios::binary);
  for (uint64_t written = 0; written < size; written += block.size()) out << block;
}

// One stored member, then central entries all naming it, then the end record (ZIP64, as the
// count passes 65,535).
void WriteDirectoryFlood(const std::string& path, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  const std::string name = "a";
  out << Le(0x04034B50, 4) << Le(20, 2) << Le(0, 2) << Le(0, 2) << Le(0, 4) << Le(0, 4) << Le(0, 4)
      << Le(0, 4) << Le(name.size(), 2) << Le(0, 2) << name;
  const uint64_t directoryOffset = 30 + name.size();
  const std::string entry = Le(0x02014B50, 4) + Le(20, 2) + Le(20, 2) + Le(0, 2) + Le(0, 2) +
                            Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(name.size(), 2) +
                            Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) + Le(0, 4) + name;
  const uint64_t count = size / entry.size();
  std::string block;
  for (int i = 0; i < 4096; ++i) block += entry;
  uint64_t left = count;
  for (; left >= 4096; left -= 4096) out << block;
  for (; left > 0; --left) out << entry;
  const uint64_t directorySize = count * entry.size();
  const uint64_t zip64End = directoryOffset + directorySize;
  out << Le(0x06064B50, 4) << Le(44, 8) << Le(45, 2) << Le(45, 2) << Le(0, 4) << Le(0, 4)
      << Le(count, 8) << Le(count, 8) << Le(directorySize, 8) << Le(directoryOffset, 8);
  out << Le(0x07064B50, 4) << Le(0, 4) << Le(zip64End, 8) << Le(1, 4);
  out << Le(0x06054B50, 4) << Le(0, 2) << Le(0, 2) << Le(0xFFFF, 2) << Le(0xFFFF, 2)
      << Le(0xFFFFFFFF, 4) << Le(0xFFFFFFFF, 4) << Le(0, 2);
}

struct Figures {
  double seconds = 0;
  double peakMiB = 0;
  uint64_t members = 0;
  bool ok = false;
};

// Runs `work` in a child process; it hands back the members it kept through a pipe.
Figures InChild(const std::function<uint64_t()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const uint64_t members = work();
    const ssize_t sent = write(channel[1], &members, sizeof members);
    _exit(sent == sizeof members ? 0 : 1);
  }
  close(channel[1]);
  Figures figures;
  if (read(channel[0], &figures.members, sizeof figures.members) != sizeof figures.members)
    figures.members = 0;
  close(channel[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

int32_t Quiet(int32_t, uintptr_t, void*) { return 0; }

// pallis's whole repair (scan and rebuild), with its bound.
uint64_t PallisRepair(const std::string& source, const std::string& destination) {
  CCommunicator communicator(Quiet, nullptr, PallisApp());
  CZIPFile1 repair(communicator);
  repair.Repair(Utf8ToUtf16(source), Utf8ToUtf16(destination));
  return repair.Members().size();
}

// pallis's scan alone without a bound: what the member list costs per member found.
uint64_t PallisScanUnbounded(const std::string& source) {
  CCommunicator communicator(Quiet, nullptr, PallisApp());
  CFileEx input(CZIPFile1::kReadWindowSize);
  if (!input.Open(source, CFile::modeRead)) return 0;
  CZIPSource reader(input);
  ZipMemberList members;
  CZIPMemberScanner scanner(communicator, members, std::numeric_limits<std::size_t>::max());
  return scanner.ScanMembers(reader);
}

uint64_t Unpack(const std::string& archive, const std::string& folder, bool bounded) {
  unpack::UnpackLimits limits;
  if (!bounded) {
    limits.maxMembers = std::numeric_limits<uint64_t>::max();
    limits.maxFolders = std::numeric_limits<uint64_t>::max();
  }
  unpack::UnpackReport report;
  unpack::UnpackArchive(archive, folder, limits, {}, &report);
  return report.members.size();
}

void Print(const char* input, uint64_t size, const char* run, const Figures& f) {
  std::printf("%-16s %6.0f MiB  %-34s %9.2f s %9.1f MiB %10llu%s\n", input,
              static_cast<double>(size) / kMiB, run, f.seconds, f.peakMiB,
              static_cast<unsigned long long>(f.members), f.ok ? "" : "  (did not finish)");
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200) * kMiB;
  const uint64_t unboundedSize = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20) * kMiB;
  const fs::path work = fs::temp_directory_path() / ("member_flood." + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string headers = (work / "headers.zip").string();
  const std::string headersSmall = (work / "headers-small.zip").string();
  const std::string directory = (work / "directory.zip").string();
  const std::string directorySmall = (work / "directory-small.zip").string();
  WriteHeaderFlood(headers, size);
  WriteHeaderFlood(headersSmall, unboundedSize);
  WriteDirectoryFlood(directory, size);
  WriteDirectoryFlood(directorySmall, unboundedSize);
  const auto fresh = [&](const char* name) {
    fs::remove_all(work / name);
    return (work / name).string();
  };

  std::printf("%-16s %10s  %-34s %11s %13s %10s\n", "input", "size", "run", "time", "peak RSS",
              "members");
  Print("header flood", size, "pallis repair, bound 100,000",
        InChild([&] { return PallisRepair(headers, fresh("rebuilt.zip")); }));
  Print("header flood", unboundedSize, "pallis scan, no bound",
        InChild([&] { return PallisScanUnbounded(headersSmall); }));
  Print("header flood", size, "unpack, bound 100,000",
        InChild([&] { return Unpack(headers, fresh("out"), true); }));
  Print("header flood", unboundedSize, "unpack, no bound",
        InChild([&] { return Unpack(headersSmall, fresh("out"), false); }));
  Print("directory flood", size, "unpack, bound 100,000",
        InChild([&] { return Unpack(directory, fresh("out"), true); }));
  Print("directory flood", unboundedSize, "unpack, no bound",
        InChild([&] { return Unpack(directorySmall, fresh("out"), false); }));
  fs::remove_all(work);
  return 0;
}
