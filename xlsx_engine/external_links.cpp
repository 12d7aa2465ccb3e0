// external_links.cpp -- link parts read tolerantly: whatever is missing loses the link, never
// the run.
#include "external_links.h"

#include <fstream>
#include <iterator>

#include "paths.h"
#include "workbook_structure.h"
#include "xml_scanner.h"

namespace kendor {
namespace {

// The part's bytes as they are (copied unchanged into the output); empty when unreadable or
// larger than kMaxLinkPartBytes.
std::string ReadRawPart(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxLinkPartBytes) return {};
  }
  return bytes;
}

// The relationship id the link part's externalBook gives the other workbook.
std::string ExternalBookId(const CXLSXFile5& file, const std::string& path) {
  XmlPartScanner part(&file.Communicator());
  ElementBounds bounds;
  std::string id;
  if (!part.Open(path) || !part.FindElement(0, part.Length(), "externalBook", bounds) ||
      !part.ReadAttribute(bounds, "r:id", id)) {
    return {};
  }
  return id;
}

// The target of relationship `id` when it points outside the package (TargetMode="External").
std::string ExternalTarget(const CXLSXFile5& file, const std::string& relsPath,
                           const std::string& id) {
  XmlPartScanner part(&file.Communicator());
  if (relsPath.empty() || !part.Open(relsPath)) return {};
  uint64_t position = 0;
  ElementBounds bounds;
  while (part.FindElement(position, part.Length(), "Relationship", bounds)) {
    position = bounds.contentEnd;
    std::string value;
    if (!part.ReadAttribute(bounds, "Id", value) || value != id) continue;
    std::string mode;
    std::string target;
    if (!part.ReadAttribute(bounds, "TargetMode", mode) || mode != "External" ||
        !part.ReadAttribute(bounds, "Target", target)) {
      return {};
    }
    return target;
  }
  return {};
}

// The "_rels/NAME.rels" part beside a part.
std::string RelationshipPartOf(const std::string& workFolder, const std::string& path) {
  const std::size_t slash = path.rfind(kPathSeparator);
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  return SheetPartPath(workFolder, folder, {"", "_rels/" + FileNamePart(path) + ".rels"});
}

}  // namespace

std::vector<spreadsheet::ExternalLink> ReadExternalLinks(const CXLSXFile5& file,
                                                         const std::string& workFolder,
                                                         const PackageParts& parts) {
  std::vector<spreadsheet::ExternalLink> links;
  for (std::size_t i = 0; i < parts.externalReferenceIds.size(); ++i) {
    for (const XML_RELATIONSHIP& relationship : parts.relationships) {
      if (relationship.id != parts.externalReferenceIds[i]) continue;
      const std::string path = SheetPartPath(workFolder, parts.workbookFolder, relationship);
      if (path.empty()) break;
      spreadsheet::ExternalLink link;
      link.book = std::to_string(i + 1);
      link.partXml = ReadRawPart(path);
      link.targetId = ExternalBookId(file, path);
      if (!link.targetId.empty())
        link.target = ExternalTarget(file, RelationshipPartOf(workFolder, path), link.targetId);
      if (!link.partXml.empty() && !link.target.empty()) links.push_back(std::move(link));
      break;
    }
  }
  return links;
}

}  // namespace kendor
