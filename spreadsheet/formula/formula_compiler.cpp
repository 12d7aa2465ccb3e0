// formula_compiler.cpp -- the syntax tree walked once, tokens written as each node is left.
#include "formula_compiler.h"

#include <cmath>
#include <vector>

#include "function_table.h"
#include "kendor/unicode.h"
#include "reference.h"
#include "xls_bytes.h"

namespace kendor::formula {
namespace {

using spreadsheet::detail::BiffErrorCode;
using spreadsheet::detail::IsCompressible;
using spreadsheet::detail::PutCharacters;
using spreadsheet::detail::PutF64;
using spreadsheet::detail::PutU16;
using spreadsheet::detail::PutU8;

// Token codes of the reference class; the value class adds 0x20, the array class 0x40.
constexpr uint8_t kArrayToken = 0x20;
constexpr uint8_t kFixedCall = 0x21;
constexpr uint8_t kCountedCall = 0x22;
constexpr uint8_t kNameToken = 0x23;
// Under the class rule, a cell reference in value class is 0x24 + 0x20 = 0x44, and in array class
// it is 0x64.
constexpr uint8_t kRefToken = 0x24;
constexpr uint8_t kAreaToken = 0x25;
// Add-in names write this token with no class added. Names with a sheet prefix pass it through
// WithClass.
constexpr uint8_t kExternalNameToken = 0x39;
constexpr uint8_t kRef3dToken = 0x3A;
constexpr uint8_t kArea3dToken = 0x3B;
// Classless tokens.
constexpr uint8_t kParenToken = 0x15;
// Classless tokens are written as they are; WithClass is never applied to them.
constexpr uint8_t kMissingArgument = 0x16;
constexpr uint8_t kStringToken = 0x17;
constexpr uint8_t kErrorToken = 0x1C;
constexpr uint8_t kBoolToken = 0x1D;
// Integers from 0 to 65535 use this two-byte token; other numbers take the eight-byte number
// token.
constexpr uint8_t kIntToken = 0x1E;
constexpr uint8_t kNumberToken = 0x1F;
constexpr uint8_t kPercentToken = 0x14;
// Flags set in a reference's column field when its row or column part is relative; the column
// index fills the low bits.
constexpr uint16_t kRowRelative = 0x8000;
constexpr uint16_t kColumnRelative = 0x4000;

// Token byte for a binary operator; operators with no binary token give 0.
uint8_t BinaryToken(Operator op) {
  switch (op) {
    case Operator::kAdd:
      return 0x03;
    case Operator::kSubtract:
      return 0x04;
    case Operator::kMultiply:
      return 0x05;
    case Operator::kDivide:
      return 0x06;
    case Operator::kPower:
      return 0x07;
    case Operator::kConcat:
      return 0x08;
    case Operator::kLess:
      return 0x09;
    case Operator::kLessEqual:
      return 0x0A;
    case Operator::kEqual:
      return 0x0B;
    case Operator::kGreaterEqual:
      return 0x0C;
    case Operator::kGreater:
      return 0x0D;
    case Operator::kNotEqual:
      return 0x0E;
    case Operator::kIntersect:
      return 0x0F;
    case Operator::kUnion:
      return 0x10;
    case Operator::kRange:
      return 0x11;
    default:
      return 0;
  }
}

bool IsReferenceOperator(Operator op) {
  return op == Operator::kRange || op == Operator::kUnion || op == Operator::kIntersect;
}

// 'V' adds 0x20 and 'A' adds 0x40; 'R' or any other letter keeps the reference-class code.
uint8_t WithClass(uint8_t token, char operandClass) {
  switch (operandClass) {
    case 'V':
      return static_cast<uint8_t>(token + 0x20);
    case 'A':
      return static_cast<uint8_t>(token + 0x40);
    default:
      return token;
  }
}

// The built-in function a call names, when it has a BIFF number; functions written with the
// markers of later versions (_xlfn.) have none.
std::optional<BuiltinFunction> NumberedFunction(std::string_view name) {
  // Any name with an _xl marker counts as unnumbered even if the table knows it, so it is written
  // as an add-in call.
  if (name.starts_with("_xl")) return std::nullopt;
  std::optional<BuiltinFunction> function = FindFunction(name);
  // A function the table knows but gives no number is also treated as unnumbered.
  if (!function || !function->number) return std::nullopt;
  return function;
}

class Compiler {
 public:
  Compiler(const Formula::Impl& impl, CompiledPlace place, const CompileContext& context)
      : impl_(impl), place_(place), context_(context) {}

