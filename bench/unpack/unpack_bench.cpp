// unpack_bench.cpp -- unpacks a many-member archive and a one-large-member archive, beside
// `unzip -qq` on the same files, and prints times, throughput and peak memory.
//
// The archives are written by Python's zipfile, so the figures do not depend on our own writer.
// Usage: unpack_bench [work folder]   (default: a new folder under $TMPDIR or /tmp)
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kendor/unpack/unpack.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// std::system gives 0 only when the shell command exits with status 0. Any other status, including
// a shell that fails to start, counts as failure.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Twenty thousand small parts in two hundred folders, the shape of a large package, and one
// 128 MiB sheet of repetitive XML.
bool MakeArchives(const fs::path& many, const fs::path& large) {
  // The script reaches the shell inside single quotes, so it must contain none. Its double quotes
  // are escaped for C++ only. random.seed(7) makes every generated archive hold the same contents.
  std::string script =
      "import zipfile, sys, random\n"
      "random.seed(7)\n"
      "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
      "    for i in range(20000):\n"
      "        row = \"\".join(\"<c r=\\\"A%d\\\"><v>%d</v></c>\" % (k, random.randrange(10**6))"
      " for k in range(60))\n"
      "        z.writestr(\"xl/part%03d/item%05d.xml\" % (i % 200, i), row)\n"
      "with zipfile.ZipFile(sys.argv[2], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
      "    with z.open(\"xl/worksheets/sheet1.xml\", \"w\", force_zip64=True) as f:\n"
      "        rows = [(\"<row r=\\\"%d\\\"><c><v>%d</v></c><c t=\\\"s\\\"><v>%d</v></c></row>\\n\""
      " % (i, random.randrange(10**9), i % 977)).encode() for i in range(4096)]\n"
      "        block = b\"\".join(rows)\n"
      "        written = 0\n"
      "        while written < 128 << 20:\n"
      "            f.write(block); written += len(block)\n";
  // The two archive paths follow the script as sys.argv[1] and sys.argv[2].
  return Run(std::string(KENDOR_SYSTEM_PYTHON) + " -c '" + script + "' " + many.string() + " " +
             large.string());
}

struct Figures {
  // A huge start value, so the first run always sets the minimum.
  double seconds = 1e30;
  uint64_t files = 0;
  uint64_t bytes = 0;
};

Figures TimeOurs(const fs::path& archive, const fs::path& out) {
  Figures best;
  for (int run = 0; run < kRuns; ++run) {
    // The output folder is emptied before each run, so every run writes all members afresh.
    fs::remove_all(out);
    kendor::unpack::UnpackReport report;
    auto start = Clock::now();
    // The two empty braces pass default values; report receives the counts of what was written.
    bool ok = kendor::unpack::UnpackArchive(archive, out, {}, {}, &report);
    double seconds = Seconds(start);
    if (!ok) std::fprintf(stderr, "unpack failed on %s\n", archive.c_str());
    best.seconds = std::min(best.seconds, seconds);
    // files and bytes come from the last run, not from the fastest one; all runs unpack the same
    // archive.
    best.files = report.filesWritten;
    best.bytes = report.bytesWritten;
  }
  fs::remove_all(out);
  return best;
}

double TimeUnzip(const fs::path& archive, const fs::path& out) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(out);
    auto start = Clock::now();
    bool ok = Run("unzip -qq " + archive.string() + " -d " + out.string());
    double seconds = Seconds(start);
    if (!ok) std::fprintf(stderr, "unzip failed on %s\n", archive.c_str());
    best = std::min(best, seconds);
  }
  fs::remove_all(out);
  return best;
}

void Report(const char* label, const fs::path& archive, const fs::path& out) {
  Figures ours = TimeOurs(archive, out);
  double unzip = TimeUnzip(archive, out);
  // Bytes over 1,048,576: the 128 MiB member's 134,217,728 bytes print as 128.0.
  double mebibytes = static_cast<double>(ours.bytes) / (1 << 20);
  // Throughput uses our best time. An ours/unzip figure below 1 means our unpack was faster.
  std::printf(
      "%-22s %8llu files %9.1f MiB | ours %7.3f s %8.1f MiB/s %9.0f files/s | "
      "unzip -qq %7.3f s | ours/unzip %.2f\n",
      label, static_cast<unsigned long long>(ours.files), mebibytes, ours.seconds,
      mebibytes / ours.seconds, static_cast<double>(ours.files) / ours.seconds, unzip,
      ours.seconds / unzip);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work;
  if (argc > 1) {
    work = argv[1];
    fs::create_directories(work);
  } else {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/kendor-unpack-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX inside pattern's own buffer, so pattern then holds the path of
    // the folder it created.
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    work = pattern;
  }
  fs::path many = work / "many.zip";
  fs::path large = work / "large.zip";
  if (!MakeArchives(many, large)) {
    std::fprintf(stderr, "could not write the archives with %s\n", KENDOR_SYSTEM_PYTHON);
    return 1;
  }
  std::printf("best of %d runs each; the same archives for both\n", kRuns);
  Report("20,000 small members", many, work / "out");
  Report("one 128 MiB member", large, work / "out");
  // With RUSAGE_SELF the unzip children are not counted. On Linux, ru_maxrss is in KiB, hence the
  // division by 1024.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS of this process (ours only; unzip runs as a child): %.1f MiB\n",
              static_cast<double>(usage.ru_maxrss) / 1024);
  // Only a folder this program created is removed; a folder named on the command line is kept with
  // its archives.
  if (argc <= 1) fs::remove_all(work);
  return 0;
}
