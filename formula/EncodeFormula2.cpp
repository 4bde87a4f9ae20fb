/*
 * Turns the text of a formula into the postfix token bytes that a BIFF8 workbook stores. Encode
 * makes a copy that is upper-cased outside quotes, then a recursive-descent parser walks it once,
 * from the loosest operators down to single operands, and writes operands before the operators
 * that use them. Parser and encoder share the output bytes and a list of references whose
 * EXTERNSHEET entry does not exist yet; those entries are requested and patched in after the whole
 * text has parsed. Any error is thrown as an Exception, and the caller's buffer is filled last, so
 * a failed formula leaves it untouched.
 */
#include "formula/EncodeFormula2.h"

#include <algorithm>
#include <cstring>

#include "biff/LittleEndian.h"
#include "formula/ExcelFunc2.h"
#include "formula/FormulaText2.h"
#include "formula/FormulaTokens2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

// Bounds the two fixed arrays in Unary, which hold the signs in front of one operand.
constexpr int kMaxSigns = 63;
// Limits how deep parentheses and calls may recurse. Detail spells this limit and the string limit
// out in its texts, so a change here needs a change there.
constexpr int kMaxNesting = 255;
constexpr std::size_t kMaxStringChars = 255;
constexpr int kMaxCol = 255;
constexpr int kMaxRow = 65535;

// Error numbers of the details.
enum : int {
  kInvalidConstant = 1,
  kInvalidSymbol = 2,
  kClosingParen = 3,
  kInvalidFunction = 4,
  kMissingQuote = 5,
  kStringTooLong = 6,
  kUnknownName = 7,
  kEnclosing = 8,
  kInvalidFilename = 9,
  kTooManySigns = 10,
  kTooDeep = 11,
};

// Numbers whose text has no room for arg ignore it; their callers pass an empty one.
std::string Detail(int number, std::u16string_view arg) {
  const std::string a = Utf16ToUtf8(arg);
  switch (number) {
    case kInvalidConstant:
      return "Invalid constant " + a;
    case kInvalidSymbol:
      return "Invalid symbol " + a;
    case kClosingParen:
      return "Closing paranthese missing in function";
    case kInvalidFunction:
      return "Invalid function name " + a;
    case kMissingQuote:
      return "Missing quote characther in string " + a;
    case kStringTooLong:
      return "Strings can have max 255 characthers";
    case kUnknownName:
      return "Unknown name " + a;
    case kEnclosing:
      return "Enclosing characther " + a + " missing";
    case kInvalidFilename:
      return "Invalid filename " + a;
    case kTooManySigns:
      return "To many unary operators";
    case kTooDeep:
      return "Nesting deeper than 255 levels";
    default:
      return "Unknown error in formula";
  }
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' '; }

// Characters of names, function names, unquoted sheet names and cells.
bool IsWordStart(char16_t c) { return IsFormulaLetter(c) || c == u'_' || c == u'\\' || c == u'$'; }
bool IsWordChar(char16_t c) { return IsWordStart(c) || IsDigit(c) || c == u'.' || c == u'?'; }

// Upper case outside quotes; the two quote kinds are tracked apart, and
// inside either only its own doubled quote escapes.
void UpperOutsideQuotes(std::u16string_view text, std::u16string& work) {
  // work keeps the length of text, so a position means the same character in both.
  work.assign(text);
  bool ascii = true;
  for (char16_t c : text) ascii = ascii && c < 0x80;
  std::u16string upper;
  // The whole text is converted at once and picked from by index below, so the result has to have
  // one unit for each unit of text.
  if (!ascii) upper = WideUpper(text);
  char16_t quote = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const char16_t c = work[i];
    if (quote != 0) {
      if (c == quote) {
        // A doubled quote is stepped over as a pair, so the quoted part goes on. An unclosed quote
        // leaves the rest of the text as typed, and the parser reports it later.
        if (i + 1 < work.size() && work[i + 1] == quote)
          ++i;
        else
          quote = 0;
      }
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (ascii) {
      if (c >= u'a' && c <= u'z') work[i] = static_cast<char16_t>(c - 32);
    } else {
      work[i] = upper[i];
    }
  }
}

// An A1 cell text of the sheet: one or two letters up to IV, rows 1 to 65536.
bool ParseCell(std::u16string_view s, int& col, int& row, bool& absCol, bool& absRow) {
  std::size_t i = 0;
  absCol = i < s.size() && s[i] == u'$';
  if (absCol) ++i;
  int letters = 0;
  col = 0;
  // A third letter is still read so that a text like "ABC1" is refused by the letter count instead
  // of being taken for column AB with a broken row. Letters count in base 26 from A = 1: "IV" is 9
  // * 26 + 22 = 256, which becomes column 255.
  while (i < s.size() && s[i] >= u'A' && s[i] <= u'Z' && letters < 3) {
    col = col * 26 + (s[i] - u'A' + 1);
    ++i;
    ++letters;
  }
  if (letters == 0 || letters > 2 || col > 256) return false;
  --col;
  absRow = i < s.size() && s[i] == u'$';
  if (absRow) ++i;
  if (i == s.size()) return false;
  long r = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    r = r * 10 + (s[i] - u'0');
    // Stopping as soon as the row is too large also keeps r from overflowing on a long run of
    // digits.
    if (r > 65536) return false;
  }
  if (r < 1) return false;
  row = static_cast<int>(r - 1);
  return true;
}

