// zip_builder.cpp -- building ZIP fixtures and asking independent readers about them.
#include "zip_builder.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kendor::testing {

namespace {

constexpr uint16_t kDosTime = 0x6000;  // 12:00:00
constexpr uint16_t kDosDate = 0x5821;  // 2024-01-01
constexpr uint16_t kDataDescriptorFlag = 0x0008;

// Wraps text in single quotes for the shell. Each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Little-endian, low byte first: 0x0403 gives "\x03\x04". U32le and U64le join two halves the same
// way.
std::string U16le(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string U32le(uint32_t v) {
  return U16le(static_cast<uint16_t>(v)) + U16le(static_cast<uint16_t>(v >> 16));
}
std::string U64le(uint64_t v) {
  return U32le(static_cast<uint32_t>(v)) + U32le(static_cast<uint32_t>(v >> 32));
}

// Uses at(), so reading past the end throws std::out_of_range instead of returning stray bytes.
uint16_t ReadU16(const std::string& b, std::size_t o) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(o)) |
                               (static_cast<uint8_t>(b.at(o + 1)) << 8));
}
uint32_t ReadU32(const std::string& b, std::size_t o) {
  return ReadU16(b, o) | (static_cast<uint32_t>(ReadU16(b, o + 2)) << 16);
}
uint64_t ReadU64(const std::string& b, std::size_t o) {
  return ReadU32(b, o) | (static_cast<uint64_t>(ReadU32(b, o + 4)) << 32);
}

// Appends a local header, the data and any descriptor, then remembers the member for Finish. A
// headerCrc override goes into the header, the descriptor and the central entry alike.
// headerCompressedSize changes only the local header and the ZIP64 entry; the descriptor and
// central entry get the real data size.
PlacedMember ZipBuilder::Add(const MemberFields& fields) {
  PlacedMember placed;
  placed.headerOffset = bytes_.size();
  placed.crc = fields.headerCrc.value_or(Crc32(fields.data));
  const auto size = static_cast<uint32_t>(fields.data.size());
  // UINT32_MAX means "use the data's own size". Example: a stored 4-byte member gets uncompressed
  // size 4.
  const uint32_t uncompressed =
      fields.uncompressedSize == UINT32_MAX ? size : fields.uncompressedSize;
  const bool descriptor =
      fields.sizes == SizesIn::kSignedDescriptor || fields.sizes == SizesIn::kUnsignedDescriptor;
  uint32_t crcField = placed.crc, compressedField = fields.headerCompressedSize.value_or(size),
           uncompressedField = uncompressed;
  std::string extra = fields.extra;
  // Descriptor layouts zero the CRC and both sizes in the local header. The real values follow the
  // data in the descriptor.
  if (descriptor) crcField = compressedField = uncompressedField = 0;
  // Both header sizes become 0xFFFFFFFF. An id-1 extra entry of 16 bytes follows, holding the
  // uncompressed and then the compressed size. It is appended after fields.extra, so a caller's
  // own id-1 entry comes first.
  if (fields.sizes == SizesIn::kZip64Extra) {
    compressedField = uncompressedField = 0xFFFFFFFF;
    extra += U16le(1) + U16le(16) + U64le(uncompressed) +
             U64le(fields.headerCompressedSize.value_or(size));
  }
  bytes_ += U32le(kLocalSignature) + U16le(fields.versionNeeded) +
            U16le(static_cast<uint16_t>(fields.flags | (descriptor ? kDataDescriptorFlag : 0))) +
            U16le(fields.method) + U16le(kDosTime) + U16le(kDosDate) + U32le(crcField) +
            U32le(compressedField) + U32le(uncompressedField) +
            U16le(static_cast<uint16_t>(fields.name.size())) +
            U16le(static_cast<uint16_t>(extra.size())) + fields.name + extra;
  placed.dataOffset = bytes_.size();
  placed.dataSize = fields.data.size();
  bytes_ += fields.data;
  if (fields.sizes == SizesIn::kSignedDescriptor) bytes_ += U32le(kDescriptorSignature);
  // The descriptor holds the CRC, the actual data size and the uncompressed size: 12 bytes, or 16
  // with the signature.
  if (descriptor) bytes_ += U32le(placed.crc) + U32le(size) + U32le(uncompressed);
  placed.afterData = bytes_.size();
  central_.push_back({fields, placed.crc, size, uncompressed, placed.headerOffset});
  placed_.push_back(placed);
  return placed_.back();
}

// Writes one central entry per Add call: version made by 20, flags without bit 3, no extra field
// or comment, and a 32-bit header offset. Then comes the end record. The count is stored modulo
// 65536, and bytes added with AddRaw afterwards land after the end record.
void ZipBuilder::Finish() {
  centralOffset_ = bytes_.size();
  for (const Central& c : central_) {
    bytes_ += U32le(kCentralSignature) + U16le(20) + U16le(c.fields.versionNeeded) +
              U16le(c.fields.flags) + U16le(c.fields.method) + U16le(kDosTime) + U16le(kDosDate) +
              U32le(c.crc) + U32le(c.compressed) + U32le(c.uncompressed) +
              U16le(static_cast<uint16_t>(c.fields.name.size())) + U16le(0) + U16le(0) + U16le(0) +
              U16le(0) + U32le(0) + U32le(static_cast<uint32_t>(c.offset)) + c.fields.name;
  }
  const auto count = static_cast<uint16_t>(central_.size());
  // Both disk numbers are 0. The entry count appears twice, then the directory's size (bytes since
  // centralOffset_), its offset, and comment length 0.
  bytes_ += U32le(kEndSignature) + U16le(0) + U16le(0) + U16le(count) + U16le(count) +
            U32le(static_cast<uint32_t>(bytes_.size() - centralOffset_)) +
            U32le(static_cast<uint32_t>(centralOffset_)) + U16le(0);
}

// The data is raw deflate, but the CRC and uncompressed size are those of the original text, as a
// reader checks them after inflating.
MemberFields Deflated(const std::string& name, const std::string& text) {
  return {.name = name,
          .data = RawDeflate(text),
          .method = 8,
          .headerCrc = Crc32(text),
          .uncompressedSize = static_cast<uint32_t>(text.size())};
}

// A fixed seed makes the bytes reproducible, and a shorter output is a prefix of a longer one with
// the same seed: Filler(1000) equals the first 1000 bytes of Filler(3000).
std::string Filler(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) {
    auto byte = static_cast<uint8_t>(random());
    c = static_cast<char>(byte == 'P' ? 'p' : byte);
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write reveals both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A missing file yields an empty string rather than an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// stderr is merged into the output, which is read in 4096-byte chunks until end of file. The
// status is the exit code, or -1 when popen fails or the command ends by a signal.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CommandResult PythonZipCheck(const std::string& archive,
                             const std::vector<std::string>& wholeMembers) {
  // Runs archive_check.py from the test directory with the archive and each member name, every
  // argument quoted for the shell.
  std::string command = "/usr/bin/python3 " +
                        Quote(std::string(KENDOR_ZIP_TEST_DIR) + "/archive_check.py") + " " +
                        Quote(archive);
  for (const std::string& name : wholeMembers) command += " " + Quote(name);
  return RunCommand(command);
}

CommandResult UnzipTest(const std::string& archive, const std::vector<std::string>& members) {
  std::string command = "unzip -t " + Quote(archive);
  for (const std::string& name : members) command += " " + Quote(name);
  return RunCommand(command);
}

TempFolder::TempFolder() {
  // mkdtemp replaces the XXXXXX in place and creates the directory, so `pattern` then holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "pallis_test_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Errors are ignored so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kendor::testing
