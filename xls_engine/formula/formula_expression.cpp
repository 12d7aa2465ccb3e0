// formula_expression.cpp -- expression tree of a decompiled formula and its text.
#include "formula_expression.h"

#include <utility>

#include "kendor/cell_errors.h"

namespace kendor::xls_formula {

// Moves the top `operandCount` node indices from the stack into children_, oldest first, so
// children_[firstChild .. firstChild + childCount) holds the operands left to right. Then it
// pushes the new node's index. It does not check the stack size itself; every caller checks it
// before calling.
void ExpressionStack::PushNode(Node node, std::size_t operandCount) {
  node.firstChild = static_cast<uint32_t>(children_.size());
  node.childCount = static_cast<uint32_t>(operandCount);
  children_.insert(children_.end(), stack_.end() - static_cast<std::ptrdiff_t>(operandCount),
                   stack_.end());
  stack_.resize(stack_.size() - operandCount);
  stack_.push_back(static_cast<uint32_t>(nodes_.size()));
  nodes_.push_back(std::move(node));
}

void ExpressionStack::PushOperand(std::string text) {
  // An operand whose text starts with '-' (a negative constant) gets the sign's binding instead of
  // an atom's, so NeedsParentheses judges it as a signed value.
  const Binding binding = !text.empty() && text.front() == '-' ? Binding::kSign : Binding::kAtom;
  PushNode(Node{Kind::kOperand, binding, std::move(text), {}}, 0);
}

// callName is kept apart from the display text so that ApplyAddInCall can later turn this name
// into a function name.
void ExpressionStack::PushName(std::string text, std::string callName) {
  PushNode(Node{Kind::kOperand, Binding::kAtom, std::move(text), std::move(callName)}, 0);
}

bool ExpressionStack::ApplyBinary(std::string_view op, Binding binding) {
  if (stack_.size() < 2) return false;
  PushNode(Node{Kind::kBinary, binding, std::string(op), {}}, 2);
  return true;
}

bool ExpressionStack::ApplySign(char sign) {
  if (stack_.empty()) return false;
  PushNode(Node{Kind::kSign, Binding::kSign, std::string(1, sign), {}}, 1);
  return true;
}

bool ExpressionStack::ApplyPercent() {
  if (stack_.empty()) return false;
  PushNode(Node{Kind::kPercent, Binding::kPercent, {}, {}}, 1);
  return true;
}

bool ExpressionStack::ApplyParentheses() {
  if (stack_.empty()) return false;
  PushNode(Node{Kind::kParentheses, Binding::kAtom, {}, {}}, 1);
  return true;
}

bool ExpressionStack::ApplyCall(std::string_view name, std::size_t argumentCount) {
  if (stack_.size() < argumentCount) return false;
  PushNode(Node{Kind::kCall, Binding::kAtom, std::string(name), {}}, argumentCount);
  return true;
}

// The first of the `argumentCount` operands is the add-in's name. For stack [x, N, a, b] with
// argumentCount 3, nameAt is 1: N is erased and a call N(a, b) with 2 arguments is pushed. A zero
// count, or an operand not pushed by PushName, drops all the operands and leaves #REF! in their
// place.
ExpressionStack::AddInCall ExpressionStack::ApplyAddInCall(std::size_t argumentCount) {
  if (stack_.size() < argumentCount) return AddInCall::kMissingOperands;
  if (argumentCount > 0) {
    const std::size_t nameAt = stack_.size() - argumentCount;
    Node& name = nodes_[stack_[nameAt]];
    if (name.kind == Kind::kOperand && !name.callName.empty()) {
      std::string callName = std::move(name.callName);
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(nameAt));
      PushNode(Node{Kind::kCall, Binding::kAtom, std::move(callName), {}}, argumentCount - 1);
      return AddInCall::kCalled;
    }
  }
  stack_.resize(stack_.size() - argumentCount);
  PushOperand(std::string(kRefErrorLiteral));
  return AddInCall::kUnresolved;
}

// Renders the single remaining tree and then empties all three vectors. It gives an empty string,
// and keeps the state, when the stack does not hold exactly one operand.
std::string ExpressionStack::Finish() {
  if (stack_.size() != 1) return {};
  std::string text = Render(stack_.front());
  nodes_.clear();
  children_.clear();
  stack_.clear();
  return text;
}

// Parentheses go only where the tree would otherwise read back differently: the token stream
// carries the written ones as nodes of their own.
bool ExpressionStack::NeedsParentheses(const Node& parent, uint32_t position,
                                       const Node& child) const {
  switch (parent.kind) {
    case Kind::kBinary:
      // Every operator groups from the left: a right operand of the same binding needs them.
      return position == 0 ? child.binding < parent.binding : child.binding <= parent.binding;
    case Kind::kSign:
      // A sign takes what the reference operators build, and another sign.
      return child.binding < Binding::kSign;
    case Kind::kPercent:
      return child.binding < Binding::kPercent;
    case Kind::kCall:
      // Inside an argument list a comma separates arguments.
      return child.binding == Binding::kUnion;
    case Kind::kOperand:
    case Kind::kParentheses:
      break;
  }
  return false;
}

// Walks the tree with an explicit frame stack instead of recursion, so a deeply nested formula
// grows a vector, not the call stack. Each frame writes its prefix on entry, its children with
// separators in between, and its suffix on exit.
std::string ExpressionStack::Render(uint32_t root) const {
  struct Frame {
    uint32_t node;
    uint32_t nextChild;
    bool parenthesised;
  };
  std::string out;
  // A formula cannot start with a union either: at its top level a comma is no operator.
  std::vector<Frame> frames{{root, 0, nodes_[root].binding == Binding::kUnion}};
  // This is true only on a frame's first visit. After a child is popped it is false, so the
  // parent's opening text is not written again.
  bool entering = true;
  while (!frames.empty()) {
    const Frame frame = frames.back();
    const Node& node = nodes_[frame.node];
    if (entering) {
      if (frame.parenthesised) out += '(';
      switch (node.kind) {
        case Kind::kOperand:
        case Kind::kSign:
          out += node.text;
          break;
        case Kind::kCall:
          out += node.text;
          out += '(';
          break;
        case Kind::kParentheses:
          out += '(';
          break;
        case Kind::kBinary:
        case Kind::kPercent:
          break;
      }
    }
    if (frame.nextChild < node.childCount) {
      // Separators go between children only: a comma inside a call, or the operator's own text for
      // a binary node. For example, A+B writes A, then "+", then B. Signs write their text on
      // entry instead, before their single child.
      if (frame.nextChild > 0) out += node.kind == Kind::kCall ? std::string_view(",") : node.text;
      const uint32_t childIndex = children_[node.firstChild + frame.nextChild];
      const bool parenthesised = NeedsParentheses(node, frame.nextChild, nodes_[childIndex]);
      ++frames.back().nextChild;
      frames.push_back(Frame{childIndex, 0, parenthesised});
      entering = true;
      continue;
    }
    switch (node.kind) {
      case Kind::kPercent:
        out += '%';
        break;
      case Kind::kCall:
      case Kind::kParentheses:
        out += ')';
        break;
      case Kind::kOperand:
      case Kind::kSign:
      case Kind::kBinary:
        break;
    }
    // The closing parenthesis comes after the node's own suffix, so a parenthesised percent reads
    // (A1%), not (A1)%.
    if (frame.parenthesised) out += ')';
    frames.pop_back();
    entering = false;
  }
  return out;
}

}  // namespace kendor::xls_formula
