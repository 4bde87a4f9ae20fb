// The formula token format: token bytes, the length of every token in the
// BIFF8 and the BIFF5 layouts, and one bounded walker over a token array and
// the data the array constants keep behind it.
//
// A formula is a token array (reverse Polish order) of a length the record
// gives; tArray and tMemArea own further data that follows the token array in
// the same record, in the order of the tokens. Every user of formula bytes
// (decoder, shared-formula conversion, writer, checks) walks them through
// TTokenWalker, which never reads past the span it is given and never raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "workbook/BIFFRecs2.h"

namespace xls {

// Token bytes as the format stores them; they never change. Operand tokens
// are named by their reference-class byte (0x20..0x3F); the value class adds
// 0x20, the array class 0x40.
namespace ptg {
inline constexpr std::uint8_t tExp = 0x01;
inline constexpr std::uint8_t tTbl = 0x02;
inline constexpr std::uint8_t tAdd = 0x03;
inline constexpr std::uint8_t tSub = 0x04;
inline constexpr std::uint8_t tMul = 0x05;
inline constexpr std::uint8_t tDiv = 0x06;
inline constexpr std::uint8_t tPower = 0x07;
inline constexpr std::uint8_t tConcat = 0x08;
inline constexpr std::uint8_t tLT = 0x09;
inline constexpr std::uint8_t tLE = 0x0A;
inline constexpr std::uint8_t tEQ = 0x0B;
inline constexpr std::uint8_t tGE = 0x0C;
inline constexpr std::uint8_t tGT = 0x0D;
inline constexpr std::uint8_t tNE = 0x0E;
inline constexpr std::uint8_t tIsect = 0x0F;
inline constexpr std::uint8_t tList = 0x10;
inline constexpr std::uint8_t tRange = 0x11;
inline constexpr std::uint8_t tUplus = 0x12;
inline constexpr std::uint8_t tUminus = 0x13;
inline constexpr std::uint8_t tPercent = 0x14;
inline constexpr std::uint8_t tParen = 0x15;
inline constexpr std::uint8_t tMissArg = 0x16;
inline constexpr std::uint8_t tStr = 0x17;
inline constexpr std::uint8_t tExtended = 0x18;
inline constexpr std::uint8_t tAttr = 0x19;
inline constexpr std::uint8_t tSheet = 0x1A;
inline constexpr std::uint8_t tEndSheet = 0x1B;
inline constexpr std::uint8_t tErr = 0x1C;
inline constexpr std::uint8_t tBool = 0x1D;
inline constexpr std::uint8_t tInt = 0x1E;
inline constexpr std::uint8_t tNum = 0x1F;
inline constexpr std::uint8_t tArray = 0x20;
inline constexpr std::uint8_t tFunc = 0x21;
inline constexpr std::uint8_t tFuncVar = 0x22;
inline constexpr std::uint8_t tName = 0x23;
inline constexpr std::uint8_t tRef = 0x24;
inline constexpr std::uint8_t tArea = 0x25;
inline constexpr std::uint8_t tMemArea = 0x26;
inline constexpr std::uint8_t tMemErr = 0x27;
inline constexpr std::uint8_t tMemNoMem = 0x28;
inline constexpr std::uint8_t tMemFunc = 0x29;
inline constexpr std::uint8_t tRefErr = 0x2A;
inline constexpr std::uint8_t tAreaErr = 0x2B;
inline constexpr std::uint8_t tRefN = 0x2C;
inline constexpr std::uint8_t tAreaN = 0x2D;
inline constexpr std::uint8_t tMemAreaN = 0x2E;
inline constexpr std::uint8_t tMemNoMemN = 0x2F;
inline constexpr std::uint8_t tFuncCE = 0x38;
inline constexpr std::uint8_t tNameX = 0x39;
inline constexpr std::uint8_t tRef3d = 0x3A;
inline constexpr std::uint8_t tArea3d = 0x3B;
inline constexpr std::uint8_t tRefErr3d = 0x3C;
inline constexpr std::uint8_t tAreaErr3d = 0x3D;

inline constexpr std::uint8_t kValueClass = 0x20;
inline constexpr std::uint8_t kArrayClass = 0x40;

// tAttr options.
inline constexpr std::uint8_t kAttrVolatile = 0x01;
inline constexpr std::uint8_t kAttrIf = 0x02;
inline constexpr std::uint8_t kAttrChoose = 0x04;
inline constexpr std::uint8_t kAttrSkip = 0x08;
inline constexpr std::uint8_t kAttrSum = 0x10;
inline constexpr std::uint8_t kAttrSpace = 0x40;

// Space kinds of a tAttr space token.
inline constexpr std::uint8_t kSpaceBefore = 0x00;
inline constexpr std::uint8_t kSpaceBeforeOpenParen = 0x02;
inline constexpr std::uint8_t kSpaceBeforeCloseParen = 0x04;

// Element types of the array-constant data.
inline constexpr std::uint8_t kArrayEmpty = 0x00;
inline constexpr std::uint8_t kArrayNumber = 0x01;
inline constexpr std::uint8_t kArrayString = 0x02;
inline constexpr std::uint8_t kArrayBoolean = 0x04;
inline constexpr std::uint8_t kArrayError = 0x10;
}  // namespace ptg

// The most token bytes one BIFF8 FORMULA record holds: the largest record
// less the 22 bytes before its tokens.
inline constexpr std::size_t kMaxFormulaTokens = 8224 - 22;

// An operand token in its reference class (0x20..0x3F); bytes below 0x20 and
// from 0x80 on have no class and come back unchanged.
constexpr std::uint8_t TokenBase(std::uint8_t id) {
  return id >= 0x20 && id < 0x80 ? static_cast<std::uint8_t>((id & 0x1F) | 0x20) : id;
}

// Sub-codes of the extended token 0x18 that the format has (their lengths
// are known); others are passed over with their byte.
constexpr bool KnownExtendedToken(std::uint8_t subCode) {
  switch (subCode) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x06:
    case 0x07:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x1D:
      return true;
    default:
      return false;
  }
}

