// formula.cpp -- Formula ownership, and the tree written back as text: canonical, shifted, dumped.
#include "formula.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formula_tree.h"
#include "kendor/a1_address.h"
#include "kendor/cell_errors.h"
#include "reference.h"

namespace kendor::formula {

Formula::Formula(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Copying clones the whole tree into a new Impl, so copies never share nodes. Moves hand over the
// pointer and leave the source with a null impl_, which is why a moved-from Formula may only be
// assigned to or destroyed.
Formula::Formula(const Formula& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Formula::Formula(Formula&& other) noexcept = default;
Formula& Formula::operator=(const Formula& other) {
  // The self-assignment check stops the tree from being replaced by a copy of itself.
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
Formula& Formula::operator=(Formula&& other) noexcept = default;
Formula::~Formula() = default;

namespace {

// Operator text as the language writes it. Unary and binary forms share text (kPlus and kAdd are
// both "+"), and kNone gives an empty string.
std::string_view OperatorText(Operator op) {
  switch (op) {
    case Operator::kRange:
      return ":";
    case Operator::kIntersect:
      return " ";
    case Operator::kUnion:
      return ",";
    case Operator::kNegate:
      return "-";
    case Operator::kPlus:
      return "+";
    case Operator::kPower:
      return "^";
    case Operator::kMultiply:
      return "*";
    case Operator::kDivide:
      return "/";
    case Operator::kAdd:
      return "+";
    case Operator::kSubtract:
      return "-";
    case Operator::kConcat:
      return "&";
    case Operator::kEqual:
      return "=";
    case Operator::kNotEqual:
      return "<>";
    case Operator::kLess:
      return "<";
    case Operator::kLessEqual:
      return "<=";
    case Operator::kGreater:
      return ">";
    case Operator::kGreaterEqual:
      return ">=";
    case Operator::kNone:
      break;
  }
  return "";
}

// The shortest digits that read back as the same double, laid out as the application shows
// numbers: plainly for ordinary magnitudes, with an exponent (1.5E+20, 1E-07) otherwise.
void AppendNumber(std::string& out, double value) {
  // Any zero returns "0" before formatting, so the digit handling below never sees a zero
  // mantissa.
  if (value == 0) {
    out += '0';  // also for -0, which the application does not distinguish
    return;
  }
  char buffer[40];
  // Scientific form gives the shortest round-trip digits with an exponent: 123.45 becomes
  // "1.2345e+02". Forty bytes is more than any double needs in this form.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // These are the mantissa digits without the point: for "1.2345e+02", digits is "12345", count is
  // 5 and exponent is 2.
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int count = static_cast<int>(digits.size());
  // Exponents of 15 and above, or below -5, keep the exponent form: 1.5e20 gives digits "15" and
  // is written "1.5E+20".
  if (exponent >= 15 || exponent < -5) {
    out += digits.front();
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (count <= exponent + 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out.append(digits, static_cast<std::size_t>(exponent + 1));
  }
}

// Writes a quoted string constant with each inner quote doubled, so a"b becomes "a""b".
void AppendString(std::string& out, std::string_view content) {
  out += '"';
  for (char c : content) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Writes formula text, moving relative references by the given deltas (0, 0 for the
// canonical text) and, given a lookup, writing prefixes as it names them.
class TextWriter {
 public:
  TextWriter(const Formula::Impl& impl, int32_t rowDelta, int32_t columnDelta, std::string& out,
             const PrefixLookup* lookup = nullptr)
      : impl_(impl), rowDelta_(rowDelta), columnDelta_(columnDelta), out_(out) {
    // Without a lookup, resolved_ stays empty, which PrefixKnown and AppendPrefix read as "write
    // prefixes as parsed".
    if (lookup == nullptr) return;
    resolved_.reserve(impl.prefixes.size());
    // Each prefix is resolved once here and kept at the same index as in impl.prefixes, not
    // resolved again for every reference.
    for (const SheetPrefix& prefix : impl.prefixes)
      resolved_.push_back(ResolvePrefix(prefix, *lookup));
  }

  // Writes what comes before a node's children: a call's name and '(', then '{', '(' or a unary
  // sign. Binary and percent nodes write nothing yet, and leaves are written whole.
  void Enter(const Node& node) {
    switch (node.kind) {
      case NodeKind::kFunction:
        out_ += impl_.TextOf(node);
        out_ += '(';
        break;
      case NodeKind::kArray:
        out_ += '{';
        break;
      case NodeKind::kParen:
        out_ += '(';
        break;
      case NodeKind::kUnary:
        out_ += OperatorText(node.op);
        break;
      case NodeKind::kBinary:
      case NodeKind::kPercent:
        break;
      default:
        AppendLeaf(node);
    }
  }

  void Between(const Node& node, int index) {
    if (node.kind == NodeKind::kArray) {
      // With 2 array columns, index 2 gives ';' (a new row), while indexes 1 and 3 give ','.
      out_ += index % node.arrayColumns == 0 ? ';' : ',';
    } else if (node.kind == NodeKind::kFunction) {
      out_ += ',';
    } else {
      // Binary nodes write their operator between operands; the intersection writes a single
      // space.
      out_ += OperatorText(node.op);
    }
  }

  void Leave(const Node& node) {
    switch (node.kind) {
      case NodeKind::kFunction:
      case NodeKind::kParen:
        out_ += ')';
        break;
      case NodeKind::kArray:
        out_ += '}';
        break;
      case NodeKind::kPercent:
        out_ += '%';
        break;
      default:
        break;
    }
  }

  void AppendLeaf(const Node& node) {
    switch (node.kind) {
      case NodeKind::kNumber:
        AppendNumber(out_, node.number);
        break;
      case NodeKind::kString:
        AppendString(out_, impl_.TextOf(node));
        break;
      case NodeKind::kBoolean:
        out_ += node.value ? "TRUE" : "FALSE";
        break;
      case NodeKind::kError:
        // The error value indexes kErrorLiterals directly.
        out_ += kErrorLiterals[node.value];
        break;
      // A missing argument writes nothing, leaving just the commas, as in IF(A1,,1).
      case NodeKind::kMissing:
        break;
      case NodeKind::kName:
        // A name whose sheet or workbook the lookup does not know becomes #REF! with no prefix.
        if (!PrefixKnown(node)) {
          out_ += kRefErrorLiteral;
          break;
        }
        AppendPrefix(node);
        out_ += impl_.TextOf(node);
        break;
      default:
        AppendReference(node);
    }
  }

 private:
  // Without a lookup every prefix is written as parsed (resolved_ stays empty).
  bool PrefixKnown(const Node& node) const {
    // A negative prefix index means the node has no prefix.
    return node.prefix < 0 || resolved_.empty() ||
           resolved_[static_cast<std::size_t>(node.prefix)].has_value();
  }

  void AppendPrefix(const Node& node) {
    if (node.prefix < 0) return;
    const auto index = static_cast<std::size_t>(node.prefix);
    // With a lookup, the resolved prefix is written. Both callers check PrefixKnown first, so a
    // nullopt entry never reaches the dereference.
    AppendSheetPrefix(out_, resolved_.empty() ? impl_.prefixes[index] : *resolved_[index]);
  }

  // A reference moved off the sheet becomes #REF! as a whole, without its sheet: that is the
  // form every reader takes, and the value is the same.
  void AppendReference(const Node& node) {
    RefPart firstRow = node.firstRow, lastRow = node.lastRow;
    RefPart firstColumn = node.firstColumn, lastColumn = node.lastColumn;
    // Whole-column references (A:C) keep their rows and whole-row references (1:3) keep their
    // columns; cells and areas move both ways.
    const bool movesRows = node.kind != NodeKind::kColumns;
    const bool movesColumns = node.kind != NodeKind::kRows;
    // Only a single cell has no second corner.
    const bool hasLast = node.kind != NodeKind::kCell;
    bool onSheet = true;
    if (movesRows) {
      // Every part is shifted and onSheet collects all the results; if any ShiftPart call returns
      // false, the whole reference is written as #REF!.
      onSheet &= ShiftPart(firstRow, rowDelta_, kMaxRows);
      if (hasLast) onSheet &= ShiftPart(lastRow, rowDelta_, kMaxRows);
    }
    if (movesColumns) {
      onSheet &= ShiftPart(firstColumn, columnDelta_, kMaxColumns);
      if (hasLast) onSheet &= ShiftPart(lastColumn, columnDelta_, kMaxColumns);
    }
    if (!onSheet || !PrefixKnown(node)) {
      out_ += kRefErrorLiteral;
      return;
    }
    AppendPrefix(node);
    if (hasLast) {
      // Only two-corner references are passed through OrderCorners, one axis at a time, before
      // writing.
      OrderCorners(firstRow, lastRow);
      OrderCorners(firstColumn, lastColumn);
    }
    switch (node.kind) {
      case NodeKind::kCell:
        AppendCell(out_, firstRow, firstColumn);
        break;
      case NodeKind::kArea:
        AppendCell(out_, firstRow, firstColumn);
        out_ += ':';
        AppendCell(out_, lastRow, lastColumn);
        break;
      case NodeKind::kColumns:
        AppendColumns(firstColumn, lastColumn);
        break;
      default:
        // The remaining kind, whole rows, reaches this default.
        AppendRows(firstRow, lastRow);
    }
  }

  void AppendColumns(RefPart first, RefPart last) {
    if (first.absolute) out_ += '$';
    // '$' is written for each corner on its own, so a mixed form such as $A:B is kept.
    AppendColumnLetters(out_, first.index + 1);
    out_ += ':';
    if (last.absolute) out_ += '$';
    AppendColumnLetters(out_, last.index + 1);
  }

  void AppendRows(RefPart first, RefPart last) {
    if (first.absolute) out_ += '$';
    // Indexes are zero-based, hence the +1: row index 0 is written "1".
    out_ += std::to_string(first.index + 1);
    out_ += ':';
    if (last.absolute) out_ += '$';
    out_ += std::to_string(last.index + 1);
  }

  const Formula::Impl& impl_;
  int32_t rowDelta_;
  int32_t columnDelta_;
  std::string& out_;
  // By prefix index, given a lookup; nullopt: a sheet or workbook the lookup does not know.
  std::vector<std::optional<SheetPrefix>> resolved_;
};

// Writes the tree as (operator operand ...), leaves in their canonical text.
class TreeWriter {
 public:
  // Leaves reuse a TextWriter with no shift and no lookup, so numbers, strings and references
  // print exactly as FormulaText writes them.
  TreeWriter(const Formula::Impl& impl, std::string& out)
      : leaves_(impl, 0, 0, out), impl_(impl), out_(out) {}

  void Enter(const Node& node) {
    // A space separates each token from the output before it; only the very first token has none.
    if (!out_.empty()) out_ += ' ';
    switch (node.kind) {
      case NodeKind::kFunction:
        out_ += '(';
        out_ += impl_.TextOf(node);
        break;
      case NodeKind::kArray:
        // Arrays show their column count: {1,2;3,4} becomes (array/2 1 2 3 4).
        out_ += "(array/" + std::to_string(node.arrayColumns);
        break;
      case NodeKind::kParen:
        out_ += "(()";
        break;
      case NodeKind::kUnary:
        // Unary plus and minus get words so they cannot be confused with the binary operators that
        // share their text.
        out_ += node.op == Operator::kNegate ? "(neg" : "(plus";
        break;
      case NodeKind::kPercent:
        out_ += "(%";
        break;
      case NodeKind::kBinary:
        out_ += '(';
        // Intersection and union get words because their operator texts are a space and a comma.
        out_ += node.op == Operator::kIntersect ? "isect"
                : node.op == Operator::kUnion   ? "union"
                                                : OperatorText(node.op);
        break;
      case NodeKind::kMissing:
        // A missing argument shows as the word missing, since the leaf writer writes nothing for
        // it.
        out_ += "missing";
        break;
      default:
        leaves_.AppendLeaf(node);
    }
  }

  void Between(const Node&, int) {}

  // Closes ')' for exactly the kinds whose Enter opened '('.
  void Leave(const Node& node) {
    if (node.kind == NodeKind::kFunction || node.kind == NodeKind::kArray ||
        node.kind == NodeKind::kParen || node.kind == NodeKind::kUnary ||
        node.kind == NodeKind::kPercent || node.kind == NodeKind::kBinary) {
      out_ += ')';
    }
  }

 private:
  TextWriter leaves_;
  const Formula::Impl& impl_;
  std::string& out_;
};

}  // namespace

std::optional<SheetPrefix> ResolvePrefix(const SheetPrefix& prefix, const PrefixLookup& lookup) {
  SheetPrefix resolved = prefix;
  // A workbook prefix looks up only the book; sheet names inside the linked workbook stay as
  // written.
  if (!prefix.book.empty()) {
    auto book = lookup.BookName(prefix.book);
    if (!book) return std::nullopt;
    resolved.book = std::move(*book);
    return resolved;
  }
  if (!prefix.lastSheet.empty()) {
    // A 3-D prefix is first tried as one sheet named "First:Last". Only if no such sheet exists
    // must both ends be known: Sheet1:Sheet3 looks up "Sheet1:Sheet3", then "Sheet3", then
    // "Sheet1".
    if (auto joined = lookup.SheetName(prefix.firstSheet + ":" + prefix.lastSheet)) {
      resolved.firstSheet = std::move(*joined);
      resolved.lastSheet.clear();
      return resolved;
    }
    auto last = lookup.SheetName(prefix.lastSheet);
    if (!last) return std::nullopt;
    resolved.lastSheet = std::move(*last);
  }
  // Single-sheet prefixes and the first end of a 3-D prefix both reach this lookup.
  auto first = lookup.SheetName(prefix.firstSheet);
  if (!first) return std::nullopt;
  resolved.firstSheet = std::move(*first);
  return resolved;
}

// Canonical text is the formula shifted by zero rows and zero columns.
std::string FormulaText(const Formula& formula) { return ShiftFormula(formula, 0, 0); }

std::string ShiftFormula(const Formula& formula, int32_t rowDelta, int32_t columnDelta) {
  std::string out;
  // Four bytes per node is only a capacity guess; the string grows as needed.
  out.reserve(formula.impl().nodes.size() * 4);
  TextWriter writer(formula.impl(), rowDelta, columnDelta, out);
  WalkTree(formula.impl(), writer);
  return out;
}

std::string FormulaTextWithPrefixes(const Formula& formula, const PrefixLookup& lookup) {
  std::string out;
  out.reserve(formula.impl().nodes.size() * 4);
  TextWriter writer(formula.impl(), 0, 0, out, &lookup);
  WalkTree(formula.impl(), writer);
  return out;
}

std::string FormulaTree(const Formula& formula) {
  std::string out;
  TreeWriter writer(formula.impl(), out);
  WalkTree(formula.impl(), writer);
  return out;
}

}  // namespace kendor::formula