// The column shares its word with two flags that are set for relative parts: 0x8000 for the row,
// 0x4000 for the column. A1 gives 0xC000, $B1 gives 0x8001 and B$1 gives 0x4001.
std::uint16_t ColumnWord(int col, bool absCol, bool absRow) {
  return static_cast<std::uint16_t>(col | (absRow ? 0 : 0x8000) | (absCol ? 0 : 0x4000));
}

// A cell with zero-based column and row; the flags tell which parts were written with "$".
struct TCellPos {
  int Col, Row;
  bool AbsCol, AbsRow;
};

// Whether a parsed operand may stand beside a reference operator (":", blank or ","). Names and
// function calls count as references, because what they yield is not known until the formula is
// calculated.
enum class TKind { kValue, kReference };

struct TOperator {
  std::u16string_view text;
  std::uint8_t token;
};

// The binary operators by level, loosest first; a two-character operator
// before the one-character operator it starts with.
constexpr int kBinaryLevels = 5;
// Rows with fewer than six operators are padded with empty entries, which Operator has to skip.
constexpr TOperator kOperators[kBinaryLevels][6] = {
    {{u"<>", ptg::tNE},
     {u"<=", ptg::tLE},
     {u">=", ptg::tGE},
     {u"=", ptg::tEQ},
     {u"<", ptg::tLT},
     {u">", ptg::tGT}},
    {{u"&", ptg::tConcat}},
    {{u"+", ptg::tAdd}, {u"-", ptg::tSub}},
    {{u"*", ptg::tMul}, {u"/", ptg::tDiv}},
    {{u"^", ptg::tPower}},
};

const std::u16string_view kErrorConstants[] = {u"#NULL!", u"#DIV/0!", u"#VALUE!", u"#REF!",
                                               u"#NAME?", u"#NUM!",   u"#N/A"};
// Runs parallel to kErrorConstants: the code at an index belongs to the text at the same index, so
// "#REF!" gives 0x17. Both lists must be changed together.
const std::uint8_t kErrorCodes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};

// Parses one formula and is then discarded. A parsing method starts at pos_, leaves pos_ behind
// what it consumed and appends its tokens to out_. The lead passed down is the number of blanks
// already consumed in front of the operand; the method that writes the operand's token records
// them just before it. "A1+ B1" thus gives A1, a space token of 1, B1, tAdd.
class TParser {
 public:
  TParser(TEncodeFormula& owner, std::u16string_view original, std::u16string_view work,
          std::size_t capacity, std::vector<std::uint8_t>& out,
          std::vector<TEncodeFormula::TPendingSheet>& pending, std::int32_t& lastSheetIndex)
      : owner_(owner),
        original_(original),
        text_(work),
        capacity_(capacity),
        out_(out),
        pending_(pending),
        lastSheetIndex_(lastSheetIndex),
        separators_(FormulaSeparators()) {}

  // Blanks at the end are accepted but leave no token. Text that remains after a complete
  // expression is an error: "1)" stops at the ")" and reports it.
  void Formula() {
    const int lead = Blanks();
    Expression(true, lead);
    Blanks();
    if (pos_ < text_.size()) Error(kInvalidSymbol, SymbolHere());
  }

 private:
  // --- reading ------------------------------------------------------------------

  char16_t Peek(std::size_t ahead = 0) const {
    // Returns 0 past the end, which IsTerminator treats as the end of an operand, so callers need
    // no bounds check of their own.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : char16_t{0};
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  int Blanks() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    return static_cast<int>(pos_ - start);
  }
  bool IsListSeparator(char16_t c) const { return c == separators_.List; }
  // The arguments of a call are split at the list separator; "," is the union
  // operator wherever it does not split arguments.
  bool IsUnionComma(char16_t c) const {
    // With "," as list separator, the comma in SUM(A1,B1) splits arguments, while in SUM((A1,B1))
    // it is a union, because the inner parentheses switch inArguments_ off.
    return c == u',' && !(inArguments_ && IsListSeparator(u','));
  }

  // Characters that end an operand.
  bool IsTerminator(char16_t c) const {
    switch (c) {
      case 0:
      case u'+':
      case u'-':
      case u'*':
      case u'/':
      case u'^':
      case u'&':
      case u'=':
      case u'<':
      case u'>':
      case u'%':
      case u')':
      case u':':
      case u',':
        return true;
      default:
        return inArguments_ && IsListSeparator(c);
    }
  }

  // The symbol at the reading position for an error text: the character there,
  // or at the end the last one before it.
  std::u16string SymbolHere() const {
    if (pos_ < text_.size()) return std::u16string(1, text_[pos_]);
    std::size_t i = text_.size();
    while (i > 0 && IsBlank(text_[i - 1])) --i;
    return i > 0 ? std::u16string(1, text_[i - 1]) : std::u16string();
  }

