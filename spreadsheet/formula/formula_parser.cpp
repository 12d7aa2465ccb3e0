// formula_parser.cpp -- A1 formula text to syntax tree: a one-pass lexer and a precedence parser.
//
// The parser is a precedence climber: a chain of operators of one level is a loop, and only
// parentheses, calls, array constants and unary operators recurse. Those count against
// kMaxNestingDepth, so the stack a formula can take is bounded whatever the input.
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "formula.h"
#include "formula_tree.h"
#include "function_table.h"
#include "kendor/cell_errors.h"
#include "kendor/unicode.h"
#include "reference.h"

namespace kendor::formula {
namespace {

// Thrown inside the parser only; ParseFormula turns it into the ParseResult's error.
struct Refusal {
  // Throwing this unwinds every recursion level at once, so no parse function has to check a
  // return status; Run hands the error back as it was raised.
  ParseError error;
};

// The lexer's token kinds: Advance fills token_ with one of them, and the parser decides each step
// from this single token of lookahead.
enum class TokenKind : uint8_t {
  kOperand,   // a constant, reference or name, ready as a node
  kFunction,  // a function name with its '(' already taken
  kOperator,  // a binary operator or a sign
  kPercent,
  kOpenParen,
  kCloseParen,
  kComma,
  kSemicolon,
  kOpenBrace,
  kCloseBrace,
  kEnd,
};

// offset and end mark the token's bytes in the text for error messages. spaceBefore tells
// ParseExpression that white space came first, which is how an intersection is recognised. node is
// filled for operands and function names, and op for operators.
struct Token {
  TokenKind kind = TokenKind::kEnd;
  Operator op = Operator::kNone;
  bool spaceBefore = false;
  std::size_t offset = 0;
  std::size_t end = 0;
  Node node;
  std::optional<BuiltinFunction> function;  // kFunction: the built-in function it calls, if any
};

// Binding powers, loosest first, in the application's order: comparisons, &, + -, * /, ^, %,
// signs, then the reference operators union, intersection and range.
constexpr int kPercentPower = 6;
// At minimum power 8 a sign's operand takes union, intersection and range but stops at any other
// operator. So -2^2 reads as (-2)^2, which is 4, and -5% as (-5)%: the percent, at power 6, is
// applied afterwards by the caller's loop.
constexpr int kSignOperandPower = 8;  // a sign takes only what the reference operators build

// Powers for ParseExpression's comparison; 0 marks a non-binary operator. Operators of equal power
// join left to right because the right operand is parsed at power + 1: 1-2-3 is (1-2)-3, and 2^3^2
// is (2^3)^2, which is 64.
int BinaryPower(Operator op) {
  switch (op) {
    case Operator::kEqual:
    case Operator::kNotEqual:
    case Operator::kLess:
    case Operator::kLessEqual:
    case Operator::kGreater:
    case Operator::kGreaterEqual:
      return 1;
    case Operator::kConcat:
      return 2;
    case Operator::kAdd:
    case Operator::kSubtract:
      return 3;
    case Operator::kMultiply:
    case Operator::kDivide:
      return 4;
    case Operator::kPower:
      return 5;
    case Operator::kUnion:
      return 8;
    case Operator::kIntersect:
      return 9;
    case Operator::kRange:
      return 10;
    default:
      return 0;
  }
}

// These are the three operators whose operands must be references. Combine checks both sides
// against this, and IsReferenceLike accepts a binary node only when it was built by one of them.
bool IsReferenceOperator(Operator op) {
  return op == Operator::kRange || op == Operator::kIntersect || op == Operator::kUnion;
}

// Only called for the reference operators, so any other value gets the union's wording.
std::string_view OperatorName(Operator op) {
  switch (op) {
    case Operator::kRange:
      return "range operator ':'";
    case Operator::kIntersect:
      return "intersection (space)";
    default:
      return "union operator ','";
  }
}

// Only text is case-folded, and only its ASCII letters, so prefix must already be upper case.
// Bytes of multi-byte UTF-8 characters are compared unchanged.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Equal sizes plus a case-folded prefix match amount to a whole-word match; upper must be upper
// case, as for StartsWithIgnoringCase.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() && StartsWithIgnoringCase(text, upper);
}

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The node kinds ParseArray accepts as array elements.
bool IsConstant(NodeKind kind) {
  return kind == NodeKind::kNumber || kind == NodeKind::kString || kind == NodeKind::kBoolean ||
         kind == NodeKind::kError;
}

// Two prefixes match only when book, first sheet and last sheet are all equal. FoldArea uses this
// to let the second corner of a range repeat the first one's sheet.
bool SamePrefix(const SheetPrefix& a, const SheetPrefix& b) {
  return a.book == b.book && a.firstSheet == b.firstSheet && a.lastSheet == b.lastSheet;
}

// The markers the file format puts before function names, in lower case: future functions
// (_xlfn., _xlws.), user-defined functions the application could not resolve (_xludf.), add-in
// functions (_xll.) and LAMBDA parameters (_xlpm.).
constexpr std::string_view kNameMarkers[] = {"_XLFN.", "_XLWS.", "_XLUDF.", "_XLL.", "_XLPM."};

// The leading marker of name, empty when there is none.
std::string_view LeadingMarker(std::string_view name) {
  // Markers are tried in table order and returned as the table spells them, in upper case, which
  // is what BuiltinCalled compares against.
  for (std::string_view marker : kNameMarkers) {
    if (StartsWithIgnoringCase(name, marker)) return marker;
  }
  return {};
}

// Function names are canonically upper case; the markers stay as the file format spells them.
void AppendFunctionName(std::string& out, std::string_view name) {
  // Strips markers one after another, so stacked ones are handled: _XLFN._XLWS.sort is appended as
  // _xlfn._xlws.SORT, with each marker lower-cased and the rest upper-cased (ASCII letters only).
  for (std::string_view marker = LeadingMarker(name); !marker.empty();
       marker = LeadingMarker(name)) {
    for (char c : marker) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    name.remove_prefix(marker.size());
  }
  for (char c : name) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The built-in function a call names, with or without its future-function prefix; none for
// unknown names and for names under the user-defined, add-in or parameter markers.
std::optional<BuiltinFunction> BuiltinCalled(std::string_view name) {
  // Future-function markers are skipped however many there are. Any other marker, even one after
  // them, means the call is not a built-in, so _xlfn._xludf.X gives none.
  for (std::string_view marker = LeadingMarker(name); !marker.empty();
       marker = LeadingMarker(name)) {
    if (marker != "_XLFN." && marker != "_XLWS.") return std::nullopt;
    name.remove_prefix(marker.size());
  }
  return FindFunction(name);
}

// Singular only for one ("1 argument", "2 arguments"), for the argument-count messages.
std::string ArgumentCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

std::string Quote(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

}  // namespace

// Builds one formula. The lexer and the parser share pos_ and the one-token lookahead token_, and
// nodes go into impl_ children first. A Parser serves a single Run.
class Parser {
 public:
  Parser(std::string_view text, FormulaPlace place)
      : text_(text), place_(place), impl_(std::make_unique<Formula::Impl>()) {}

  // Order matters: CheckText vets the whole text before any token is read, Advance primes the
  // lookahead, the expression must use up every token, and only the finished tree is measured in
  // its written-out form.
  ParseResult Run() {
    try {
      CheckText();
      impl_->nodes.reserve(16);
      Advance();
      // Reached for an empty text and for one of only white space, since Advance skips the white
      // space before returning kEnd.
      if (token_.kind == TokenKind::kEnd)
        Refuse(0, ParseErrorKind::kSyntax, "the formula is empty");
      ParseExpression(0, false);
      if (token_.kind != TokenKind::kEnd) {
        // A top-level comma stops ParseExpression because union is not allowed outside
        // parentheses, so it gets its own message instead of the generic one.
        if (token_.kind == TokenKind::kComma) {
          Refuse(token_.offset, ParseErrorKind::kSyntax,
                 "a ',' outside a function call or parentheses");
        }
        RefuseUnexpected();
      }
    } catch (Refusal& refusal) {
      // Every refusal lands here, whatever recursion depth threw it; the partly built impl_ is
      // dropped along with the Parser.
      return {std::nullopt, std::move(refusal.error)};
    }
    Formula formula(std::move(impl_));
    // Checked after parsing because the canonical text is produced from the finished tree.
    if (WrittenTextTooLong(formula)) {
      return {std::nullopt,
              {text_.size(),
               "written out, the formula is longer than " + std::to_string(kMaxFormulaLength) +
                   " characters",
               ParseErrorKind::kTooLong}};
    }
    return {std::move(formula), {}};
  }

 private:
  // Never returns: it throws a Refusal that Run catches, which is why callers need no return value
  // after it.
  [[noreturn]] void Refuse(std::size_t offset, ParseErrorKind kind, std::string message) {
    throw Refusal{{offset, std::move(message), kind}};
  }

  // At kEnd there is no token text to quote, so the message says the formula ended instead.
  [[noreturn]] void RefuseUnexpected() {
    if (token_.kind == TokenKind::kEnd) {
      Refuse(token_.offset, ParseErrorKind::kSyntax, "the formula ends too early");
    }
    Refuse(token_.offset, ParseErrorKind::kSyntax,
           "unexpected " + Quote(text_.substr(token_.offset, token_.end - token_.offset)));
  }

  // Valid UTF-8, no control characters the file format cannot carry, not too long.
  void CheckText() {
    // Decodes UTF-8 by hand and counts the length in UTF-16 units, the unit kMaxFormulaLength is
    // measured in. It refuses bad lead bytes, truncated or broken sequences, overlong forms,
    // surrogates and values beyond U+10FFFF.
    std::size_t pos = 0;
    std::size_t units = 0;  // UTF-16 code units so far
    while (pos < text_.size()) {
      const auto lead = static_cast<unsigned char>(text_[pos]);
      std::size_t length = 1;
      uint32_t codePoint = lead;
      if (lead >= 0x80) {
        // The lead byte gives the sequence length. A continuation byte (0x80 to 0xBF) in lead
        // position gives 0 and is refused, and so is any lead byte above 0xF4.
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || pos + length > text_.size()) RefuseEncoding(pos);
        // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For é, C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
        codePoint = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
          const auto next = static_cast<unsigned char>(text_[pos + i]);
          if ((next & 0xC0) != 0x80) RefuseEncoding(pos);
          codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // These are the smallest code points each length may encode. C0 80 decodes to 0, which is
        // below 0x80, so it is refused as an overlong form.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
          RefuseEncoding(pos);
        }
      }
      // Control characters other than tab, CR and LF are refused, and so are U+FFFE and U+FFFF.
      // For ASCII, codePoint is simply the byte.
      if ((codePoint < 0x20 && !IsWhitespace(static_cast<char>(codePoint))) ||
          codePoint == 0xFFFE || codePoint == 0xFFFF) {
        Refuse(
            pos, ParseErrorKind::kInvalidText,
            "the formula holds character U+" + Hex(codePoint) + ", which a workbook cannot store");
      }
      // Characters from U+10000 up take a surrogate pair in UTF-16, so they count as 2.
      units += codePoint >= 0x10000 ? 2 : 1;
      // units_ ends up as the whole text's UTF-16 length, which WrittenTextTooLong reads.
      units_ = units;
      // Refused at the character that crosses the limit, and that character's offset goes into the
      // error.
      if (units > kMaxFormulaLength) {
        Refuse(pos, ParseErrorKind::kTooLong,
               "the formula is longer than " + std::to_string(kMaxFormulaLength) + " characters");
      }
      pos += length;
    }
  }

