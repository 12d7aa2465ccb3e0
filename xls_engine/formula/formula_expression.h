// formula_expression.h -- the decompiler's operand stack, kept as an expression tree and
// written out once at the end.
//
// Building text while the tokens are read would copy every operand into each enclosing one:
// quadratic in the stream length for a hostile stream of nested parentheses. The tree is
// linear to build and is rendered without recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kendor::xls_formula {

// How tightly an expression holds together, loosest first, in the application's order.
enum class Binding : uint8_t {
  kComparison = 1,
  kConcatenation,
  kAddition,
  kMultiplication,
  kPower,
  kPercent,
  kSign,
  kUnion,
  kIntersection,
  kRange,
  kAtom,
};

class ExpressionStack {
 public:
  std::size_t size() const { return stack_.size(); }

  // A constant, reference or error literal. A number written with a leading minus binds like
  // a sign.
  void PushOperand(std::string text);
  // A resolved defined or external name: `text` as an operand, `callName` when an add-in call
  // may use it as the function's name (empty when it cannot).
  void PushName(std::string text, std::string callName);

  // Each returns false, changing nothing, when the stack holds too few operands.
  bool ApplyBinary(std::string_view op, Binding binding);
  bool ApplySign(char sign);
  bool ApplyPercent();
  bool ApplyParentheses();
  bool ApplyCall(std::string_view name, std::size_t argumentCount);

  enum class AddInCall : uint8_t { kCalled, kUnresolved, kMissingOperands };
  // A call of the add-in pseudo-function: the first of its operands names the function. When
  // that operand is no callable name, the call is replaced by #REF!.
  AddInCall ApplyAddInCall(std::size_t argumentCount);

  // The text of the one entry the stack holds (the caller refuses any other count). Empties
  // the stack.
  std::string Finish();

 private:
  enum class Kind : uint8_t { kOperand, kBinary, kSign, kPercent, kParentheses, kCall };

  struct Node {
    Kind kind;
    Binding binding;
    std::string text;  // the operand, the operator, or the called function's name
    std::string callName;
    uint32_t firstChild = 0;  // into children_
    uint32_t childCount = 0;
  };

  void PushNode(Node node, std::size_t operandCount);
  bool NeedsParentheses(const Node& parent, uint32_t position, const Node& child) const;
  std::string Render(uint32_t root) const;

  std::vector<Node> nodes_;
  std::vector<uint32_t> children_;
  std::vector<uint32_t> stack_;
};

}  // namespace kendor::xls_formula
