// update_check.cpp -- the update check's decisions.
#include "update_check.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "catalog.h"

namespace kendor::console {

UpdateInformation ParseUpdateInformation(const std::string& text) {
  const IniValues values = ParseIni(text);
  auto value = [&values](const char* section, const char* key) {
    const auto found = values.find({section, key});
    return found != values.end() ? found->second : std::string();
  };
  return {value("update", "newversion"), value("update", "file"), value("update", "sha256"),
          value("whatsnew", "file")};
}

uint64_t PackedVersion(const std::string& version) {
  uint64_t packed = 0;
  int part = 0;
  std::string digits;
  auto take = [&] {
    uint64_t number = 0;
    const bool numeric = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (numeric)
      for (char c : digits) number = (number * 10 + static_cast<uint64_t>(c - '0')) & 0xFFFF;
    packed |= number << (16 * (3 - part));
    ++part;
    digits.clear();
  };
  for (char c : version) {
    if (c == ' ' || c == '\t') continue;
    if (c == '.' || c == ',') {
      if (part < 4) take();
      continue;
    }
    digits += c;
  }
  if (part < 4) take();
  return packed;
}

bool IsNewerVersion(const std::string& own, const std::string& newest) {
  const uint64_t ownNumber = PackedVersion(own);
  const uint64_t newestNumber = PackedVersion(newest);
  return ownNumber != 0 && newestNumber != 0 && ownNumber < newestNumber;
}

std::string ShownVersion(const std::string& version) {
  std::string shown;
  for (char c : version)
    if (c != ' ' && c != '\t') shown += c == ',' ? '.' : c;
  return shown;
}

std::string FreePackagePath(const std::string& folder) {
  for (int n = 0;; ++n) {
    const std::filesystem::path candidate =
        std::filesystem::path(folder) / ("quorvane-update-" + std::to_string(n) + ".deb");
    std::error_code error;
    if (!std::filesystem::exists(candidate, error)) return candidate.string();
  }
}

std::string FileSha256(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result().toHex().toStdString();
}

bool PackageMatchesChecksum(const std::string& path, const std::string& expectedSha256) {
  std::string expected;
  for (char c : expectedSha256)
    if (c != ' ' && c != '\t')
      expected += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (expected.size() != 64) return false;
  const std::string actual = FileSha256(path);
  return !actual.empty() && actual == expected;
}

}  // namespace kendor::console
