// update_check.h -- the update check's decisions, apart from the network: the information file,
// version comparison, where the downloaded package goes and whether it may be opened.
#pragma once

#include <cstdint>
#include <string>

namespace kendor::console {

// What the update server's information file (an INI text) says.
struct UpdateInformation {
  std::string newVersion;   // [update] newversion: "4.6.0.0" or "4,6,0,0"
  std::string packageUrl;   // [update] file: the Debian package
  std::string sha256;       // [update] sha256: the package's SHA-256, 64 hexadecimal digits
  std::string whatsNewUrl;  // [whatsnew] file: a plain text, optional
};
UpdateInformation ParseUpdateInformation(const std::string& text);

// A version as one number: up to four parts separated by dots or commas (blanks ignored), each
// reduced to its low 16 bits, in bits 63..48, 47..32, 31..16 and 15..0; a missing or
// non-numeric part counts as 0.
uint64_t PackedVersion(const std::string& version);

// Whether `newest` is offered to a program of version `own`: both known (not 0) and own lower.
bool IsNewerVersion(const std::string& own, const std::string& newest);

// The version as the new-version window shows it: commas become dots, blanks go.
std::string ShownVersion(const std::string& version);

// The package's local name: the first quorvane-update-N.deb (N = 0, 1, ...) in `folder` that
// does not exist.
std::string FreePackagePath(const std::string& folder);

// The SHA-256 of a file as 64 lower-case hexadecimal digits; empty when it cannot be read.
std::string FileSha256(const std::string& path);

// Whether the downloaded package at `path` may be opened: the information file gave a checksum
// and the file's matches it (letter case ignored). Code from the network is never opened
// unchecked.
bool PackageMatchesChecksum(const std::string& path, const std::string& expectedSha256);

}  // namespace kendor::console
