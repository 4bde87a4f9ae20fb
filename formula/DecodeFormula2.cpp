/*
 * Turns the binary tokens of a cell formula back into formula text. A token walker hands over one
 * token at a time, and a stack of strings stands in for the evaluation: operands push their text,
 * while operators and functions replace the topmost texts with one combined text. The text on top
 * at the end is the result, so a message pushed just before decoding stops becomes the whole
 * answer. Names, sheets and label cells are asked for through the caller's callback. Too few
 * operands, or array data that ends early, put a marker into the text instead of throwing.
 */
#include "formula/DecodeFormula2.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "biff/LittleEndian.h"
#include "formula/ExcelFunc2.h"
#include "formula/FormulaText2.h"
#include "formula/FormulaTokens2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

constexpr std::u16string_view kValMissing = u"<Val missing>";

// The cast through unsigned char keeps a byte above 0x7F from being sign-extended into a 0xFFxx
// character.
void AppendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
}

// The format must take exactly one int; text beyond 47 characters would be cut off by snprintf.
std::u16string Formatted(const char* format, int value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, value);
  std::u16string out;
  AppendAscii(out, buf);
  return out;
}

void AppendDecimal(std::u16string& out, long long value) {
  char buf[24];
  // A 64-bit value needs at most 20 characters with its sign, so the buffer always suffices.
  // to_chars writes no terminator, hence the loop up to the returned end.
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  for (const char* p = buf; p < end; ++p) out += static_cast<char16_t>(*p);
}

// A string between double quotes, its quotes doubled so that it reads back.
void AppendQuoted(std::u16string& out, std::u16string_view text) {
  out += u'"';
  for (char16_t c : text) {
    out += c;
    // For example, a"b comes out as "a""b".
    if (c == u'"') out += c;
  }
  out += u'"';
}

// Lets ArrayConstant tell an element type that does not exist from a known one whose data is cut
// short, since both give a length of 0.
bool KnownArrayElement(std::uint8_t type) {
  return type == ptg::kArrayEmpty || type == ptg::kArrayNumber || type == ptg::kArrayString ||
         type == ptg::kArrayBoolean || type == ptg::kArrayError;
}

// Decodes one formula. The separators are fetched once at construction, so a formula never mixes
// two settings.
class TDecoder {
 public:
  TDecoder(TExcelVersion version, std::int32_t sheet, std::int32_t col, std::int32_t row,
           const TDecodeNameEvent& onName, int codePage)
      : version_(version),
        v_(static_cast<int>(version)),
        biff8_(IsBiff8(version)),
        sheet_(sheet),
        col_(col),
        row_(row),
        onName_(onName),
        codePage_(codePage),
        separators_(FormulaSeparators()) {}

  std::u16string Run(std::span<const std::uint8_t> data, std::size_t length) {
    TTokenWalker walker(version_, data, length);
    TFormulaToken token;
    while (walker.Next(token)) {
      // False means the rest cannot be decoded; whatever Handle pushed last is then on top and is
      // returned.
      if (!Handle(token)) break;
    }
    if (walker.Stop() == TTokenStop::tsUnknown) {
      const std::size_t at = walker.Position();
      // The position may lie at the end of the data; that reads as 0 and so counts as a normal
      // end.
      const std::uint8_t id = at < data.size() ? data[at] : 0;
      // A zero byte ends the formula; any other byte is reported.
      if (id != 0) Push(Formatted("Unknown ptg[%.2X]", id));
    }
    // Nothing was pushed, for instance by a formula made only of tokens that show nothing.
    // Otherwise only the top text is returned and deeper ones are dropped.
    if (stack_.empty()) return u"[ERROR]";
    return std::move(stack_.back());
  }

 private:
  void Push(std::u16string text) { stack_.push_back(std::move(text)); }

  // Kind selects the question: 0 a defined name, 1 an external name before BIFF8, 2 an extern
  // sheet entry or, with nameIndex of 0 or more, a name in it, 3 a sheet name, 4 a label cell.
  // Without a callback, kinds 0 to 2 give fixed placeholders and the others an empty text.
  std::u16string Ask(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex,
                     std::int32_t col, std::int32_t row) {
    std::u16string text;
    if (!onName_) {
      switch (kind) {
        case 0:
          return u"[EXTERNNAME]";
        case 1:
          return u"[EXTERNNAME X]";
        case 2:
          return nameIndex < 0 ? u"[ExternSheet]" : u"[EXTERNNAME X]";
        default:
          return text;
      }
    }
    try {
      onName_(kind, index, nameIndex, col, row, text);
    } catch (const Exception&) {
      // Replaces whatever the callback had written before it threw: kinds 0 and 1 give #NAME?, 2
      // and 3 #REF!, 4 nothing. Exceptions of other types pass through to the caller.
      text = kind <= 1 ? u"#NAME?" : (kind == 4 ? u"" : u"#REF!");
    }
    return text;
  }