  // WalkTree calls Enter, Between and Leave on this object. Tokens are written as nodes are left,
  // so operands come before their operator or call.
  CompileResult Run() {
    WalkTree(impl_, *this);
    CompileResult result;
    // The first refusal wins and no tokens are returned; errors raised here carry offset 0.
    if (failed_) {
      result.error = error_;
      return result;
    }
    // Only the finished token bytes count against this limit; the extra data is not counted.
    if (out_.tokens.size() > kMaxLegacyTokenBytes) {
      result.error = {0, "the formula is too long for the Excel 97-2003 format",
                      ParseErrorKind::kTooLong};
      return result;
    }
    result.formula = std::move(out_);
    return result;
  }

  // ---- The walk ----------------------------------------------------------------------------

  void Enter(const Node& node) {
    // insideArray_ counts depth inside an array constant; the elements get no frames and no tokens
    // of their own.
    if (insideArray_ > 0 || node.kind == NodeKind::kArray) {
      ++insideArray_;  // an array constant's elements go to the extra data as a whole
      return;
    }
    // A frame asks the root class unless it has a parent. In that case the parent's ChildClass
    // decides, using the child index Between last recorded.
    Frame frame{&node, 0, RootClass(), RootClass(), std::nullopt};
    if (!frames_.empty()) frame.expected = ChildClass(frames_.back());
    if (node.kind == NodeKind::kFunction) {
      // The numbered function is looked up once here and reused for the child classes, the call
      // class and the call token.
      frame.function = NumberedFunction(impl_.TextOf(node));
      // An add-in call names its function before the arguments.
      if (!frame.function) PutAddInName(node);
    }
    // The call class is fixed before any child enters, because ChildClass needs it for 'O'
    // arguments.
    frame.callClass = CallClass(frame);
    frames_.push_back(frame);
  }

  void Between(const Node&, int index) {
    // Records which child comes next, so that child's Enter asks for the right argument class; the
    // first child uses the initial 0.
    if (insideArray_ == 0) frames_.back().child = index;
  }

  void Leave(const Node& node) {
    if (insideArray_ > 0) {
      // The outermost array is written when it is left, in the class its parent (or the root) asks
      // for; the array itself never pushed a frame.
      if (--insideArray_ == 0)
        PutArrayConstant(node, frames_.empty() ? RootClass() : ChildClass(frames_.back()));
      return;
    }
    // After a refusal the walk continues but writes nothing. The frame is still popped so frames_
    // stays matched with Enter.
    if (!failed_) PutToken(node, frames_.back());
    frames_.pop_back();
  }

 private:
  struct Frame {
    const Node* node;
    int child;
    char expected;                            // the class the parent asks of this node
    char callClass;                           // a call's own token class
    std::optional<BuiltinFunction> function;  // a call's numbered function
  };

  // A cell formula starts in value class, a name in reference class and an array formula in array
  // class.
  char RootClass() const {
    switch (place_) {
      case CompiledPlace::kArray:
        return 'A';
      case CompiledPlace::kName:
        return 'R';
      default:
        return 'V';
    }
  }

  bool ForcedArray(char expected) const {
    return place_ == CompiledPlace::kArray || expected == 'A';
  }

  // The class a node asks of its child frame.child.
  char ChildClass(const Frame& frame) const {
    const Node& node = *frame.node;
    switch (node.kind) {
      case NodeKind::kParen:
        // Parentheses pass on whatever class their own parent asked for.
        return frame.expected;
      case NodeKind::kBinary:
        // Both sides of ':', ',' and the intersection are references.
        if (IsReferenceOperator(node.op)) return 'R';
        return ForcedArray(frame.expected) ? 'A' : 'V';
      case NodeKind::kFunction: {
        char wanted = frame.function
                          ? ArgumentClass(*frame.function, static_cast<std::size_t>(frame.child))
                          : 'V';
        // An 'O' argument takes the call's own class, and value arguments become array arguments
        // where arrays are forced; unnumbered functions take values.
        if (wanted == 'O') wanted = frame.callClass;
        if (wanted == 'V' && ForcedArray(frame.expected)) wanted = 'A';
        return wanted;
      }
      default:
        return ForcedArray(frame.expected) ? 'A' : 'V';
    }
  }

  // A call returning a reference takes the class its place asks; one returning a value is a
  // value, or an array where arrays are asked; one returning an array is an array.
  static char CallClass(const Frame& frame) {
    const char expected = frame.expected;
    if (frame.node->kind != NodeKind::kFunction) return expected;
    const char returned = frame.function ? ReturnClass(*frame.function) : 'V';
    if (returned == 'R') return expected;
    if (returned == 'A') return 'A';
    // A value-returning function is therefore 'A' under an array formula and 'V' under a cell
    // formula.
    return expected == 'A' ? 'A' : 'V';
  }