  // Text from Start up to the next character that ends an operand.
  std::u16string_view OperandFrom(std::size_t start) const {
    std::size_t end = start;
    while (end < text_.size() && !IsTerminator(text_[end]) && !IsBlank(text_[end])) ++end;
    // When start is itself a terminator, that one character is taken so that the error text has
    // something to show.
    if (end == start && end < text_.size()) ++end;
    return text_.substr(start, end - start);
  }

  [[noreturn]] void Error(int number, std::u16string_view arg) const {
    // The message quotes the formula as typed, but its detail usually comes from the upper-cased
    // copy.
    throw Exception("Error in formula " + Utf16ToUtf8(original_) + "\r" + Detail(number, arg));
  }

  // --- writing ------------------------------------------------------------------

  void Need(std::size_t n) {
    // Has to run before the bytes are appended. It keeps out_ within the size of the caller's
    // buffer, which the final copy in Encode relies on.
    if (out_.size() + n > capacity_) throw Exception("Formula buffer overflow.");
  }
  void Byte(std::uint8_t b) {
    Need(1);
    out_.push_back(b);
  }
  void Put16(std::uint16_t w) {
    Need(2);
    AppendLe16(out_, w);
  }
  void Spaces(std::uint8_t kind, int count) {
    while (count > 0) {
      // The count is a single byte, so a longer run is split: 300 blanks become two tokens of 255
      // and 45. A count of 0 writes nothing.
      const int n = std::min(count, 255);
      Need(4);
      out_.insert(out_.end(), {ptg::tAttr, ptg::kAttrSpace, kind, static_cast<std::uint8_t>(n)});
      count -= n;
    }
  }

  // --- precedence levels ----------------------------------------------------------

  TKind Expression(bool unionAllowed, int lead) {
    // The flag is saved because expressions nest: after the group in SUM((A1,B1),C1) the comma has
    // to split arguments again.
    const bool savedArgs = inArguments_;
    inArguments_ = !unionAllowed;
    const TKind kind = Binary(0, lead);
    inArguments_ = savedArgs;
    return kind;
  }

  // The operator of Level at the reading position, or null.
  const TOperator* Operator(int level) const {
    for (const TOperator& op : kOperators[level]) {
      // Without the test for empty text, the padding entries would match anywhere.
      if (!op.text.empty() && text_.substr(pos_, op.text.size()) == op.text) return &op;
    }
    return nullptr;
  }

  // The levels of the binary operators, loosest first; left-associative.
  TKind Binary(int level, int lead) {
    // A level parses its left operand one level tighter, then loops over its own operators, so
    // tighter operators are written first: "1+2*3" becomes 1 2 3 tMul tAdd.
    if (level == kBinaryLevels) return Percent(lead);
    TKind kind = Binary(level + 1, lead);
    for (;;) {
      const std::size_t before = pos_;
      const int blanks = Blanks();
      const TOperator* op = Operator(level);
      if (op == nullptr) {
        // Gives back the blanks, so that the looser level which does own the next operator counts
        // them. In "A1 +B1" the tighter levels give the blank back until the level of "+" records
        // it.
        pos_ = before;
        return kind;
      }
      pos_ += op->text.size();
      const int rightLead = Blanks();
      // The right operand is one level tighter, which makes equal operators group to the left:
      // "2^3^2" becomes 2 3 tPower 2 tPower, that is 64.
      Binary(level + 1, rightLead);
      Spaces(ptg::kSpaceBefore, blanks);
      Byte(op->token);
      kind = TKind::kValue;
    }
  }

  TKind Percent(int lead) {
    // The percent sign is postfix and applies after the signs: "-5%" becomes 5 tUminus tPercent.
    // Several percent signs in a row are accepted.
    TKind kind = Unary(lead);
    for (;;) {
      const std::size_t before = pos_;
      const int blanks = Blanks();
      if (Peek() != u'%') {
        pos_ = before;
        return kind;
      }
      ++pos_;
      Spaces(ptg::kSpaceBefore, blanks);
      Byte(ptg::tPercent);
      kind = TKind::kValue;
    }
  }

  TKind Unary(int lead) {
    // Signs bind tighter than "^", so "-2^2" becomes 2 tUminus 2 tPower, which is 4. They are
    // collected first because their tokens must follow the operand.
    std::uint8_t signs[kMaxSigns];
    int blanks[kMaxSigns];
    int count = 0;
    int next = lead;
    while (Peek() == u'+' || Peek() == u'-') {
      if (count == kMaxSigns) Error(kTooManySigns, {});
      signs[count] = Peek() == u'-' ? ptg::tUminus : ptg::tUplus;
      // The blanks in front of a sign belong to that sign; those after the last sign go on to the
      // operand.
      blanks[count] = next;
      ++count;
      ++pos_;
      next = Blanks();
    }
    const TKind kind = Union(next);
    // Written in reverse, as the sign nearest the operand applies first: "-+5" becomes 5 tUplus
    // tUminus.
    for (int i = count - 1; i >= 0; --i) {
      Spaces(ptg::kSpaceBefore, blanks[i]);
      Byte(signs[i]);
    }
    return count > 0 ? TKind::kValue : kind;
  }