  // No parentheses are added for precedence; they come from tParen tokens alone. The tokens 1, 2,
  // +, paren, 3, * give (1+2)*3.
  void Binary(std::u16string_view op) {
    if (stack_.size() < 2) {
      Push(std::u16string(kValMissing));
      return;
    }
    // The right operand was pushed last, so it is on top. The reference to the left one is taken
    // after the pop and holds because nothing is pushed before it is used.
    std::u16string right = std::move(stack_.back());
    stack_.pop_back();
    std::u16string& left = stack_.back();
    left.append(op).append(right);
  }

  void Prefix(std::u16string_view op) {
    if (stack_.empty()) {
      Push(std::u16string(kValMissing));
      return;
    }
    stack_.back().insert(0, op);
  }

  void Suffix(std::u16string_view op) {
    if (stack_.empty()) {
      Push(std::u16string(kValMissing));
      return;
    }
    stack_.back().append(op);
  }

  // Name(arguments) from the Count topmost texts, deepest first. A name that
  // begins with a digit (the add-in call, an unknown id) takes the deepest
  // argument as the function's name.
  void Function(std::u16string name, std::size_t count) {
    // With too few texts none is consumed; the marker goes on top of those already there.
    if (count > stack_.size()) {
      Push(std::u16string(kValMissing));
      return;
    }
    std::size_t first = stack_.size() - count;
    if (!name.empty() && name[0] >= u'0' && name[0] <= u'9' && count > 0) {
      name = std::move(stack_[first]);
      // The name is left out of the arguments but still counts in count, so the resize below
      // removes its slot too. MyFn, 1, 2 with a count of 3 give MyFn(1,2) when the list separator
      // is a comma.
      ++first;
    }
    std::u16string text = std::move(name);
    text += u'(';
    for (std::size_t i = first; i < stack_.size(); ++i) {
      if (i > first) text += separators_.List;
      text += stack_[i];
    }
    text += u')';
    stack_.resize(stack_.size() - count);
    Push(std::move(text));
  }

  std::u16string EightBit(std::span<const std::uint8_t> bytes) const {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Code page 0 selects Latin-1.
    return codePage_ == 0 ? Latin1ToUtf16(raw) : DecodeCodePage(raw, codePage_);
  }

  // Count characters at P: UTF-16LE when wide, else one byte each (Latin-1).
  static std::u16string Chars(const std::uint8_t* p, std::size_t count, bool wide) {
    // Takes count bytes at P, or twice as many when wide, without a bound of its own; the token or
    // element must already have been measured.
    std::u16string text(count, u'\0');
    for (std::size_t i = 0; i < count; ++i)
      text[i] = wide ? static_cast<char16_t>(Le16(p + 2 * i)) : static_cast<char16_t>(p[i]);
    return text;
  }

  // --- references -----------------------------------------------------------

  // One corner: BIFF8 row field and column field, or BIFF5 row field (flags
  // in it) and column byte. Relative parts of the N forms are offsets from the
  // context cell, wrapping as the sheet does.
  void Corner(std::u16string& out, std::uint16_t rowField, std::uint16_t colField,
              bool relativeForm) const {
    bool relCol, relRow;
    int col, row;
    if (biff8_) {
      // BIFF8 keeps both flags in the column field: bit 14 for a relative column, bit 15 for a
      // relative row.
      relCol = (colField & 0x4000) != 0;
      relRow = (colField & 0x8000) != 0;
      col = colField & 0x3FFF;
      row = rowField;
      if (relativeForm) {
        col = colField & 0xFF;
        // The low byte is a signed offset. 0xFF is -1, so context column 3 gives 2 and context
        // column 0 wraps to 255. Rows do the same in 16 bits.
        if (relCol) col = (static_cast<std::int8_t>(col) + col_) & 0xFF;
        if (relRow) row = (static_cast<std::int16_t>(rowField) + row_) & 0xFFFF;
      }
    } else {
      relCol = (rowField & 0x4000) != 0;
      relRow = (rowField & 0x8000) != 0;
      col = colField & 0xFF;
      row = rowField & 0x3FFF;
      if (relativeForm) {
        if (relCol) col = (static_cast<std::int8_t>(col) + col_) & 0xFF;
        if (relRow) {
          // Sign-extends the 14-bit row: 0x3FFF becomes -1, so context row 10 gives 9. The mask
          // then wraps the result within 16384 rows.
          const int offset = (row & 0x2000) ? row - 0x4000 : row;
          row = (offset + row_) & 0x3FFF;
        }
      }
    }
    // The fields flag relative parts while the text function takes absolute ones, hence the
    // negation.
    AppendCellText(out, col, row, !relCol, !relRow);
  }

