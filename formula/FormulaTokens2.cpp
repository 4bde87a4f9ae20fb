/*
 * Measures formula tokens and the data that array constants and tMemArea tokens keep behind them,
 * and walks both in step. TTokenWalker::Next takes the size of the token at pos_ from TokenLength;
 * for the two tokens with data of their own it also moves extraPos_ on by what ArrayDataLength or
 * MemAreaDataLength measures. Both cursors run forward only, so a token's data is found by walking
 * from the first token. The bytes may be damaged, so a length of 0 means unknown or unusable, and
 * a token length past the span means the token is cut.
 */
#include "formula/FormulaTokens2.h"

#include "biff/LittleEndian.h"

namespace xls {
namespace {

int VersionNumber(TExcelVersion v) { return static_cast<int>(v); }

// A token length that needs more bytes than Rest holds: cut short.
std::size_t Cut(std::span<const std::uint8_t> rest) { return rest.size() + 1; }

// 0x0A holds a cell position like the others (as Excel writes it: the size
// of the tMemFunc around one leaves room for 4 bytes only); 0x0B holds 13.
std::size_t ExtendedLength(std::uint8_t subCode) {
  if (!KnownExtendedToken(subCode)) return 2;  // passed over with its byte
  return subCode == 0x0B ? 15 : 6;
}

// The rectangles a tMemArea keeps behind the tokens: a count, then each
// rectangle (BIFF8: rows and columns 16-bit; BIFF5: columns 8-bit).
std::size_t MemAreaDataLength(TExcelVersion version, std::span<const std::uint8_t> data) {
  if (data.size() < 2) return 0;
  const std::size_t each = IsBiff8(version) ? 8 : 6;
  // A count of 0 is valid and gives 2, which differs from the 0 for cut data. Two rectangles take
  // 2 + 2 * 8 = 18 bytes in BIFF8 and 14 in BIFF5.
  const std::size_t length = 2 + each * Le16(data.data());
  return length <= data.size() ? length : 0;
}

}  // namespace

std::size_t TokenLength(TExcelVersion version, std::span<const std::uint8_t> rest) {
  if (rest.empty()) return 0;
  // The comparisons with 3, 4 and 5 below need the numeric values of TExcelVersion to keep their
  // order and meaning.
  const int v = VersionNumber(version);
  const bool biff8 = IsBiff8(version);
  const std::uint8_t id = rest[0];
  if (id >= ptg::tAdd && id <= ptg::tMissArg) return 1;
  switch (id) {
    case ptg::tExp:
    case ptg::tTbl:
      return 5;
    case ptg::tStr:
      if (rest.size() < (biff8 ? 3u : 2u)) return Cut(rest);
      if (!biff8) return 2 + static_cast<std::size_t>(rest[1]);
      // BIFF8 has a flag byte after the count, whose lowest bit selects two-byte characters: three
      // characters take 6 bytes, or 9 when wide.
      return 3 + static_cast<std::size_t>(rest[1]) * ((rest[2] & 1) ? 2 : 1);
    case ptg::tExtended:
      if (!biff8) return 0;
      return rest.size() < 2 ? Cut(rest) : ExtendedLength(rest[1]);
    case ptg::tAttr:
      if (v < 3) return 3;
      if (rest.size() < 2) return Cut(rest);
      if (!(rest[1] & ptg::kAttrChoose)) return 4;
      // The jump table holds one offset more than the count says: 4 + 2 * (n + 1) bytes, so 12 for
      // three choices.
      return rest.size() < 4 ? Cut(rest) : 6 + 2 * static_cast<std::size_t>(Le16(rest.data() + 2));
    case ptg::tSheet:
      return 11;
    case ptg::tEndSheet:
      return 5;
    case ptg::tErr:
    case ptg::tBool:
      return 2;
    case ptg::tInt:
      return 3;
    case ptg::tNum:
      return 9;
    default:
      break;
  }
  // Below 0x20 only the byte 0 gets this far. The rest fold onto their reference class, so 0x44 is
  // measured as 0x24.
  if (id < 0x20 || id >= 0x80) return 0;
  switch (TokenBase(id)) {
    case ptg::tArray:
      return 8;
    case ptg::tFunc:
      return v >= 4 ? 3 : 2;
    case ptg::tFuncVar:
      return v >= 4 ? 4 : 3;
    case ptg::tName:
      return biff8 ? 5 : (v == 5 ? 15 : 11);
    case ptg::tRef:
    case ptg::tRefErr:
    case ptg::tRefN:
      return biff8 ? 5 : 4;
    case ptg::tArea:
    case ptg::tAreaErr:
    case ptg::tAreaN:
      return biff8 ? 9 : 7;
    case ptg::tMemArea:
    case ptg::tMemErr:
    case ptg::tMemNoMem:
      return 7;
    case ptg::tMemFunc:
    case ptg::tMemAreaN:
    case ptg::tMemNoMemN:
      return 3;  // the sub-expression's tokens follow as tokens of their own
    case ptg::tFuncCE:
      return id == ptg::tFuncCE ? 0 : 3;  // only its value and array classes exist
    case ptg::tNameX:
      return biff8 ? 7 : 25;
    case ptg::tRef3d:
    case ptg::tRefErr3d:
      return biff8 ? 7 : 18;
    case ptg::tArea3d:
    case ptg::tAreaErr3d:
      return biff8 ? 11 : 21;
    default:
      return 0;
  }
}

// BIFF8 stores both counts less one, so a stored 2 means three columns. BIFF5 stores them as they
// are, with 0 standing for 256 columns.
int ArrayColumns(TExcelVersion version, std::span<const std::uint8_t> data) {
  if (IsBiff8(version)) return data[0] + 1;
  return data[0] == 0 ? 256 : data[0];
}

int ArrayRows(TExcelVersion version, std::span<const std::uint8_t> data) {
  const int stored = Le16(data.data() + 1);
  return IsBiff8(version) ? stored + 1 : stored;
}

std::size_t ArrayElementLength(TExcelVersion version, std::span<const std::uint8_t> data) {
  if (data.empty()) return 0;
  std::size_t length = 0;
  switch (data[0]) {
    case ptg::kArrayEmpty:
    case ptg::kArrayNumber:
    case ptg::kArrayBoolean:
    case ptg::kArrayError:
      // The type byte and 8 bytes of value, a width that empty, Boolean and error elements fill as
      // well.
      length = 9;
      break;
    case ptg::kArrayString:
      if (IsBiff8(version)) {
        if (data.size() < 4) return 0;
        length = 4 + static_cast<std::size_t>(Le16(data.data() + 1)) * ((data[3] & 1) ? 2 : 1);
      } else {
        if (data.size() < 2) return 0;
        length = 2 + static_cast<std::size_t>(data[1]);
      }
      break;
    default:
      return 0;
  }
  return length <= data.size() ? length : 0;
}

std::size_t ArrayDataLength(TExcelVersion version, std::span<const std::uint8_t> data) {
  if (data.size() < kArraySizeBytes) return 0;
  // At most 256 * 65536 elements, so the product cannot overflow; the check below then bounds the
  // loop by the data's size.
  const std::size_t count = static_cast<std::size_t>(ArrayColumns(version, data)) *
                            static_cast<std::size_t>(ArrayRows(version, data));
  std::size_t pos = kArraySizeBytes;
  // Every element takes at least two bytes: a count past that cannot fit.
  if (count > (data.size() - pos) / 2) return 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = ArrayElementLength(version, data.subspan(pos));
    if (length == 0) return 0;
    pos += length;
  }
  return pos;
}