  // The text a workbook stores is the canonical one, which quotes names and spells numbers out
  // and so may be longer than what was typed (a workbook name with a "[" inside gains quotes, 1e14
  // gains eleven digits); it must still read back. No rule grows a text eightfold, so shorter
  // texts, nearly all of them, are not written out to check.
  bool WrittenTextTooLong(const Formula& formula) const {
    // Fast path: a text of at most an eighth of the limit cannot outgrow the limit when written
    // out. Only longer texts are rendered with FormulaText and measured.
    if (units_ <= kMaxFormulaLength / 8) return false;
    return Utf16Length(FormulaText(formula)) > kMaxFormulaLength;
  }

  [[noreturn]] void RefuseEncoding(std::size_t offset) {
    Refuse(offset, ParseErrorKind::kInvalidText, "the formula is not valid UTF-8 text");
  }

  // Upper-case hex of a code point, zero-padded to at least four digits: 0x1F gives 001F and
  // 0x1F600 gives 1F600. Eight bytes hold any 32-bit value.
  static std::string Hex(uint32_t value) {
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string digits(buffer, result.ptr);
    for (char& c : digits) c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
  }

  // --- Lexer -------------------------------------------------------------------------------

  bool At(std::size_t pos, char c) const { return pos < text_.size() && text_[pos] == c; }