// BIFF8 (xvExcel97) layouts; everything older reads the BIFF5 reference
// layouts, with the shorter function and attribute tokens of BIFF2 to BIFF4.
constexpr bool IsBiff8(TExcelVersion v) { return v >= TExcelVersion::xvExcel97; }

// The length of the token at the start of Rest, token byte included, as far
// as it can be told from the bytes there: 0 for a byte that is no token of
// that version. The length may exceed Rest.size() (a token cut short).
std::size_t TokenLength(TExcelVersion version, std::span<const std::uint8_t> rest);

// The length of one array constant's data at the start of Data (its column
// and row counts, then every element), or 0 when the data is cut short or
// holds an element of a type the format does not have.
std::size_t ArrayDataLength(TExcelVersion version, std::span<const std::uint8_t> data);
// The length of the array element at the start of Data (type byte included),
// or 0 when it is cut short or of an unknown type.
std::size_t ArrayElementLength(TExcelVersion version, std::span<const std::uint8_t> data);
// Column and row counts of an array constant's data (at least 3 bytes).
int ArrayColumns(TExcelVersion version, std::span<const std::uint8_t> data);
int ArrayRows(TExcelVersion version, std::span<const std::uint8_t> data);
inline constexpr std::size_t kArraySizeBytes = 3;

struct TFormulaToken {
  std::uint8_t Id = 0;    // the token byte as stored
  std::uint8_t Base = 0;  // TokenBase(Id)
  std::size_t Offset = 0;
  // The token byte and its payload, wholly inside the token array.
  std::span<const std::uint8_t> Bytes;
  // For tArray and tMemArea: the data behind the token array from where this
  // token's data starts to the end of the buffer (the token's own data may be
  // shorter, or cut); empty for every other token.
  std::span<const std::uint8_t> Extra;
};

// Why a walk ended.
enum class TTokenStop : std::uint8_t {
  tsEnd,      // every token of the array was walked
  tsUnknown,  // a byte that is no token of the version (Position() points at it)
  tsCut,      // a token reaching past the token array (Position() points at it)
};

// Walks the TokenLength bytes at the start of Data token by token; the bytes
// of Data after them are the data behind the tokens. A token length beyond
// Data counts as Data's size.
class TTokenWalker {
 public:
  TTokenWalker(TExcelVersion version, std::span<const std::uint8_t> data, std::size_t tokenLength);

  // The next token; false when the walk has ended (Stop() tells why).
  bool Next(TFormulaToken& token);
  TTokenStop Stop() const { return stop_; }
  // Offset of the next token, or of the one that ended the walk.
  std::size_t Position() const { return pos_; }
  // How many bytes behind the token array the tokens walked so far own.
  std::size_t ExtraUsed() const { return extraPos_ - tokens_.size(); }
  // False once an array constant's data could not be walked: the data of
  // later tokens can then not be placed.
  bool ExtraIntact() const { return extraIntact_; }

 private:
  TExcelVersion version_;
  std::span<const std::uint8_t> data_;
  std::span<const std::uint8_t> tokens_;
  std::size_t pos_ = 0;
  std::size_t extraPos_;
  bool extraIntact_ = true;
  TTokenStop stop_ = TTokenStop::tsEnd;
};

// How many of the bytes after the token array belong to its tokens (the data
// of its array constants and tMemArea tokens), found by walking them; at most
// Data.size() - TokenLength.
std::size_t FormulaExtraLength(TExcelVersion version, std::span<const std::uint8_t> data,
                               std::size_t tokenLength);

}  // namespace xls