  // The cell or area text at P: BIFF8 row, column; or rows, columns.
  std::u16string RefText(const std::uint8_t* p, bool area, bool relativeForm) const {
    std::u16string out;
    if (biff8_) {
      if (!area) {
        Corner(out, Le16(p), Le16(p + 2), relativeForm);
      } else {
        // Both rows are stored before both columns, so the first corner pairs offsets 0 and 4, the
        // second 2 and 6.
        Corner(out, Le16(p), Le16(p + 4), relativeForm);
        out += u':';
        Corner(out, Le16(p + 2), Le16(p + 6), relativeForm);
      }
    } else {
      if (!area) {
        Corner(out, Le16(p), p[2], relativeForm);
      } else {
        // The same order as in BIFF8, but the columns are single bytes at 4 and 5. The relative
        // flags travel in each row word.
        Corner(out, Le16(p), p[4], relativeForm);
        out += u':';
        Corner(out, Le16(p + 2), p[5], relativeForm);
      }
    }
    return out;
  }

  void Reference3d(const TFormulaToken& t) {
    const std::uint8_t* p = t.Bytes.data() + 1;
    const bool area = t.Base == ptg::tArea3d || t.Base == ptg::tAreaErr3d;
    const bool error = t.Base == ptg::tRefErr3d || t.Base == ptg::tAreaErr3d;
    std::u16string text;
    if (biff8_) {
      // A name index of -1 asks for the sheet prefix rather than a name. The reference is appended
      // directly, so the callback's text has to bring its own separator.
      text = Ask(2, Le16(p), -1, 0, 0);
      if (error)
        text += u"#REF!";
      else
        text += RefText(p + 2, area, false);
    } else {
      const auto externSheet = static_cast<std::int16_t>(Le16(p));
      if (externSheet >= 0) text = area ? u"[EXTERN ???]:" : Ask(2, externSheet, -1, 0, 0);
      // Before BIFF8 the token itself carries the first and last sheet index, at 10 and 12, and
      // the reference follows at 14.
      const std::uint16_t first = Le16(p + 10);
      const std::uint16_t last = Le16(p + 12);
      // 0xFFFF in either index stands for a sheet that has been deleted.
      if (first == 0xFFFF || last == 0xFFFF) {
        text += u"[DELETED]!";
      } else {
        const std::u16string firstName = Ask(3, first, -1, 0, 0);
        // For a single sheet the name is asked for once and passed as both ends of the range.
        text += SheetPrefixText(firstName, first == last ? firstName : Ask(3, last, -1, 0, 0));
      }
      if (error)
        text += u"#REF!";
      else
        text += RefText(p + 14, area, false);
    }
    Push(std::move(text));
  }

  // --- constants ----------------------------------------------------------------

  void ArrayConstant(const TFormulaToken& t) {
    // The values are not in the token's own bytes but in the extra data the walker attaches to it.
    const auto data = t.Extra;
    if (data.size() < kArraySizeBytes) {
      Push(std::u16string(kValMissing));
      return;
    }
    const int cols = ArrayColumns(version_, data);
    const int rows = ArrayRows(version_, data);
    std::u16string text(1, u'{');
    std::size_t pos = kArraySizeBytes;
    // Elements are stored row by row. Two rows of two give {1,2;3,4} when the separators are a
    // comma and a semicolon.
    for (int r = 0; r < rows; ++r) {
      if (r > 0) text += separators_.ArrayRow;
      for (int c = 0; c < cols; ++c) {
        if (c > 0) text += separators_.List;
        const auto element = data.subspan(pos);
        const std::size_t length = ArrayElementLength(version_, element);
        // The text built so far is dropped and a single message pushed, so the array still takes
        // one place on the stack.
        if (length == 0) {
          // A type the format does not have is named; data that ends early
          // leaves the values missing.
          if (!element.empty() && !KnownArrayElement(element[0]))
            Push(u"Bad element ID#" + Formatted("%d", element[0]) + u" in array");
          else
            Push(std::u16string(kValMissing));
          return;
        }
        ArrayElement(text, element.first(length));
        pos += length;
      }
    }
    text += u'}';
    Push(std::move(text));
  }