  // The reference operators take references on both sides.
  void NeedReferences(TKind left, std::size_t leftStart, TKind right,
                      std::size_t rightStart) const {
    // Runs after both operands are parsed; the start positions serve to show the offending operand
    // in the message.
    if (left != TKind::kReference) Error(kInvalidSymbol, OperandFrom(leftStart));
    if (right != TKind::kReference) Error(kInvalidSymbol, OperandFrom(rightStart));
  }

  TKind Union(int lead) {
    const std::size_t start = pos_;
    TKind kind = Intersection(lead);
    for (;;) {
      const std::size_t before = pos_;
      // Blanks before the comma are dropped without a token; those behind it become the lead of
      // the right operand.
      Blanks();
      if (!IsUnionComma(Peek())) {
        pos_ = before;
        return kind;
      }
      ++pos_;
      const int rightLead = Blanks();
      const std::size_t rightStart = pos_;
      const TKind right = Intersection(rightLead);
      NeedReferences(kind, start, right, rightStart);
      Byte(ptg::tList);
    }
  }

  TKind Intersection(int lead) {
    const std::size_t start = pos_;
    TKind kind = Range(lead);
    for (;;) {
      const std::size_t before = pos_;
      const int blanks = Blanks();
      // Blanks are the intersection operator only if an operand follows. In "A1 B1" they are; in
      // "A1 +B1" they are given back for the "+".
      if (blanks == 0 || IsTerminator(Peek()) || IsUnionComma(Peek())) {
        pos_ = before;
        return kind;
      }
      const std::size_t rightStart = pos_;
      // The blanks are the operator here, so the right operand gets a lead of 0 and no space
      // token. How many were typed is not kept.
      const TKind right = Range(0);
      NeedReferences(kind, start, right, rightStart);
      Byte(ptg::tIsect);
    }
  }

  TKind Range(int lead) {
    const std::size_t start = pos_;
    TKind kind = Primary(lead);
    for (;;) {
      const std::size_t before = pos_;
      Blanks();
      // A plain "A1:B2" does not get here, because CellOrArea takes it as one area token. This
      // handles forms such as "A1 : B2" or "A1:INDEX(...)", which become two operands and tRange.
      if (Peek() != u':') {
        pos_ = before;
        return kind;
      }
      ++pos_;
      const int rightLead = Blanks();
      const std::size_t rightStart = pos_;
      const TKind right = Primary(rightLead);
      NeedReferences(kind, start, right, rightStart);
      Byte(ptg::tRange);
    }
  }

  // --- operands ---------------------------------------------------------------

  TKind Primary(int lead) {
    const char16_t c = Peek();
    // At the end of the text the last character before it is reported: "1+" gives "Invalid symbol
    // +".
    if (IsTerminator(c) || IsUnionComma(c)) Error(kInvalidSymbol, SymbolHere());
    if (c == u'(') return Group(lead);
    if (c == u'"') return String(lead);
    if (c == u'\'') return Quoted(lead);
    if (c == u'[') return External(lead);
    if (c == u'#') return ErrorConstant(lead);
    if (c == u'{') throw Exception("Vector constants not supported.");
    if (IsDigit(c) || (c == separators_.Decimal && IsDigit(Peek(1)))) {
      TCellPos a, b;
      // Whole rows such as "1:3" begin like a number, so they are tried first. On failure Lines
      // restores the position and Number starts at the same digit.
      if (IsDigit(c) && Lines(a, b)) return Area(lead, a, b);
      return Number(lead);
    }
    if (IsWordStart(c)) return Word(lead);
    Error(kInvalidConstant, OperandFrom(pos_));
  }

  void Deeper() {
    // Counts parentheses and calls, the constructs through which the parser re-enters Expression.
    // The callers lower it again on success; an error ends the parser, so it needs no unwinding.
    if (++depth_ > kMaxNesting) Error(kTooDeep, {});
  }

  TKind Group(int lead) {
    const std::size_t start = pos_;
    Deeper();
    ++pos_;
    // Only blanks inside the parenthesis go to the inner expression. Those in front of it are
    // recorded before tParen, with their own kind.
    const TKind kind = Expression(true, Blanks());
    const int trail = Blanks();
    if (Peek() != u')') Error(kInvalidSymbol, AtEnd() ? text_.substr(start) : SymbolHere());
    ++pos_;
    --depth_;
    Spaces(ptg::kSpaceBeforeOpenParen, lead);
    Spaces(ptg::kSpaceBeforeCloseParen, trail);
    Byte(ptg::tParen);
    // Parentheses keep the kind of their content, so "(A1,B1) C1" is a valid intersection while
    // "(1+2) C1" is refused.
    return kind;
  }