  void Refuse(ParseErrorKind kind, std::string message) {
    // Only the first refusal is kept; later ones are ignored.
    if (failed_) return;
    failed_ = true;
    error_ = {0, std::move(message), kind};
  }

  // ---- Tokens ------------------------------------------------------------------------------

  void PutToken(const Node& node, const Frame& frame) {
    std::string& out = out_.tokens;
    switch (node.kind) {
      case NodeKind::kNumber:
        PutNumber(node.number);
        return;
      case NodeKind::kString:
        PutU8(out, kStringToken);
        PutShortString(out, impl_.TextOf(node));
        return;
      case NodeKind::kBoolean:
        PutU8(out, kBoolToken);
        PutU8(out, node.value);
        return;
      case NodeKind::kError:
        PutU8(out, kErrorToken);
        // BiffErrorCode maps the error value to its BIFF code.
        PutU8(out, BiffErrorCode(node.value));
        return;
      case NodeKind::kMissing:
        PutU8(out, kMissingArgument);
        return;
      case NodeKind::kCell:
      case NodeKind::kArea:
      case NodeKind::kColumns:
      case NodeKind::kRows:
        PutReference(node, frame.expected);
        return;
      case NodeKind::kName:
        PutName(node, frame.expected);
        return;
      case NodeKind::kFunction:
        PutCall(node, frame);
        return;
      case NodeKind::kUnary:
        // 0x13 is unary minus and 0x12 is unary plus.
        PutU8(out, node.op == Operator::kNegate ? 0x13 : 0x12);
        return;
      case NodeKind::kBinary:
        PutU8(out, BinaryToken(node.op));
        return;
      case NodeKind::kPercent:
        PutU8(out, kPercentToken);
        return;
      case NodeKind::kParen:
        PutU8(out, kParenToken);
        return;
      // Array nodes never reach this case: Leave writes them through PutArrayConstant.
      case NodeKind::kArray:
        return;
    }
  }

  void PutNumber(double number) {
    std::string& out = out_.tokens;
    // signbit shuts out -0, which passes >= 0 but would lose its sign as an integer. For example,
    // 3 gets the int token, while 3.5 and 70000 get the number token.
    if (number >= 0 && number <= 65535 && number == std::floor(number) && !std::signbit(number)) {
      PutU8(out, kIntToken);
      PutU16(out, static_cast<uint32_t>(number));
      return;
    }
    PutU8(out, kNumberToken);
    PutF64(out, number);
  }

  void PutShortString(std::string& out, std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    // The length fits in one byte, so more than 255 UTF-16 units is refused. The string token byte
    // already written does no harm, because Run drops the output on failure.
    if (units.size() > 255) {
      Refuse(ParseErrorKind::kValueOutOfRange, "a string constant is longer than 255 characters");
      return;
    }
    PutU8(out, static_cast<uint32_t>(units.size()));
    // IsCompressible picks the form in which PutCharacters writes the units.
    PutCharacters(out, units, IsCompressible(units));
  }

  // ---- References --------------------------------------------------------------------------

  // The rectangle the node names, in the legacy sheet; false when it reaches beyond it.
  bool LegacyCorners(const Node& node, RefPart& firstRow, RefPart& firstColumn, RefPart& lastRow,
                     RefPart& lastColumn) {
    firstRow = node.firstRow;
    firstColumn = node.firstColumn;
    // A single cell uses its one corner as both corners.
    lastRow = node.kind == NodeKind::kCell ? node.firstRow : node.lastRow;
    lastColumn = node.kind == NodeKind::kCell ? node.firstColumn : node.lastColumn;
    if (node.kind == NodeKind::kColumns) {
      // Whole columns are the legacy sheet's every row.
      firstRow = {0, true};
      lastRow = {kLegacyRows - 1, true};
    } else if (node.kind == NodeKind::kRows) {
      // Whole rows span every legacy column, absolute.
      firstColumn = {0, true};
      lastColumn = {kLegacyColumns - 1, true};
    }
    // This check runs after widening, so A:A passes with rows 0 to kLegacyRows - 1, while any
    // corner past the legacy grid refuses the whole formula.
    if (lastRow.index >= kLegacyRows || firstRow.index >= kLegacyRows ||
        lastColumn.index >= kLegacyColumns || firstColumn.index >= kLegacyColumns) {
      Refuse(ParseErrorKind::kOutsideSheet,
             "a reference reaches beyond the 65536 rows and 256 columns of the Excel 97-2003 "
             "format");
      return false;
    }
    return true;
  }