  // Reads the next token into token_ and moves pos_ past it. White space is skipped first and
  // recorded in spaceBefore; at the end of the text the token stays kEnd with an empty span.
  void Advance() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsWhitespace(text_[pos_])) ++pos_;
    token_ = Token{};
    token_.spaceBefore = pos_ > start;
    token_.offset = pos_;
    if (pos_ >= text_.size()) {
      token_.end = pos_;
      return;
    }
    const char c = text_[pos_];
    switch (c) {
      case '(':
        return Punctuation(TokenKind::kOpenParen);
      case ')':
        return Punctuation(TokenKind::kCloseParen);
      case '{':
        return Punctuation(TokenKind::kOpenBrace);
      case '}':
        return Punctuation(TokenKind::kCloseBrace);
      case ',':
        return Punctuation(TokenKind::kComma);
      case ';':
        return Punctuation(TokenKind::kSemicolon);
      case '%':
        return Punctuation(TokenKind::kPercent);
      case '+':
        return OperatorToken(Operator::kAdd, 1);
      case '-':
        return OperatorToken(Operator::kSubtract, 1);
      case '*':
        return OperatorToken(Operator::kMultiply, 1);
      case '/':
        return OperatorToken(Operator::kDivide, 1);
      case '^':
        return OperatorToken(Operator::kPower, 1);
      case '&':
        return OperatorToken(Operator::kConcat, 1);
      case ':':
        return OperatorToken(Operator::kRange, 1);
      case '=':
        return OperatorToken(Operator::kEqual, 1);
      case '<':
        if (At(pos_ + 1, '=')) return OperatorToken(Operator::kLessEqual, 2);
        if (At(pos_ + 1, '>')) return OperatorToken(Operator::kNotEqual, 2);
        return OperatorToken(Operator::kLess, 1);
      case '>':
        if (At(pos_ + 1, '=')) return OperatorToken(Operator::kGreaterEqual, 2);
        return OperatorToken(Operator::kGreater, 1);
      case '"':
        return LexString();
      case '#':
        return LexError(false);
      default:
        break;
    }
    // A leading digit may begin a row range such as 1:3, so a reference is tried first and a
    // number only when none scans. A '.' starts a number only when a digit follows it.
    if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
      if (LexReference(-1)) return;
      return LexNumber();
    }
    if (c == '$' || c == '\'' || c == '[' || IsNameStart(c)) return LexWord();
    // One byte is marked as the token so that RefuseUnexpected can quote it.
    token_.end = pos_ + 1;
    RefuseUnexpected();
  }

  // Single-character tokens: the span is the one byte at pos_.
  void Punctuation(TokenKind kind) {
    token_.kind = kind;
    token_.end = ++pos_;
  }

  // length is 2 for <=, <> and >=, which are tested before their one-character forms.
  void OperatorToken(Operator op, std::size_t length) {
    token_.kind = TokenKind::kOperator;
    token_.op = op;
    pos_ += length;
    token_.end = pos_;
  }

  // Called once pos_ is past the operand, so the token ends at pos_.
  void Operand(Node node) {
    token_.kind = TokenKind::kOperand;
    token_.node = node;
    token_.end = pos_;
  }

  // The string's contents go straight into the shared text pool impl_->text, with each doubled
  // quote reduced to one; the node keeps only offset and length. So "a""b" adds a"b, length 3.
  void LexString() {
    const std::size_t start = pos_;
    std::string& pool = impl_->text;
    const std::size_t poolStart = pool.size();
    std::size_t pos = pos_ + 1;
    for (;;) {
      const std::size_t quote = text_.find('"', pos);
      if (quote == std::string_view::npos) {
        Refuse(start, ParseErrorKind::kSyntax, "a string has no closing '\"'");
      }
      pool.append(text_.substr(pos, quote - pos));
      // A quote not followed by another ends the string. A doubled quote is a literal quote, and
      // scanning resumes after both.
      if (!At(quote + 1, '"')) {
        pos = quote + 1;
        break;
      }
      pool += '"';
      pos = quote + 2;
    }
    const std::size_t length = pool.size() - poolStart;
    // The limit is counted in UTF-16 units, not bytes.
    if (Utf16Length(std::string_view(pool).substr(poolStart)) > kMaxStringLength) {
      Refuse(start, ParseErrorKind::kValueOutOfRange,
             "a string in a formula cannot be longer than " + std::to_string(kMaxStringLength) +
                 " characters");
    }
    pos_ = pos;
    Node node;
    node.kind = NodeKind::kString;
    node.textOffset = static_cast<uint32_t>(poolStart);
    node.textLength = static_cast<uint32_t>(length);
    Operand(node);
  }

  // An error literal. After a sheet prefix only #REF! can stand: Sheet1!#REF! is a reference
  // that lost its target, and it reads as plain #REF!, the value it has on every sheet (not
  // every reader knows the qualified form).
  void LexError(bool qualified) {
    // kErrorLiterals is indexed in ErrorValue's order, which the cast relies on. The first literal
    // in that order that begins the rest of the text, ignoring case, wins.
    const std::string_view rest = text_.substr(pos_);
    for (std::size_t i = 0; i < kErrorLiterals.size(); ++i) {
      if (!StartsWithIgnoringCase(rest, kErrorLiterals[i])) continue;
      const auto value = static_cast<ErrorValue>(i);
      // When qualified by any other literal, the loop stops and the refusal below says that only
      // #REF! may follow.
      if (qualified && value != ErrorValue::kRef) break;
      pos_ += kErrorLiterals[i].size();
      Node node;
      node.kind = NodeKind::kError;
      node.value = static_cast<uint8_t>(value);
      return Operand(node);
    }
    // #GETTING_DATA is not among the literals, so it gets its own message instead of the
    // unknown-value one.
    if (StartsWithIgnoringCase(rest, "#GETTING_DATA")) {
      Refuse(pos_, ParseErrorKind::kSyntax,
             "#GETTING_DATA is a cell state, not an error value a formula can hold");
    }
    if (qualified) {
      Refuse(pos_, ParseErrorKind::kSyntax, "only #REF! can follow a sheet name");
    }
    // For the message, up to 16 bytes of name characters, '/' and '!' are quoted: enough to show
    // the unknown literal without swallowing the rest of the text.
    std::size_t end = pos_ + 1;
    while (end < text_.size() && end - pos_ < 16 &&
           (IsNameChar(text_[end]) || text_[end] == '/' || text_[end] == '!')) {
      ++end;
    }
    Refuse(pos_, ParseErrorKind::kSyntax,
           "unknown error value " + Quote(text_.substr(pos_, end - pos_)));
  }

  // Signs are not part of a number; they are parsed as unary operators. At least one digit is
  // needed before or after the point, and an exponent is only recognised after some digit.
  void LexNumber() {
    const std::size_t start = pos_;
    std::size_t pos = pos_;
    const auto skipDigits = [&] {
      const std::size_t from = pos;
      while (pos < text_.size() && IsDigit(text_[pos])) ++pos;
      return pos - from;
    };
    std::size_t digits = skipDigits();
    if (At(pos, '.')) {
      ++pos;
      digits += skipDigits();
    }
    if (digits > 0 && (At(pos, 'e') || At(pos, 'E'))) {
      ++pos;
      if (At(pos, '+') || At(pos, '-')) ++pos;
      // Pushing pos beyond the text is how a missing exponent digit, as in 1e+, reaches the
      // malformed-number refusal below.
      if (skipDigits() == 0) pos = text_.size() + 1;  // marks the exponent as malformed
    }
    // A number running straight into a name character is also refused, so 12abc is not read as 12
    // followed by a name.
    if (digits == 0 || pos > text_.size() || (pos < text_.size() && IsNameChar(text_[pos]))) {
      Refuse(start, ParseErrorKind::kSyntax, "malformed number");
    }
    double value = 0;
    // from_chars must use up the whole span. It fails for values beyond double's range, such as
    // 1e400, and that is reported as out of range, not as malformed.
    const auto result = std::from_chars(text_.data() + start, text_.data() + pos, value);
    if (result.ec != std::errc() || result.ptr != text_.data() + pos) {
      Refuse(start, ParseErrorKind::kValueOutOfRange,
             "the number " + std::string(text_.substr(start, pos - start)) +
                 " is beyond the range of numbers a cell can hold");
    }
    pos_ = pos;
    Node node;
    node.kind = NodeKind::kNumber;
    node.number = value;
    Operand(node);
  }

  // A cell, column range or row range at pos_; false when there is none.
  bool LexReference(int32_t prefix) {
    const ReferenceScan scan = ScanReference(text_, pos_);
    Node node;
    node.prefix = prefix;
    switch (scan.kind) {
      case ReferenceScan::Kind::kNone:
        return false;
      case ReferenceScan::Kind::kMalformed:
        Refuse(pos_, ParseErrorKind::kSyntax,
               "malformed reference " + Quote(text_.substr(pos_, scan.end - pos_)));
      case ReferenceScan::Kind::kOutsideSheet:
        Refuse(pos_, ParseErrorKind::kOutsideSheet,
               "the reference " + Quote(text_.substr(pos_, scan.end - pos_)) +
                   " is outside the sheet (rows 1 to " + std::to_string(kMaxRows) +
                   ", columns A to XFD)");
      case ReferenceScan::Kind::kCell:
        node.kind = NodeKind::kCell;
        break;
      case ReferenceScan::Kind::kColumns:
        node.kind = NodeKind::kColumns;
        break;
      case ReferenceScan::Kind::kRows:
        node.kind = NodeKind::kRows;
        break;
    }
    node.firstRow = scan.firstRow;
    node.firstColumn = scan.firstColumn;
    node.lastRow = scan.lastRow;
    node.lastColumn = scan.lastColumn;
    // The ends of row and column ranges are passed through OrderCorners here. Single cells become
    // areas later, in FoldArea, which does the same for their corners.
    if (node.kind == NodeKind::kRows) OrderCorners(node.firstRow, node.lastRow);
    if (node.kind == NodeKind::kColumns) OrderCorners(node.firstColumn, node.lastColumn);
    pos_ = scan.end;
    Operand(node);
    return true;
  }

  // Everything that starts like a word: sheet prefixes, references, names, booleans, calls.
  void LexWord() {
    const std::size_t start = pos_;
    SheetPrefix prefix;
    int32_t prefixIndex = -1;
    if (LexPrefix(prefix)) {
      // Sheet1!#REF! goes to LexError with qualified set. The prefix is not stored, since the
      // literal reads as plain #REF!.
      if (At(pos_, '#')) return LexError(true);
      prefixIndex = static_cast<int32_t>(impl_->prefixes.size());
      impl_->prefixes.push_back(std::move(prefix));
    }
    // The prefix just pushed is the last one, so back() is it.
    const SheetPrefix* qualifier = prefixIndex >= 0 ? &impl_->prefixes.back() : nullptr;
    std::size_t wordEnd = pos_;
    if (pos_ < text_.size() && IsNameStart(text_[pos_])) {
      while (wordEnd < text_.size() && IsNameChar(text_[wordEnd])) ++wordEnd;
    }
    const std::string_view word = text_.substr(pos_, wordEnd - pos_);
    // With a space between the word and '(' this is no call: the word becomes a name, and the
    // parenthesis is read as an intersection operand.
    if (!word.empty() && At(wordEnd, '(')) {
      if (qualifier) {
        Refuse(start, ParseErrorKind::kSyntax, "a function name cannot carry a sheet or book");
      }
      return LexFunction(word, wordEnd);
    }
    // A book-only prefix such as [1]! may qualify a name but not a reference, so [1]!A1 is
    // refused.
    const bool bookOnly = qualifier && qualifier->firstSheet.empty();
    if (bookOnly && ScanReference(text_, pos_).kind != ReferenceScan::Kind::kNone) {
      Refuse(pos_, ParseErrorKind::kSyntax, "a reference into another workbook needs a sheet name");
    }
    // Unqualified and sheet-qualified words are tried as references first, so A1 and Sheet1!A1
    // become cell nodes.
    if (!bookOnly && LexReference(prefixIndex)) return;
    if (word.empty()) {
      if (qualifier) {
        Refuse(pos_, ParseErrorKind::kSyntax, "a reference or name must follow the '!'");
      }
      token_.end = pos_ + 1;
      RefuseUnexpected();
    }
    // TRUE and FALSE are booleans only when unqualified; Sheet1!TRUE falls through to a name.
    if (!qualifier && (EqualsIgnoringCase(word, "TRUE") || EqualsIgnoringCase(word, "FALSE"))) {
      pos_ = wordEnd;
      Node node;
      node.kind = NodeKind::kBoolean;
      node.value = EqualsIgnoringCase(word, "TRUE") ? 1 : 0;
      return Operand(node);
    }
    // A name under a 3-D prefix such as Jan:Mar!x is refused, while a single sheet or a book may
    // qualify it.
    if (qualifier && !qualifier->lastSheet.empty()) {
      Refuse(start, ParseErrorKind::kSyntax, "a defined name cannot span several sheets");
    }
    CheckNameLength(word);
    pos_ = wordEnd;
    Node node;
    node.kind = NodeKind::kName;
    node.prefix = prefixIndex;
    // The name's text is appended to the shared pool as typed, with its case unchanged.
    node.textOffset = static_cast<uint32_t>(impl_->text.size());
    node.textLength = static_cast<uint32_t>(word.size());
    impl_->text += word;
    Operand(node);
  }

  // A call's name; a built-in function comes back under the name and prefix the file format
  // stores it with.
  void LexFunction(std::string_view name, std::size_t nameEnd) {
    CheckNameLength(name);
    std::optional<BuiltinFunction> builtin = BuiltinCalled(name);
    // Macro-sheet functions are refused only when the place is kCell; every other place lets them
    // through.
    if (builtin && builtin->kind == FunctionKind::kMacroSheet && place_ == FormulaPlace::kCell) {
      Refuse(pos_, ParseErrorKind::kMacroFunction,
             std::string(builtin->name) +
                 " is a macro-sheet function: it works in defined names and on macro sheets, "
                 "not in a worksheet cell");
    }
    Node node;
    node.kind = NodeKind::kFunction;
    node.textOffset = static_cast<uint32_t>(impl_->text.size());
    if (builtin) {
      impl_->text += builtin->storedPrefix;
      impl_->text += builtin->name;
    } else {
      AppendFunctionName(impl_->text, name);
    }
    node.textLength = static_cast<uint32_t>(impl_->text.size() - node.textOffset);
    // pos_ also moves past the '(', so the token spans name and parenthesis and ParseCall starts
    // at the first argument.
    pos_ = nameEnd + 1;
    token_.kind = TokenKind::kFunction;
    token_.node = node;
    token_.function = std::move(builtin);
    token_.end = pos_;
  }

  // The length is counted in UTF-16 units. At both call sites pos_ is still at the start of the
  // name, so the error points there.
  void CheckNameLength(std::string_view name) {
    if (Utf16Length(name) > kMaxNameLength) {
      Refuse(pos_, ParseErrorKind::kValueOutOfRange,
             "a name cannot be longer than " + std::to_string(kMaxNameLength) + " characters");
    }
  }

  // 'Quoted sheet'!, Sheet1!, Sheet1:Sheet3!, [1]Sheet1!, [1]! at pos_; on success pos_ is
  // past the '!'. An unquoted word not followed by '!' is no prefix and leaves pos_ alone.
  bool LexPrefix(SheetPrefix& prefix) {
    const std::size_t start = pos_;
    // A leading quote always starts a prefix: LexQuotedPrefix either succeeds or refuses, and
    // never returns false.
    if (At(pos_, '\'')) return LexQuotedPrefix(prefix);
    std::size_t pos = pos_;
    // A bracketed book. [1]! ends here as a book-only prefix; otherwise a sheet name must follow,
    // as in [1]Sheet1!.
    if (At(pos, '[')) {
      const std::size_t close = text_.find(']', pos + 1);
      if (close == std::string_view::npos) {
        Refuse(start, ParseErrorKind::kSyntax, "a workbook reference has no closing ']'");
      }
      prefix.book = text_.substr(pos + 1, close - pos - 1);
      if (prefix.book.empty())
        Refuse(start, ParseErrorKind::kSyntax, "an empty workbook reference");
      pos = close + 1;
      if (At(pos, '!')) {
        pos_ = pos + 1;
        return true;
      }
    }
    // pos is past any book at this point, so firstEnd == pos means no plain sheet name starts
    // there.
    const std::size_t firstEnd = SkipPlainSheetName(pos);
    // Unquoted names are checked as quoted ones are (a name of 32 characters is refused
    // either way), so that the canonical text, which may quote it, reads the same.
    if (firstEnd > pos && At(firstEnd, '!')) {
      prefix.firstSheet = text_.substr(pos, firstEnd - pos);
      CheckSheetName(prefix.firstSheet, start);
      pos_ = firstEnd + 1;
      return true;
    }
    // White space around the ':' is dropped as around any operator: "Jan : Mar!A1" is the 3-D
    // reference "Jan:Mar!A1" that its canonical text reads as.
    const std::size_t colon = SkipWhitespace(firstEnd);
    // For "Jan : Mar!A1": firstEnd is after Jan, colon skips the space to ':', lastStart lands on
    // M and lastEnd after Mar. The '!' there makes Jan to Mar the prefix, with pos_ past the '!'.
    if (firstEnd > pos && At(colon, ':')) {
      const std::size_t lastStart = SkipWhitespace(colon + 1);
      const std::size_t lastEnd = SkipPlainSheetName(lastStart);
      if (lastEnd > lastStart && At(lastEnd, '!')) {
        prefix.firstSheet = text_.substr(pos, firstEnd - pos);
        prefix.lastSheet = text_.substr(lastStart, lastEnd - lastStart);
        CheckSheetName(prefix.firstSheet, start);
        CheckSheetName(prefix.lastSheet, start);
        pos_ = lastEnd + 1;
        return true;
      }
    }
    // A bracketed book with no sheet and no '!' after it is refused. Without a book, returning
    // false leaves pos_ and prefix untouched, so LexWord rereads the text as a word.
    if (!prefix.book.empty()) {
      Refuse(start, ParseErrorKind::kSyntax,
             "'[...]' can only be a workbook reference such as [1]Sheet1!A1 (table "
             "references are not supported)");
    }
    return false;
  }

  std::size_t SkipWhitespace(std::size_t pos) const {
    while (pos < text_.size() && IsWhitespace(text_[pos])) ++pos;
    return pos;
  }

  // End of an unquoted sheet name starting at pos, or pos when there is none. A name that
  // reads as a cell reference needs quotes (A1:Sheet2!B2 is a range, not a 3-D prefix).
  std::size_t SkipPlainSheetName(std::size_t pos) const {
    // A backslash may start a name but never a plain sheet name.
    if (pos >= text_.size() || !IsNameStart(text_[pos]) || text_[pos] == '\\') return pos;
    std::size_t end = pos;
    while (end < text_.size() && IsPlainSheetChar(text_[end])) ++end;
    // The scan is cut at end so that only the run of sheet-name characters is judged. If all of it
    // reads as a reference, as A1 does, it is no sheet name and pos comes back.
    const ReferenceScan scan = ScanReference(text_.substr(0, end), pos);
    if (scan.kind != ReferenceScan::Kind::kNone && scan.end == end) return pos;
    return end;
  }

  // Inside the quotes a doubled quote stands for one. A leading [book] is split off, and the rest
  // splits at its first ':' into first and last sheet, each checked by CheckSheetName. '[1]'!
  // gives a book-only prefix.
  bool LexQuotedPrefix(SheetPrefix& prefix) {
    const std::size_t start = pos_;
    std::string content;
    std::size_t pos = pos_ + 1;
    for (;;) {
      const std::size_t quote = text_.find('\'', pos);
      if (quote == std::string_view::npos) {
        Refuse(start, ParseErrorKind::kSyntax, "a quoted sheet name has no closing quote");
      }
      content.append(text_.substr(pos, quote - pos));
      if (!At(quote + 1, '\'')) {
        pos = quote + 1;
        break;
      }
      content += '\'';
      pos = quote + 2;
    }
    if (!At(pos, '!')) {
      Refuse(start, ParseErrorKind::kSyntax, "a quoted sheet name must be followed by '!'");
    }
    std::string_view sheets = content;
    if (!sheets.empty() && sheets.front() == '[') {
      const std::size_t close = sheets.find(']');
      // close == 1 means empty brackets, [].
      if (close == std::string_view::npos || close == 1) {
        Refuse(start, ParseErrorKind::kSyntax, "malformed workbook reference in a sheet name");
      }
      prefix.book = sheets.substr(1, close - 1);
      sheets.remove_prefix(close + 1);
    }
    // Skipped only for a book with no sheet; an empty sheet name without a book still goes to
    // CheckSheetName.
    if (!(sheets.empty() && !prefix.book.empty())) {
      const std::size_t colon = sheets.find(':');
      prefix.firstSheet = sheets.substr(0, colon);
      if (colon != std::string_view::npos) prefix.lastSheet = sheets.substr(colon + 1);
      CheckSheetName(prefix.firstSheet, start);
      if (colon != std::string_view::npos) CheckSheetName(prefix.lastSheet, start);
    }
    pos_ = pos + 1;
    return true;
  }

  // The error points at the start of the whole prefix, not at the sheet name within it.
  void CheckSheetName(std::string_view name, std::size_t offset) {
    const std::string_view problem = SheetNameProblem(name);
    if (!problem.empty()) {
      Refuse(offset, ParseErrorKind::kSyntax, std::string(problem) + ": " + Quote(name));
    }
  }

  // --- Parser ------------------------------------------------------------------------------

  int32_t AddNode(const Node& node) {
    impl_->nodes.push_back(node);
    return impl_->Root();
  }

  // A parent's children sit contiguously in impl_->children from firstChild. They are copied out
  // of the caller's array, so pending_ can be trimmed right afterwards.
  int32_t AddParent(Node node, const int32_t* children, std::size_t count) {
    node.firstChild = static_cast<int32_t>(impl_->children.size());
    node.childCount = static_cast<uint16_t>(count);
    impl_->children.insert(impl_->children.end(), children, children + count);
    return AddNode(node);
  }

  int32_t AddOperation(NodeKind kind, Operator op, std::initializer_list<int32_t> operands) {
    Node node;
    node.kind = kind;
    node.op = op;
    return AddParent(node, operands.begin(), operands.size());
  }

  const Node& NodeAt(int32_t index) const { return impl_->nodes[static_cast<std::size_t>(index)]; }

  // Counts every construct that recurses: signs, parentheses, calls and array constants. Callers
  // decrement on the way out; after a refusal the count no longer matters.
  void EnterNesting() {
    if (++depth_ > kMaxNestingDepth) {
      Refuse(token_.offset, ParseErrorKind::kTooDeep,
             "the formula nests deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    }
  }

  // unionAllowed is true only inside parentheses. Elsewhere a comma ends the expression so that
  // calls can use it as a separator: SUM(A1,B1) has two arguments, while SUM((A1,B1)) has one
  // union.
  int32_t ParseExpression(int minPower, bool unionAllowed) {
    int32_t left = ParseOperand(unionAllowed);
    for (;;) {
      Operator op = Operator::kNone;
      // The postfix % applies when its power, 6, is at least minPower. So 2^3% is 2^(3%), while
      // inside a sign's operand (power 8) the % waits for the caller.
      if (token_.kind == TokenKind::kPercent) {
        if (kPercentPower < minPower) break;
        Advance();
        left = AddOperation(NodeKind::kPercent, Operator::kNone, {left});
        continue;
      }
      if (token_.kind == TokenKind::kOperator) {
        op = token_.op;
      } else if (token_.kind == TokenKind::kComma && unionAllowed) {
        op = Operator::kUnion;
      } else if (token_.spaceBefore &&
                 (token_.kind == TokenKind::kOperand || token_.kind == TokenKind::kFunction ||
                  token_.kind == TokenKind::kOpenParen)) {
        op = Operator::kIntersect;
      } else {
        break;
      }
      const int power = BinaryPower(op);
      if (power < minPower) break;
      const std::size_t opOffset = token_.offset;
      // The intersection has no token of its own: the current token already starts its right
      // operand, so it is not consumed.
      if (op != Operator::kIntersect) Advance();
      // The right side is parsed at power + 1, so an operator of the same power ends it and this
      // loop joins left to right.
      const int32_t right = ParseExpression(power + 1, unionAllowed);
      left = Combine(op, left, right, opOffset);
    }
    return left;
  }

  // Reference operators need reference-like operands. A range of two plain cells is folded into
  // one area node, and a range that would reread as a 3-D prefix is refused; everything else
  // becomes a binary node.
  int32_t Combine(Operator op, int32_t left, int32_t right, std::size_t opOffset) {
    if (IsReferenceOperator(op)) {
      if (!IsReferenceLike(left) || !IsReferenceLike(right)) {
        Refuse(opOffset, ParseErrorKind::kSyntax,
               "the " + std::string(OperatorName(op)) + " needs references on both sides");
      }
      if (op == Operator::kRange && FoldArea(left, right)) return left;
      if (op == Operator::kRange && ReadsAsThreeDPrefix(left, right)) {
        Refuse(opOffset, ParseErrorKind::kSyntax,
               "a name joined by ':' to a reference on another sheet reads as a 3-D reference");
      }
    }
    return AddOperation(NodeKind::kBinary, op, {left, right});
  }

  // Whether "name:'Sheet'!x", written back as its canonical text "name:Sheet!x", would read as
  // the 3-D prefix name:Sheet! instead (or, for "name:'A:B'!x", the columns name:A): the name is
  // the last word on the left, and the sheets on the right need no quotes.
  bool ReadsAsThreeDPrefix(int32_t left, int32_t right) const {
    const Node* last = &NodeAt(left);
    while (last->kind == NodeKind::kBinary) last = &impl_->Child(*last, last->childCount - 1);
    const Node& first = NodeAt(right);
    // Only an unqualified name on the left and a book-less prefix on the right can run together
    // into Name:Sheet!.
    if (last->kind != NodeKind::kName || last->prefix >= 0 || first.prefix < 0) return false;
    const SheetPrefix& prefix = impl_->prefixes[static_cast<std::size_t>(first.prefix)];
    return prefix.book.empty() && !NeedsQuotes(prefix.firstSheet) &&
           (prefix.lastSheet.empty() || !NeedsQuotes(prefix.lastSheet));
  }

  // Parentheses are looked through. Names and any call count as references whatever they return,
  // #REF! counts, and a binary node counts only for a reference operator. Constants and other
  // operations do not, so A1:(1+2) is refused.
  bool IsReferenceLike(int32_t index) const {
    const Node* node = &NodeAt(index);
    while (node->kind == NodeKind::kParen) node = &impl_->Child(*node, 0);
    switch (node->kind) {
      case NodeKind::kCell:
      case NodeKind::kArea:
      case NodeKind::kColumns:
      case NodeKind::kRows:
      case NodeKind::kName:
      case NodeKind::kFunction:
        return true;
      case NodeKind::kBinary:
        return IsReferenceOperator(node->op);
      case NodeKind::kError:
        return node->value == static_cast<uint8_t>(ErrorValue::kRef);
      default:
        return false;
    }
  }

  // A1:B2 written as two cells joined by ':' is one area, as the application stores it; the
  // second cell may repeat the first one's sheet.
  bool FoldArea(int32_t left, int32_t right) {
    Node& first = impl_->nodes[static_cast<std::size_t>(left)];
    const Node& last = NodeAt(right);
    if (first.kind != NodeKind::kCell || last.kind != NodeKind::kCell || right != left + 1) {
      return false;
    }
    if (last.prefix >= 0 &&
        (first.prefix < 0 || !SamePrefix(impl_->prefixes[static_cast<std::size_t>(first.prefix)],
                                         impl_->prefixes[static_cast<std::size_t>(last.prefix)]))) {
      return false;
    }
    first.kind = NodeKind::kArea;
    first.lastRow = last.firstRow;
    first.lastColumn = last.firstColumn;
    OrderCorners(first.firstRow, first.lastRow);
    OrderCorners(first.firstColumn, first.lastColumn);
    // The right cell is the last node, so popping removes exactly it. Its prefix entry, if it had
    // one, stays in impl_->prefixes.
    impl_->nodes.pop_back();
    return true;
  }

  // Only + and - may start an operand, as signs. Any other operator, ')' or ',' falls through to
  // the value-expected refusal; empty call arguments are handled in ParseCall before reaching
  // here.
  int32_t ParseOperand(bool unionAllowed) {
    switch (token_.kind) {
      case TokenKind::kOperand: {
        const int32_t index = AddNode(token_.node);
        Advance();
        return index;
      }
      case TokenKind::kOperator: {
        if (token_.op != Operator::kAdd && token_.op != Operator::kSubtract) break;
        EnterNesting();
        const Operator sign = token_.op == Operator::kAdd ? Operator::kPlus : Operator::kNegate;
        Advance();
        // The sign's operand keeps the caller's union rule and, at power 8, takes only the
        // reference operators.
        const int32_t operand = ParseExpression(kSignOperandPower, unionAllowed);
        --depth_;
        return AddOperation(NodeKind::kUnary, sign, {operand});
      }
      case TokenKind::kOpenParen: {
        EnterNesting();
        Advance();
        // Inside parentheses the power restarts at 0 and union is allowed; a kParen node wraps the
        // inner expression.
        const int32_t inner = ParseExpression(0, true);
        if (token_.kind != TokenKind::kCloseParen) ExpectedOneOf("')'");
        Advance();
        --depth_;
        return AddOperation(NodeKind::kParen, Operator::kNone, {inner});
      }
      case TokenKind::kFunction:
        return ParseCall();
      case TokenKind::kOpenBrace:
        return ParseArray();
      case TokenKind::kEnd:
        Refuse(token_.offset, ParseErrorKind::kSyntax,
               "the formula ends where a value is expected");
      default:
        break;
    }
    Refuse(token_.offset, ParseErrorKind::kSyntax,
           "a value is expected, not " +
               Quote(text_.substr(token_.offset, token_.end - token_.offset)));
  }

  [[noreturn]] void ExpectedOneOf(std::string_view what) {
    if (token_.kind == TokenKind::kEnd) {
      Refuse(token_.offset, ParseErrorKind::kSyntax,
             "the formula ends where " + std::string(what) + " is expected");
    }
    Refuse(token_.offset, ParseErrorKind::kSyntax,
           std::string(what) + " is expected, not " +
               Quote(text_.substr(token_.offset, token_.end - token_.offset)));
  }

  // Arguments collect on pending_ above base. Nested calls and arrays push above them and trim
  // back to their own base, so this call's arguments stay one contiguous slice. An empty argument
  // becomes a kMissing node: IF(A1,,2) has three arguments, SUM(1,) two and SUM() none.
  int32_t ParseCall() {
    EnterNesting();
    const Node call = token_.node;
    const std::optional<BuiltinFunction> builtin = token_.function;
    const std::size_t callOffset = token_.offset;
    Advance();
    const std::size_t base = pending_.size();
    if (token_.kind == TokenKind::kCloseParen) {
      Advance();
    } else {
      for (;;) {
        if (token_.kind == TokenKind::kComma || token_.kind == TokenKind::kCloseParen) {
          Node missing;
          missing.kind = NodeKind::kMissing;
          pending_.push_back(AddNode(missing));
        } else {
          // Arguments are parsed without union, so ',' separates them.
          pending_.push_back(ParseExpression(0, false));
        }
        // Checked after each argument, so the refusal comes as soon as the argument beyond
        // kMaxArguments is parsed.
        if (pending_.size() - base > static_cast<std::size_t>(kMaxArguments)) {
          Refuse(callOffset, ParseErrorKind::kTooManyArguments,
                 "a function call cannot have more than " + std::to_string(kMaxArguments) +
                     " arguments");
        }
        if (token_.kind == TokenKind::kComma) {
          Advance();
          continue;
        }
        if (token_.kind != TokenKind::kCloseParen) ExpectedOneOf("',' or ')'");
        Advance();
        break;
      }
    }
    // Counts are checked only for built-ins; a name the table does not know may take any count up
    // to kMaxArguments.
    if (builtin) CheckArgumentCount(*builtin, pending_.size() - base, callOffset);
    const int32_t index = AddParent(call, pending_.data() + base, pending_.size() - base);
    pending_.resize(base);
    --depth_;
    return index;
  }

  // The application refuses a call of a built-in function with too few or too many arguments;
  // an omitted argument (SUM(1,)) counts.
  void CheckArgumentCount(const BuiltinFunction& function, std::size_t count,
                          std::size_t callOffset) {
    if (count < function.minArguments) {
      Refuse(callOffset, ParseErrorKind::kTooFewArguments,
             std::string(function.name) + " needs at least " +
                 ArgumentCount(function.minArguments) + ", not " + std::to_string(count));
    }
    if (count > function.maxArguments) {
      Refuse(callOffset, ParseErrorKind::kTooManyArguments,
             std::string(function.name) + " takes at most " + ArgumentCount(function.maxArguments) +
                 ", not " + std::to_string(count));
    }
  }

  // Elements must be constants; a '-' may negate a number but nothing else, and '+' is not
  // accepted. ',' separates columns and ';' rows, and the first row fixes the width. {1,2;3,4}
  // gives four elements in row order with arrayColumns 2; {1,2;3} is refused at the '}', and {}
  // because '}' is no constant.
  int32_t ParseArray() {
    EnterNesting();
    const std::size_t base = pending_.size();
    Advance();
    std::size_t columns = 0;
    std::size_t inRow = 0;
    for (;;) {
      const bool negative = token_.kind == TokenKind::kOperator && token_.op == Operator::kSubtract;
      if (negative) Advance();
      // A nested '{' is no operand token and a reference is no constant, so neither can stand
      // inside an array.
      if (token_.kind != TokenKind::kOperand || !IsConstant(token_.node.kind) ||
          (negative && token_.node.kind != NodeKind::kNumber)) {
        Refuse(token_.offset, ParseErrorKind::kSyntax,
               "an array constant holds only numbers, strings, TRUE, FALSE and error values");
      }
      Node element = token_.node;
      // The negation is applied to the number itself; no unary node is built.
      if (negative) element.number = -element.number;
      pending_.push_back(AddNode(element));
      ++inRow;
      Advance();
      if (token_.kind == TokenKind::kComma) {
        Advance();
        continue;
      }
      if (token_.kind != TokenKind::kSemicolon && token_.kind != TokenKind::kCloseBrace) {
        ExpectedOneOf("',', ';' or '}'");
      }
      // The first row's end sets the width; inRow is at least 1 here, because an element is
      // counted before any separator is read.
      if (columns == 0) columns = inRow;
      if (inRow != columns) {
        Refuse(token_.offset, ParseErrorKind::kSyntax,
               "every row of an array constant must have the same number of values");
      }
      inRow = 0;
      const bool done = token_.kind == TokenKind::kCloseBrace;
      Advance();
      if (done) break;
    }
    Node array;
    array.kind = NodeKind::kArray;
    array.arrayColumns = static_cast<int32_t>(columns);
    const int32_t index = AddParent(array, pending_.data() + base, pending_.size() - base);
    pending_.resize(base);
    --depth_;
    return index;
  }

  // A view of the caller's text; ParseFormula keeps the text alive for the whole Run.
  std::string_view text_;
  std::size_t units_ = 0;  // the text's length in UTF-16 code units
  // LexFunction checks this to refuse macro-sheet functions in worksheet cells.
  FormulaPlace place_;
  std::unique_ptr<Formula::Impl> impl_;
  Token token_;
  // The next unread byte; token_ already holds the token just before it.
  std::size_t pos_ = 0;
  // Nesting levels currently open; EnterNesting refuses more than kMaxNestingDepth.
  int depth_ = 0;
  std::vector<int32_t> pending_;  // arguments and array elements waiting for their parent
};

// A fresh Parser per call, so no state carries over from one formula to the next.
ParseResult ParseFormula(std::string_view text, FormulaPlace place) {
  return Parser(text, place).Run();
}

}  // namespace kendor::formula