  // Text between Quote characters from the reading position (at the opening
  // quote), doubled quotes undoubled; false when the closing one is missing.
  bool QuotedText(char16_t quote, std::u16string& text) {
    // The position moves only on success; callers keep their own start for the error text.
    text.clear();
    std::size_t i = pos_ + 1;
    for (; i < text_.size(); ++i) {
      if (text_[i] == quote) {
        if (i + 1 < text_.size() && text_[i + 1] == quote) {
          text += quote;
          ++i;
          continue;
        }
        pos_ = i + 1;
        return true;
      }
      text += text_[i];
    }
    return false;
  }

  void StringToken(int lead, const std::u16string& text) {
    if (text.size() > kMaxStringChars) Error(kStringTooLong, {});
    Spaces(ptg::kSpaceBefore, lead);
    // Room for the whole token is checked once, so the bytes below are appended directly. The 1
    // after the length marks two-byte characters: "AB" is stored as tStr, 2, 1, 41 00 42 00, seven
    // bytes in all.
    Need(3 + 2 * text.size());
    out_.push_back(ptg::tStr);
    out_.push_back(static_cast<std::uint8_t>(text.size()));
    out_.push_back(1);
    for (char16_t ch : text) {
      out_.push_back(static_cast<std::uint8_t>(ch));
      out_.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
  }

  TKind String(int lead) {
    const std::size_t start = pos_;
    std::u16string text;
    if (!QuotedText(u'"', text)) Error(kMissingQuote, Trimmed(text_.substr(start)));
    StringToken(lead, text);
    return TKind::kValue;
  }

  static std::u16string_view Trimmed(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
  }

  // 'Sheet name'!A1, or a constant between apostrophes ('1').
  TKind Quoted(int lead) {
    const std::size_t start = pos_;
    std::u16string text;
    if (!QuotedText(u'\'', text)) Error(kMissingQuote, Trimmed(text_.substr(start)));
    if (Peek() == u'!') {
      std::u16string path, file, sheet = text;
      // The text may carry a path and a book: 'C:\Dir\[Book.xls]Sheet1' splits into "C:\Dir\",
      // "Book.xls" and "Sheet1". Without a "[" the whole text is the sheet, and path and file stay
      // empty.
      const std::size_t open = text.find(u'[');
      if (open != std::u16string::npos) {
        const std::size_t close = text.find(u']', open);
        if (close == std::u16string::npos) Error(kEnclosing, u"]");
        path = text.substr(0, open);
        file = TrimAll(text.substr(open + 1, close - open - 1));
        if (file.empty()) Error(kInvalidFilename, file);
        sheet = text.substr(close + 1);
      }
      ++pos_;
      return Reference3d(lead, start, path, file, sheet);
    }
    // A name or reference that lost its way: the name attempt reports it.
    if (!text.empty() && (IsWordStart(text[0]) || text[0] == u'[' || text[0] == u'\''))
      Error(kUnknownName, text_.substr(start, pos_ - start));
    StringToken(lead, text);
    return TKind::kValue;
  }

  static std::u16string TrimAll(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return std::u16string(Trimmed(s));
  }

  // [Book.xls]Sheet1!A1
  TKind External(int lead) {
    const std::size_t start = pos_;
    const std::size_t close = text_.find(u']', pos_);
    if (close == std::u16string_view::npos) Error(kEnclosing, u"]");
    const std::u16string file = TrimAll(text_.substr(pos_ + 1, close - pos_ - 1));
    if (file.empty()) Error(kInvalidFilename, file);
    pos_ = close + 1;
    const std::size_t sheetStart = pos_;
    while (pos_ < text_.size() && (IsWordChar(text_[pos_]) || text_[pos_] == u':')) ++pos_;
    if (Peek() != u'!') Error(kUnknownName, OperandFrom(start));
    const std::u16string sheet(text_.substr(sheetStart, pos_ - sheetStart));
    ++pos_;
    return Reference3d(lead, start, {}, file, sheet);
  }

  TKind ErrorConstant(int lead) {
    for (std::size_t i = 0; i < std::size(kErrorConstants); ++i) {
      // None of the texts is the beginning of another, so the order of comparison does not matter.
      if (text_.substr(pos_, kErrorConstants[i].size()) == kErrorConstants[i]) {
        pos_ += kErrorConstants[i].size();
        Spaces(ptg::kSpaceBefore, lead);
        Byte(ptg::tErr);
        Byte(kErrorCodes[i]);
        return TKind::kValue;
      }
    }
    Error(kInvalidConstant, OperandFrom(pos_));
  }

  TKind Number(int lead) {
    const std::size_t start = pos_;
    const char16_t decimal = separators_.Decimal;
    while (IsDigit(Peek())) ++pos_;
    if (Peek() == decimal) {
      ++pos_;
      while (IsDigit(Peek())) ++pos_;
    }
    // The "E" is taken as an exponent only if a digit follows, directly or after a sign. The step
    // of 2 covers the "E" and that sign or first digit.
    if ((Peek() == u'E' || Peek() == u'e') &&
        (IsDigit(Peek(1)) || ((Peek(1) == u'+' || Peek(1) == u'-') && IsDigit(Peek(2))))) {
      pos_ += 2;
      while (IsDigit(Peek())) ++pos_;
    }
    // A number runs into the next operator, blank or parenthesis; anything
    // else glued to it makes it no number.
    while (pos_ < text_.size() && (IsWordChar(text_[pos_]) || text_[pos_] == decimal)) ++pos_;
    const std::u16string_view literal = text_.substr(start, pos_ - start);
    double value;
    if (!ParseFormulaNumber(literal, decimal, value)) Error(kInvalidConstant, literal);
    Spaces(ptg::kSpaceBefore, lead);
    // Whole numbers from 0 to 65535 take the three-byte tInt, so 1E3 becomes tInt 1000; 65536 and
    // 1.5 take the nine-byte tNum. The range has to be tested before the cast, which is undefined
    // for a double that does not fit an int. A minus sign never arrives here, since Unary writes
    // it as a separate token.
    if (value >= 0 && value <= 65535 && value == static_cast<double>(static_cast<int>(value))) {
      Byte(ptg::tInt);
      Put16(static_cast<std::uint16_t>(value));
    } else {
      Need(9);
      out_.push_back(ptg::tNum);
      out_.resize(out_.size() + 8);
      PutLeF64(out_.data() + out_.size() - 8, value);
    }
    return TKind::kValue;
  }

  std::u16string_view ReadWord() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // A cell text right at the reading position, with an optional ":" and
  // second cell making it an area; the position moves only on success.
  bool CellOrArea(TCellPos& a, TCellPos& b, bool& area) {
    const std::size_t start = pos_;
    const std::u16string_view first = ReadWord();
    // b has meaning only when area comes back true.
    if (!ParseCell(first, a.Col, a.Row, a.AbsCol, a.AbsRow)) {
      pos_ = start;
      return false;
    }
    area = false;
    if (Peek() == u':') {
      const std::size_t colon = pos_;
      ++pos_;
      const std::u16string_view second = ReadWord();
      if (ParseCell(second, b.Col, b.Row, b.AbsCol, b.AbsRow) && Peek() != u'(' && Peek() != u'!') {
        area = true;
      } else {
        // The text after ":" is no plain cell, so the colon is left for Range to handle.
        pos_ = colon;
      }
    }
    // A cell text followed by "!" or "(" is really a sheet or function name, as in "A1!B2", and is
    // left to Word.
    if (Peek() == u'(' || Peek() == u'!') {
      pos_ = start;
      return false;
    }
    return true;
  }

  // One side of a whole-column or whole-row text: "$A", "IV", "1", "$65536".
  bool LinePart(int& value, bool& absolute, bool& column) {
    // May fail with the position already moved; Lines restores it.
    absolute = Peek() == u'$';
    if (absolute) ++pos_;
    const std::u16string_view word = ReadWord();
    if (word.empty()) return false;
    column = !IsDigit(word[0]);
    long v = 0;
    for (char16_t ch : word) {
      if (column ? !(ch >= u'A' && ch <= u'Z') : !IsDigit(ch)) return false;
      v = column ? v * 26 + (ch - u'A' + 1) : v * 10 + (ch - u'0');
      // Keeps v from overflowing on long words; the narrower limit for columns follows after the
      // loop.
      if (v > 65536) return false;
    }
    if (column && (word.size() > 2 || v > kMaxCol + 1)) return false;
    if (v < 1) return false;
    value = static_cast<int>(v - 1);
    return true;
  }

  // Whole columns ("A:B") or whole rows ("1:3") at the reading position: the
  // area over every row or every column, its full extent absolute so that it
  // stays whole wherever the formula goes. The position moves only on success.
  bool Lines(TCellPos& a, TCellPos& b) {
    const std::size_t start = pos_;
    int first = 0, second = 0;
    bool absFirst = false, absSecond = false, columns = false, columns2 = false;
    if (LinePart(first, absFirst, columns) && Peek() == u':') {
      ++pos_;
      if (LinePart(second, absSecond, columns2) && columns2 == columns && Peek() != u'(' &&
          Peek() != u'!') {
        // "A:B" becomes columns 0 to 1 over rows 0 to 65535 and "1:3" becomes rows 0 to 2 over
        // columns 0 to 255. With the rows absolute, the column words of "A:B" are 0x4000 and
        // 0x4001.
        if (columns) {
          a = {first, 0, absFirst, true};
          b = {second, kMaxRow, absSecond, true};
        } else {
          a = {0, first, true, absFirst};
          b = {kMaxCol, second, true, absSecond};
        }
        return true;
      }
    }
    pos_ = start;
    return false;
  }

  TKind Area(int lead, const TCellPos& a, const TCellPos& b) {
    Spaces(ptg::kSpaceBefore, lead);
    Byte(ptg::tArea + ptg::kArrayClass);
    AreaToken(a, b);
    return TKind::kReference;
  }

  void CellToken(const TCellPos& a) {
    Put16(static_cast<std::uint16_t>(a.Row));
    Put16(ColumnWord(a.Col, a.AbsCol, a.AbsRow));
  }
  void AreaToken(const TCellPos& a, const TCellPos& b) {
    // Both rows come before both columns, so an area is not two cell tokens in sequence.
    Put16(static_cast<std::uint16_t>(a.Row));
    Put16(static_cast<std::uint16_t>(b.Row));
    Put16(ColumnWord(a.Col, a.AbsCol, a.AbsRow));
    Put16(ColumnWord(b.Col, b.AbsCol, b.AbsRow));
  }

  TKind Word(int lead) {
    const std::size_t start = pos_;
    TCellPos a, b;
    bool area;
    // The order of the attempts decides what a word means: whole lines, cells, a sheet prefix, a
    // call, TRUE or FALSE, and last a defined name. A defined name that reads as a cell is
    // therefore never looked up, and "TRUE(" is a call.
    if (Lines(a, b)) return Area(lead, a, b);
    if (CellOrArea(a, b, area)) {
      Spaces(ptg::kSpaceBefore, lead);
      Byte(area ? ptg::tArea + ptg::kArrayClass : ptg::tRef + ptg::kArrayClass);
      if (area)
        AreaToken(a, b);
      else
        CellToken(a);
      return TKind::kReference;
    }
    const std::u16string_view word = ReadWord();
    if (Peek() == u'!' || (Peek() == u':' && SheetRangeFollows())) {
      std::size_t end = pos_;
      if (Peek() == u':') {
        ++pos_;
        ReadWord();
        end = pos_;
      }
      // A range of sheets is passed to the callback as one text, such as "SHEET1:SHEET3".
      const std::u16string sheet(text_.substr(start, end - start));
      ++pos_;  // the "!"
      return Reference3d(lead, start, {}, {}, sheet);
    }
    if (Peek() == u'(') return Call(lead, start, word);
    if (word == u"TRUE" || word == u"FALSE") {
      Spaces(ptg::kSpaceBefore, lead);
      Byte(ptg::tBool);
      Byte(word == u"TRUE" ? 1 : 0);
      return TKind::kValue;
    }
    std::int32_t index = -1;
    if (owner_.OnNameIndex) owner_.OnNameIndex(word, index);
    // The index stays -1 when there is no handler or it does not know the name. The callback
    // counts from 0 and the token from 1.
    if (index < 0) Error(kUnknownName, word);
    Spaces(ptg::kSpaceBefore, lead);
    Byte(ptg::tName + ptg::kValueClass);
    Put16(static_cast<std::uint16_t>(index + 1));
    Put16(0);
    return TKind::kReference;
  }

  // At ":" after a word: is it "First:Last!" of a range of sheets?
  bool SheetRangeFollows() const {
    std::size_t i = pos_ + 1;
    const std::size_t start = i;
    while (i < text_.size() && IsWordChar(text_[i])) ++i;
    return i > start && i < text_.size() && text_[i] == u'!';
  }

  // The reference after "Sheet!": a cell, an area, #REF! or a name.
  TKind Reference3d(int lead, std::size_t start, const std::u16string& path,
                    const std::u16string& file, const std::u16string& sheet) {
    TCellPos a, b;
    bool area = false, deleted = false;
    std::u16string name;
    // "#REF!" is tested first, as it is neither a cell nor a word. A remaining word is a name in
    // that sheet or book; one followed by "(" is refused.
    if (text_.substr(pos_, 5) == u"#REF!") {
      deleted = true;
      pos_ += 5;
    } else if (Lines(a, b)) {
      area = true;
    } else if (!CellOrArea(a, b, area)) {
      const std::u16string_view word = ReadWord();
      if (word.empty()) Error(kUnknownName, OperandFrom(start));
      if (Peek() == u'(') Error(kUnknownName, CallText(start));
      name = word;
    }
    std::int32_t ext = -1, index = -1;
    // Asked with false, the handler only looks things up. A negative index means that the target
    // is unknown; a negative ext means that it is known but has no EXTERNSHEET entry yet.
    if (owner_.OnExternSheet) owner_.OnExternSheet(path, file, sheet, name, false, ext, index);
    if (index < 0) Error(kUnknownName, text_.substr(start, pos_ - start));
    Spaces(ptg::kSpaceBefore, lead);
    // Names and deleted references do not count, and the last cell or area in the text wins.
    if (name.empty() && !deleted) lastSheetIndex_ = index;
    const std::uint8_t id = !name.empty() ? ptg::tNameX + ptg::kValueClass
                            : deleted     ? ptg::tRefErr3d + ptg::kValueClass
                            : area        ? ptg::tArea3d
                                          : ptg::tRef3d + ptg::kValueClass;
    Byte(id);
    // Must follow the token byte and precede the index, so that Offset points at the two
    // placeholder bytes that Encode fills in later.
    if (ext < 0) pending_.push_back({out_.size(), path, file, sheet, name});
    Put16(static_cast<std::uint16_t>(ext < 0 ? 0 : ext));
    if (!name.empty()) {
      Put16(static_cast<std::uint16_t>(index + 1));
      Put16(0);
      return TKind::kReference;
    }
    if (deleted) {
      Put16(0);
      Put16(0);
    } else if (area) {
      AreaToken(a, b);
    } else {
      CellToken(a);
    }
    return TKind::kReference;
  }

  // The end of the call that starts at Start, for its error text.
  std::u16string_view CallText(std::size_t start) const {
    // Serves error texts only. Parentheses inside quotes are not counted, and an unclosed call
    // yields the rest of the text.
    int depth = 0;
    char16_t quote = 0;
    for (std::size_t i = start; i < text_.size(); ++i) {
      const char16_t c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'(') {
        ++depth;
      } else if (c == u')' && --depth == 0) {
        return text_.substr(start, i + 1 - start);
      }
    }
    return text_.substr(start);
  }

