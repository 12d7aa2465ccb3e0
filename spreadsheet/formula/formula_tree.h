// formula_tree.h -- the syntax tree behind a Formula: a flat node array, children before parents.
//
// The tree lives in vectors rather than linked nodes so that a formula costs a handful of
// allocations, copying is a plain copy and destroying it never recurses however deep the tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula.h"

namespace kendor::formula {

enum class NodeKind : uint8_t {
  kNumber,
  kString,
  kBoolean,
  kError,
  kMissing,   // an omitted function argument
  kArray,     // children are the elements row by row
  kCell,      // A1
  kArea,      // A1:B2
  kColumns,   // A:C
  kRows,      // 1:3
  kName,      // defined name
  kFunction,  // children are the arguments
  kUnary,     // op is kNegate or kPlus
  kBinary,
  kPercent,
  kParen,
};

enum class Operator : uint8_t {
  kNone,
  kRange,
  kIntersect,
  kUnion,
  kNegate,
  kPlus,
  kPower,
  kMultiply,
  kDivide,
  kAdd,
  kSubtract,
  kConcat,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
};

enum class ErrorValue : uint8_t { kNull, kDiv0, kValue, kRef, kName, kNum, kNA };

// One row or column coordinate of a reference, 0-based.
struct RefPart {
  int32_t index = 0;
  bool absolute = false;
};

// The Book/Sheet part in front of '!'. An empty firstSheet with a book is a workbook-level
// prefix ([1]!Name); a non-empty lastSheet makes a 3-D reference (Sheet1:Sheet3!A1).
struct SheetPrefix {
  std::string book;
  std::string firstSheet;
  std::string lastSheet;
};

// The prefix as the lookup names its sheets and workbook (FormulaTextWithPrefixes); nullopt
// when it names a sheet or workbook the lookup does not know.
std::optional<SheetPrefix> ResolvePrefix(const SheetPrefix& prefix, const PrefixLookup& lookup);

struct Node {
  NodeKind kind = NodeKind::kMissing;
  Operator op = Operator::kNone;
  uint8_t value = 0;  // kBoolean: 0 or 1; kError: an ErrorValue
  uint16_t childCount = 0;
  int32_t firstChild = 0;   // position of the first child in Formula::Impl::children
  int32_t prefix = -1;      // index into Formula::Impl::prefixes, -1 when unqualified
  uint32_t textOffset = 0;  // kString content, kName and kFunction names, in Impl::text
  uint32_t textLength = 0;
  int32_t arrayColumns = 0;
  RefPart firstRow, firstColumn, lastRow, lastColumn;  // kCell uses the first pair only
  double number = 0;
};

struct Formula::Impl {
  std::vector<Node> nodes;        // every child precedes its parent; the root is last
  std::vector<int32_t> children;  // node indexes, each node's children consecutive
  std::string text;               // pool for strings and names
  std::vector<SheetPrefix> prefixes;

  int32_t Root() const { return static_cast<int32_t>(nodes.size()) - 1; }
  std::string_view TextOf(const Node& node) const {
    return std::string_view(text).substr(node.textOffset, node.textLength);
  }
  const Node& Child(const Node& node, int index) const {
    return nodes[static_cast<std::size_t>(
        children[static_cast<std::size_t>(node.firstChild + index)])];
  }
};

// Visits the tree depth-first without recursion, so that a long left-leaning chain such as
// 1+1+...+1 cannot exhaust the stack. The visitor gets Enter(node) before the children,
// Between(node, i) before child i > 0, and Leave(node) after them.
template <typename Visitor>
void WalkTree(const Formula::Impl& impl, Visitor& visitor) {
  struct Frame {
    int32_t node;
    int next;
  };
  std::vector<Frame> stack;
  stack.reserve(16);
  stack.push_back({impl.Root(), 0});
  visitor.Enter(impl.nodes.back());
  while (!stack.empty()) {
    const int32_t index = stack.back().node;
    const int next = stack.back().next;
    const Node& node = impl.nodes[static_cast<std::size_t>(index)];
    if (next == node.childCount) {
      visitor.Leave(node);
      stack.pop_back();
      continue;
    }
    if (next > 0) visitor.Between(node, next);
    ++stack.back().next;
    const int32_t child = impl.children[static_cast<std::size_t>(node.firstChild + next)];
    visitor.Enter(impl.nodes[static_cast<std::size_t>(child)]);
    stack.push_back({child, 0});
  }
}

}  // namespace kendor::formula
