// external_link.cpp -- links to other workbooks: the checks a link part passes before the
// package writer copies it.
#include <string>
#include <string_view>
#include <vector>

#include "kendor/spreadsheet/application.h"
#include "kendor/unicode.h"
#include "xml_text.h"

namespace kendor::spreadsheet {
namespace {

// The end of the markup that starts at text[start] ('<'), past what `close` ends it with;
// npos when it never ends. Quoted attribute values may hold '>'.
std::size_t MarkupEnd(std::string_view text, std::size_t start, std::string_view close) {
  // Comments, declarations and CDATA end at their own closer with no quote handling: for "<!-- a >
  // b -->" the result is the index just past "-->".
  if (close != ">") {
    const std::size_t end = text.find(close, start);
    return end == std::string_view::npos ? end : end + close.size();
  }
  // Only a plain tag is scanned one character at a time, so a '>' inside a quoted value such as
  // title="a>b" does not end the tag.
  char quote = 0;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    } else if (c == '<') {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

std::string_view TagName(std::string_view tag) {
  // The name runs to the first white space, '/' or '>': for "a x='1'" it is "a". End tags have
  // their slash stripped by the caller before this is called.
  const std::size_t end = tag.find_first_of(" \t\r\n/>");
  return tag.substr(0, end);
}

// One root element whose start and end tags pair up, with only declarations, comments and
// white space around it; no document type declaration (entities could expand anywhere).
bool IsOneBalancedElement(std::string_view text) {
  // Stack of open element names; each end tag must match the top.
  std::vector<std::string_view> open;
  int roots = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lt = text.find('<', pos);
    // When no '<' remains, lt is npos and the substring runs to the end of text, so trailing text
    // is still checked.
    const std::string_view between = text.substr(pos, lt - pos);
    // Character data is refused only outside the root; inside an open element any text passes.
    if (open.empty() && between.find_first_not_of(" \t\r\n") != std::string_view::npos)
      return false;
    if (lt == std::string_view::npos) break;
    const std::string_view rest = text.substr(lt);
    std::string_view close = ">";
    if (rest.starts_with("<?")) close = "?>";
    if (rest.starts_with("<!--")) close = "-->";
    if (rest.starts_with("<![CDATA[")) close = "]]>";
    // Any other "<!" markup, such as a document type declaration, is refused outright.
    if (rest.starts_with("<!") && close == ">") return false;
    const std::size_t end = MarkupEnd(text, lt, close);
    if (end == std::string_view::npos) return false;
    // For an ordinary tag this is the text between '<' and '>'. Other markup uses only the span
    // and ignores what is inside it.
    const std::string_view tag = text.substr(lt + 1, end - lt - 2);
    // CDATA is allowed only inside the root element.
    if (close == "]]>" && open.empty()) return false;
    if (close == ">") {
      if (tag.starts_with('/')) {
        if (open.empty() || open.back() != TagName(tag.substr(1))) return false;
        open.pop_back();
      } else {
        // An empty name, as in "<>" or "< a>", is refused.
        if (TagName(tag).empty()) return false;
        if (open.empty()) ++roots;
        // A self-closing tag such as "<b/>" opens nothing: "<a><b/></a>" counts one root and ends
        // with the stack empty.
        if (!tag.ends_with('/')) open.push_back(TagName(tag));
      }
    }
    pos = end;
  }
  // Two roots ("<a/><b/>") or an element left open both fail here.
  return roots == 1 && open.empty();
}

}  // namespace

ExternalLink ExternalLinkToSheets(std::string book, const std::vector<std::string>& sheetNames,
                                  std::string target) {
  std::string part =
      "<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<externalBook r:id=\"rId1\"><sheetNames>";
  // Sheet names are written in the order given, each as one sheetName element.
  for (const std::string& sheet : sheetNames) {
    part += "<sheetName val=";
    // AppendXmlAttribute writes the value that follows "val="; this function adds no quotes of its
    // own.
    detail::AppendXmlAttribute(part, sheet);
    part += "/>";
  }
  part += "</sheetNames></externalBook></externalLink>";
  return ExternalLink{std::move(book), std::move(part), std::move(target)};
}

void Workbook::AddExternalLink(ExternalLink link) {
  // Each check throws before anything is stored, so a refused link leaves externalLinks_ and the
  // changed state as they were.
  if (link.book.empty()) throw SpreadsheetError("A workbook link needs the book its formulas use.");
  // Book names must be unique among the links, compared exactly, byte for byte.
  for (const ExternalLink& existing : externalLinks_) {
    if (existing.book == link.book) {
      throw SpreadsheetError("The workbook already has a link for [" + link.book + "].");
    }
  }
  if (link.target.empty() || !IsValidUtf8(link.target) || link.targetId.empty() ||
      !IsValidUtf8(link.targetId)) {
    throw SpreadsheetError("The link [" + link.book + "] names no workbook it links to.");
  }
  // The part must be valid UTF-8 and pass IsOneBalancedElement; this checks structure only and
  // does not parse the XML fully.
  if (!IsValidUtf8(link.partXml) || !IsOneBalancedElement(link.partXml)) {
    throw SpreadsheetError("The link part of [" + link.book + "] is not well-formed XML.");
  }
  externalLinks_.push_back(std::move(link));
  // The workbook is marked changed only after the link is stored.
  MarkChanged();
}

}  // namespace kendor::spreadsheet