  static void PutColumn(std::string& out, RefPart row, RefPart column) {
    uint32_t field = static_cast<uint32_t>(column.index);
    // The row's relativity flag goes in the column field. For example, a relative row with
    // absolute column index 2 gives 0x8002.
    if (!row.absolute) field |= kRowRelative;
    if (!column.absolute) field |= kColumnRelative;
    PutU16(out, field);
  }

  void PutReference(const Node& node, char operandClass) {
    RefPart firstRow, firstColumn, lastRow, lastColumn;
    if (!LegacyCorners(node, firstRow, firstColumn, lastRow, lastColumn)) return;
    const bool area = node.kind != NodeKind::kCell;
    std::string& out = out_.tokens;
    // A prefixed reference becomes a 3-D token carrying the extern sheet index; an unknown sheet
    // refuses the formula.
    if (node.prefix >= 0) {
      const auto entry =
          context_.ExternSheetIndex(impl_.prefixes[static_cast<std::size_t>(node.prefix)]);
      if (!entry) {
        Refuse(ParseErrorKind::kUnknownToFormat,
               "a reference names a sheet the workbook does not have");
        return;
      }
      PutU8(out, WithClass(area ? kArea3dToken : kRef3dToken, operandClass));
      PutU16(out, *entry);
    } else {
      PutU8(out, WithClass(area ? kAreaToken : kRefToken, operandClass));
    }
    // After the token come the first row, the last row (areas only), then the first and last
    // column fields, with rows before columns.
    PutU16(out, static_cast<uint32_t>(firstRow.index));
    if (area) PutU16(out, static_cast<uint32_t>(lastRow.index));
    PutColumn(out, firstRow, firstColumn);
    if (area) PutColumn(out, lastRow, lastColumn);
  }

  void PutName(const Node& node, char operandClass) {
    const std::string_view name = impl_.TextOf(node);
    std::string& out = out_.tokens;
    if (node.prefix < 0) {
      // An unprefixed name is looked up at workbook level with an empty sheet scope. Its token
      // carries the name index and then a zero word.
      const auto index = context_.NameIndex(name, {});
      if (!index) return RefuseName(name);
      PutU8(out, WithClass(kNameToken, operandClass));
      PutU16(out, *index);
      PutU16(out, 0);
      return;
    }
    const SheetPrefix& prefix = impl_.prefixes[static_cast<std::size_t>(node.prefix)];
    // Only sheet prefixes work: a name in a linked workbook gets no extern index and is refused.
    const auto entry = prefix.book.empty() ? context_.ExternSheetIndex(prefix) : std::nullopt;
    // The name is looked up in the scope of the prefix's first sheet.
    const auto index = entry ? context_.NameIndex(name, prefix.firstSheet) : std::nullopt;
    if (!index) return RefuseName(name);
    PutU8(out, WithClass(kExternalNameToken, operandClass));
    PutU16(out, *entry);
    PutU16(out, *index);
    PutU16(out, 0);
  }

  void RefuseName(std::string_view name) {
    Refuse(ParseErrorKind::kUnknownToFormat,
           "the name " + std::string(name) + " is not defined in the workbook");
  }

  // ---- Calls -------------------------------------------------------------------------------

  void PutAddInName(const Node& node) {
    const std::string_view name = impl_.TextOf(node);
    const auto addIn = context_.AddInFunction(name);
    if (!addIn) {
      Refuse(ParseErrorKind::kUnknownToFormat, "the function " + std::string(name) +
                                                   " is not listed among the workbook's add-in "
                                                   "functions");
      return;
    }
    std::string& out = out_.tokens;
    // The add-in name is written unclassed, ahead of the argument tokens; PutCall finishes the
    // call later, when the node is left.
    PutU8(out, kExternalNameToken);
    PutU16(out, addIn->externSheet);
    PutU16(out, addIn->externName);
    PutU16(out, 0);
  }

  void PutCall(const Node& node, const Frame& frame) {
    const auto& function = frame.function;
    const char callClass = frame.callClass;
    // The argument count is checked before any call byte is written.
    if (node.childCount > kMaxLegacyArguments) {
      Refuse(ParseErrorKind::kTooManyArguments,
             "the Excel 97-2003 format takes at most 30 arguments in one call");
      return;
    }
    std::string& out = out_.tokens;
    if (!function) {
      // The name token counts as the first operand of the add-in pseudo-function.
      PutU8(out, WithClass(kCountedCall, callClass));
      // The count includes the name token, so MYFUNC(1,2) counts as 3 operands.
      PutU8(out, node.childCount + 1u);
      PutU16(out, kAddInFunction);
      return;
    }
    // A fixed-arity function called with exactly its count needs no count byte. Any other count
    // uses the counted form.
    if (function->fixedArgumentCount && *function->fixedArgumentCount == node.childCount) {
      PutU8(out, WithClass(kFixedCall, callClass));
      PutU16(out, *function->number);
      return;
    }
    PutU8(out, WithClass(kCountedCall, callClass));
    PutU8(out, node.childCount);
    PutU16(out, *function->number);
  }