  TKind Call(int lead, std::size_t start, std::u16string_view name) {
    const int id = FindExcelFunction(name);
    if (id < 0) Error(kUnknownName, CallText(start));
    const TExcelFunctions& f = ExcelFunctions[static_cast<std::size_t>(id)];
    if (f.MinArgs == kUnsupportedFunction) Error(kInvalidFunction, name);
    Deeper();
    ++pos_;  // "("
    int count = 0;
    const std::size_t afterParen = pos_;
    Blanks();
    if (Peek() == u')') {
      ++pos_;
    } else {
      // Goes back to just behind the "(", so that the loop can count the blanks as the lead of the
      // first argument.
      pos_ = afterParen;
      for (;;) {
        const int argLead = Blanks();
        if (AtEnd()) Error(kClosingParen, {});
        // An argument left out still needs a token and counts: "(,)" writes two tMissArg and gives
        // a count of 2, while "()" gives 0.
        if (IsListSeparator(Peek()) || Peek() == u')') {
          Byte(ptg::tMissArg);
        } else {
          // With false the list separator ends the argument instead of joining references.
          Expression(false, argLead);
        }
        ++count;
        Blanks();
        if (AtEnd()) Error(kClosingParen, {});
        if (IsListSeparator(Peek())) {
          ++pos_;
          continue;
        }
        if (Peek() == u')') {
          ++pos_;
          break;
        }
        Error(kInvalidSymbol, SymbolHere());
      }
    }
    --depth_;
    // A fixed-count function's token carries no count: any other number of
    // operands would leave the token array unbalanced.
    const bool fits = f.MinArgs != f.MaxArgs || count == f.MinArgs;
    // The count has to stay within the low seven bits of its byte in tFuncVar; the top bit has
    // another use in the format.
    if (count > 0x7F || !fits) Error(kInvalidSymbol, CallText(start));
    Spaces(ptg::kSpaceBefore, lead);
    if (f.MinArgs == f.MaxArgs) {
      Byte(ptg::tFunc + ptg::kValueClass);
    } else {
      Byte(ptg::tFuncVar + ptg::kValueClass);
      Byte(static_cast<std::uint8_t>(count));
    }
    Put16(static_cast<std::uint16_t>(id));
    // Functions such as INDEX can return a reference, so a call may stand beside ":" or another
    // reference operator.
    return TKind::kReference;
  }