  // E must span exactly one element: the 8-bit string case takes everything after its two leading
  // bytes as characters.
  void ArrayElement(std::u16string& out, std::span<const std::uint8_t> e) const {
    switch (e[0]) {
      case ptg::kArrayNumber:
        AppendFormulaNumber(out, LeF64(e.data() + 1), separators_.Decimal);
        break;
      case ptg::kArrayString:
        if (biff8_)
          AppendQuoted(out, Chars(e.data() + 4, Le16(e.data() + 1), (e[3] & 1) != 0));
        else
          AppendQuoted(out, EightBit(e.subspan(2)));
        break;
      case ptg::kArrayBoolean:
        out += e[1] ? u"TRUE" : u"FALSE";
        break;
      case ptg::kArrayError:
        out += ErrorCodeToText(e[1]);
        break;
      default:
        break;  // empty
    }
  }

  // --- the tokens -------------------------------------------------------------------

  // False ends decoding.
  bool Handle(const TFormulaToken& t) {
    const std::uint8_t* p = t.Bytes.data();
    static constexpr std::u16string_view kOperators[] = {u"+", u"-",  u"*", u"/",  u"^", u"&",
                                                         u"<", u"<=", u"=", u">=", u">", u"<>"};
    // The table is indexed by distance from tAdd, so its order has to follow the token ids up to
    // tNE; tAdd itself gives index 0, the plus sign.
    if (t.Id >= ptg::tAdd && t.Id <= ptg::tNE) {
      Binary(kOperators[t.Id - ptg::tAdd]);
      return true;
    }
    switch (t.Id) {
      // Pushes nothing, so a formula holding only this token ends as [ERROR].
      case ptg::tExp:
        return true;
      case ptg::tTbl:
        Push(Formatted("Unknown ptg[%.2X]", t.Id));
        return false;
      case ptg::tIsect:
        Binary(u" ");
        return true;
      case ptg::tList:
        Binary(u",");
        return true;
      case ptg::tRange:
        Binary(u":");
        return true;
      // The operand's text stays as it is: +A1 is shown as A1.
      case ptg::tUplus:
        return true;
      case ptg::tUminus:
        Prefix(u"-");
        return true;
      case ptg::tPercent:
        Suffix(u"%");
        return true;
      case ptg::tParen:
        if (stack_.empty()) {
          Push(std::u16string(kValMissing));
        } else {
          stack_.back().insert(0, 1, u'(');
          stack_.back() += u')';
        }
        return true;
      case ptg::tMissArg:
        // An omitted argument still needs its place on the stack, or the function's count would
        // reach one text too deep: IF(A1,,2) takes three texts.
        Push({});
        return true;
      case ptg::tStr: {
        std::u16string text;
        if (biff8_)
          AppendQuoted(text, Chars(p + 3, p[1], (p[2] & 1) != 0));
        else
          AppendQuoted(text, EightBit(t.Bytes.subspan(2)));
        Push(std::move(text));
        return true;
      }
      case ptg::tExtended:
        Extended(t);
        return true;
      case ptg::tAttr:
        // Choose is passed over with its jump table; spaces, IF, skip and
        // volatile show nothing.
        if ((p[1] & ptg::kAttrSum) && !(p[1] & ptg::kAttrChoose)) {
          // This attribute is a SUM of one argument with no function token of its own; A1:A3 on
          // top becomes SUM(A1:A3).
          if (stack_.empty()) {
            Push(std::u16string(kValMissing));
          } else {
            stack_.back().insert(0, u"SUM(");
            stack_.back() += u')';
          }
        }
        return true;
      case ptg::tSheet:
        // Only changes the placeholder that tName gives in versions before 5.
        inExternal_ = true;
        return true;
      case ptg::tEndSheet:
        inExternal_ = false;
        return true;
      case ptg::tErr:
        Push(ErrorCodeToText(p[1]));
        return true;
      case ptg::tBool:
        Push(p[1] ? u"TRUE" : u"FALSE");
        return true;
      case ptg::tInt: {
        std::u16string text;
        // The word is unsigned, so 0xFFFF shows as 65535; a negative number needs tUminus or tNum.
        AppendDecimal(text, Le16(p + 1));
        Push(std::move(text));
        return true;
      }
      case ptg::tNum: {
        std::u16string text;
        AppendFormulaNumber(text, LeF64(p + 1), separators_.Decimal);
        Push(std::move(text));
        return true;
      }
      default:
        break;
    }
    return Operand(t);
  }