// The token length is clamped to the data, so first() stays in range. extraPos_ reads
// tokens_.size(), which needs tokens_ declared before it in the class.
TTokenWalker::TTokenWalker(TExcelVersion version, std::span<const std::uint8_t> data,
                           std::size_t tokenLength)
    : version_(version),
      data_(data),
      tokens_(data.first(tokenLength < data.size() ? tokenLength : data.size())),
      extraPos_(tokens_.size()) {}

bool TTokenWalker::Next(TFormulaToken& token) {
  if (pos_ >= tokens_.size()) {
    stop_ = TTokenStop::tsEnd;
    return false;
  }
  const auto rest = tokens_.subspan(pos_);
  const std::size_t length = TokenLength(version_, rest);
  // Neither failure moves pos_, so Position() names the offending token and another call to Next
  // stops there again.
  if (length == 0) {
    stop_ = TTokenStop::tsUnknown;
    return false;
  }
  if (length > rest.size()) {
    stop_ = TTokenStop::tsCut;
    return false;
  }
  token.Id = rest[0];
  token.Base = TokenBase(token.Id);
  token.Offset = pos_;
  token.Bytes = rest.first(length);
  // Callers pass the same token object again, so the data of an earlier array constant must not
  // linger in it.
  token.Extra = {};
  if (token.Id >= 0x20 && (token.Base == ptg::tArray || token.Base == ptg::tMemArea)) {
    const auto extra = data_.subspan(extraPos_);
    token.Extra = extra;
    const std::size_t used = token.Base == ptg::tArray ? ArrayDataLength(version_, extra)
                                                       : MemAreaDataLength(version_, extra);
    if (used == 0 || !extraIntact_) {
      // The data of this token (and so of every later one) cannot be placed.
      extraIntact_ = false;
      // Later tokens now get an empty Extra, and ExtraUsed() counts all the bytes behind the
      // tokens as owned.
      extraPos_ = data_.size();
    } else {
      extraPos_ += used;
    }
  }
  pos_ += length;
  return true;
}

std::size_t FormulaExtraLength(TExcelVersion version, std::span<const std::uint8_t> data,
                               std::size_t tokenLength) {
  TTokenWalker walker(version, data, tokenLength);
  TFormulaToken token;
  // The loop runs for its effect on extraPos_ alone. A walk that stops early yields the data of
  // the tokens before the stop.
  while (walker.Next(token)) {
  }
  return walker.ExtraUsed();
}

}  // namespace xls