  TEncodeFormula& owner_;
  const std::u16string_view original_;
  // A view of the encoder's working copy, which must stay unchanged while the parser runs.
  const std::u16string_view text_;
  const std::size_t capacity_;
  std::vector<std::uint8_t>& out_;
  std::vector<TEncodeFormula::TPendingSheet>& pending_;
  std::int32_t& lastSheetIndex_;
  // Copied at construction, so one formula is read with the same separators throughout.
  const TFormulaSeparators separators_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool inArguments_ = false;
};

bool BlankOrControl(char16_t c) { return c == u' ' || c < 0x20; }

}  // namespace

std::size_t TEncodeFormula::Encode(std::u16string_view text, std::span<std::uint8_t> buffer) {
  // Reset first, so that after an error or an empty formula no sheet index of an earlier call
  // remains.
  lastSheetIndex_ = -1;
  // Empty text, or text of blanks and control characters alone, is no error: it yields 0 bytes.
  if (std::all_of(text.begin(), text.end(), BlankOrControl)) return 0;
  UpperOutsideQuotes(text, work_);
  out_.clear();
  pending_.clear();
  std::int32_t lastSheet = -1;
  TParser parser(*this, text, work_, buffer.size(), out_, pending_, lastSheet);
  parser.Formula();
  // Only now that the whole formula stands are the missing EXTERNSHEET
  // entries made.
  for (const TPendingSheet& p : pending_) {
    std::int32_t ext = -1, index = -1;
    // Asked with true, the handler is to make the entry. It is certain to be set here, since a
    // reference is put on the list only after the handler has returned an index for it.
    OnExternSheet(p.Path, p.FileName, p.SheetName, p.Name, true, ext, index);
    if (ext < 0 || ext > 0xFFFF) throw Exception("[int] No EXTERNSHEET entry for the reference");
    PutLe16(out_.data() + p.Offset, static_cast<std::uint16_t>(ext));
  }
  if (!out_.empty()) std::memcpy(buffer.data(), out_.data(), out_.size());
  // Published only now, from the local copy, so a formula that failed does not leave its sheet
  // behind.
  lastSheetIndex_ = lastSheet;
  return out_.size();
}

}  // namespace xls