  bool Operand(const TFormulaToken& t) {
    const std::uint8_t* p = t.Bytes.data();
    // Operand tokens exist in reference, value and array classes. Base is the same for all three,
    // so one case serves them; messages still show the full id.
    switch (t.Base) {
      case ptg::tArray:
        ArrayConstant(t);
        return true;
      case ptg::tFunc: {
        const int id = v_ >= 4 ? Le16(p + 1) : p[1];
        const TExcelFunctions* f = ExcelFunctionById(id);
        if (f == nullptr) {
          // An unknown id leaves the argument count unknown too, so one is assumed: id 900 over A1
          // gives ?<900>?(A1).
          Function(u"?<" + Formatted("%d", id) + u">?", 1);
        } else if (f->MinArgs == kUnsupportedFunction) {
          Push(std::u16string(kValMissing));
        } else {
          // This token stores no argument count; it comes from the function table.
          Function(std::u16string(f->Name), f->MinArgs);
        }
        return true;
      }
      case ptg::tFuncVar: {
        // The low seven bits hold the count; the top bit is not part of it.
        const std::size_t count = p[1] & 0x7F;
        const int id = v_ >= 5 ? Le16(p + 2) : p[2];
        // An id with its top bit set is not looked up. Like an id missing from the table it gets
        // the name "1", whose digit makes Function take the deepest argument as the name.
        const TExcelFunctions* f = (id & 0x8000) ? nullptr : ExcelFunctionById(id);
        Function(f != nullptr ? std::u16string(f->Name) : std::u16string(u"1"), count);
        return true;
      }
      case ptg::tName:
        if (v_ >= 5)
          Push(Ask(0, -1, Le16(p + 1), 0, 0));
        else
          Push(inExternal_ ? u"[EXTERNNAME]" : u"[NAME]");
        return true;
      case ptg::tRef:
      case ptg::tArea:
        Push(RefText(p + 1, t.Base == ptg::tArea, false));
        return true;
      case ptg::tRefN:
      case ptg::tAreaN:
        Push(RefText(p + 1, t.Base == ptg::tAreaN, true));
        return true;
      case ptg::tRefErr:
      case ptg::tAreaErr:
        Push(u"#REF!");
        return true;
      case ptg::tMemArea:
      case ptg::tMemErr:
      case ptg::tMemNoMem:
      case ptg::tMemFunc:
      case ptg::tMemAreaN:
      case ptg::tMemNoMemN:
        return true;  // the sub-expression's own tokens follow
      case ptg::tNameX:
        if (biff8_)
          Push(Ask(2, Le16(p + 1), Le16(p + 3), 0, 0));
        else
          Push(Ask(1, static_cast<std::int16_t>(Le16(p + 1)), Le16(p + 11), 0, 0));
        // Here the sheet index is signed and the name index lies at offset 11, whereas BIFF8 has
        // the two words next to each other.
        return true;
      case ptg::tRef3d:
      case ptg::tArea3d:
      case ptg::tRefErr3d:
      case ptg::tAreaErr3d:
        Reference3d(t);
        return true;
      default:
        // Known to the walker, not decoded (tFuncCE).
        Push(Formatted("Unknown ptg[%.2X]", t.Id));
        return false;
    }
  }

  // Label cells are asked for; the other extended tokens the format has show
  // nothing.
  void Extended(const TFormulaToken& t) {
    const std::uint8_t* p = t.Bytes.data();
    // The row is a word at 2 and the column a byte at 4. The answer is pushed even when empty, so
    // that a following operator finds its operand.
    if (p[1] == 0x06 || p[1] == 0x07)
      Push(Ask(4, sheet_, -1, p[4], Le16(p + 2)));
    else if (!KnownExtendedToken(p[1]))
      Push(Formatted("Unknown eptg[%.2X]", p[1]));
  }

  const TExcelVersion version_;
  const int v_;
  const bool biff8_;
  // The sheet serves label cells only; column and row serve only the relative N forms.
  const std::int32_t sheet_, col_, row_;
  // Held by reference: the caller's callback must outlive the decoder.
  const TDecodeNameEvent& onName_;
  const int codePage_;
  const TFormulaSeparators separators_;
  bool inExternal_ = false;
  // Texts of finished subexpressions, the latest last; each operator or function that finds its
  // operands leaves one text in their place.
  std::vector<std::u16string> stack_;
};

}  // namespace

std::u16string DecodeFormula(TExcelVersion version, std::span<const std::uint8_t> data,
                             std::size_t length, std::int32_t sheetIndex, std::int32_t col,
                             std::int32_t row, const TDecodeNameEvent& onName, int codePage) {
  // A new decoder for each call, so no stack or external-sheet state carries over from one formula
  // to the next.
  TDecoder decoder(version, sheetIndex, col, row, onName, codePage);
  return decoder.Run(data, length);
}

}  // namespace xls