  // ---- Array constants ---------------------------------------------------------------------

  void PutArrayConstant(const Node& array, char operandClass) {
    // Nothing is written after a refusal.
    if (failed_) return;
    const int columns = array.arrayColumns;
    // The extra data holds the columns less one in a byte and the rows less one in 16 bits:
    // a wider array would be stored as another shape, which no reader decodes.
    if (columns > kLegacyColumns || array.childCount / columns > kLegacyRows) {
      Refuse(ParseErrorKind::kTooLong,
             "the Excel 97-2003 format takes array constants of at most 256 columns and "
             "65,536 rows");
      return;
    }
    // An array constant is never in reference class: value stays value, and anything else becomes
    // array.
    PutU8(out_.tokens, WithClass(kArrayToken, operandClass == 'V' ? 'V' : 'A'));
    // Seven zero bytes follow the token; the values themselves go to the extra data.
    out_.tokens.append(7, '\0');
    std::string& extra = out_.extra;
    // For {1,2;3,4}, columns is 2 and there are 4 children, so 1 and 1 are written, followed by
    // the elements in child order, row by row.
    PutU8(extra, static_cast<uint32_t>(columns - 1));
    PutU16(extra, static_cast<uint32_t>(array.childCount / columns - 1));
    for (int i = 0; i < array.childCount; ++i) PutArrayElement(impl_.Child(array, i));
  }

  void PutArrayElement(const Node& element) {
    std::string& extra = out_.extra;
    switch (element.kind) {
      case NodeKind::kNumber:
        PutU8(extra, 0x01);
        PutF64(extra, element.number);
        return;
      case NodeKind::kString: {
        const std::u16string units = Utf8ToUtf16(impl_.TextOf(element));
        PutU8(extra, 0x02);
        // Strings here carry a 16-bit length, unlike the one-byte length of the string token.
        PutU16(extra, static_cast<uint32_t>(units.size()));
        PutCharacters(extra, units, IsCompressible(units));
        return;
      }
      case NodeKind::kBoolean:
        PutU8(extra, 0x04);
        PutU8(extra, element.value);
        // Booleans and errors are padded with seven zero bytes after the value byte, so each takes
        // nine bytes, like a number.
        extra.append(7, '\0');
        return;
      default:  // an error value: the parser takes nothing else
        PutU8(extra, 0x10);
        PutU8(extra, BiffErrorCode(element.value));
        extra.append(7, '\0');
        return;
    }
  }

  const Formula::Impl& impl_;
  CompiledPlace place_;
  const CompileContext& context_;
  std::vector<Frame> frames_;
  // Depth inside an array constant; while it is nonzero, no frames or tokens are made.
  int insideArray_ = 0;
  CompiledFormula out_;
  // Set by the first Refuse; Run then returns error_ instead of tokens.
  bool failed_ = false;
  ParseError error_;
};

}  // namespace

// Lists every function node with no BIFF number, in node storage order; a name called twice
// appears twice.
std::vector<std::string> AddInCalls(const Formula& formula) {
  std::vector<std::string> names;
  const Formula::Impl& impl = formula.impl();
  for (const Node& node : impl.nodes) {
    if (node.kind == NodeKind::kFunction && !NumberedFunction(impl.TextOf(node)))
      names.emplace_back(impl.TextOf(node));
  }
  return names;
}

bool MayCallAddIn(std::string_view text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each '"' flips the quoted state, so a doubled quote inside a string flips twice and stays
    // quoted.
    if (text[i] == '"') quoted = !quoted;
    if (quoted || text[i] != '(') continue;
    std::size_t start = i;
    while (start > 0 && (IsNameChar(text[start - 1]))) --start;
    // Works on raw text without parsing: any unnumbered run before '(' answers true, as for
    // MYFUNC(1). So true means an add-in call is possible, and false means no such run was found.
    if (start < i && !NumberedFunction(text.substr(start, i - start))) return true;
  }
  return false;
}

CompileResult CompileFormula(const Formula& formula, CompiledPlace place,
                             const CompileContext& context) {
  // Each call builds a fresh Compiler, so no state carries over from one formula to the next.
  return Compiler(formula.impl(), place, context).Run();
}

}  // namespace kendor::formula
