#include "formula/SharedFormula2.h"

#include <cstddef>
#include <cstdio>

#include "biff/LittleEndian.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

[[noreturn]] void Unknown(std::uint8_t token) {
  char text[48];
  std::snprintf(text, sizeof text, "Unknown ptg[%.2X] in Shared Formula", token);
  throw Exception(text);
}

// One corner of a relative reference, rewritten in place. Col and row fields
// sit at different places in the two layouts.
void ResolveBiff8(std::uint8_t* rowField, std::uint8_t* colField, int col, int row) {
  const std::uint16_t colWord = Le16(colField);
  std::uint16_t r = Le16(rowField);
  std::uint16_t c = colWord & 0xFF;
  if (colWord & 0x4000) c = static_cast<std::uint16_t>((static_cast<std::int8_t>(c) + col) & 0xFF);
  if (colWord & 0x8000) r = static_cast<std::uint16_t>(static_cast<std::int16_t>(r) + row);
  PutLe16(rowField, r);
  PutLe16(colField, static_cast<std::uint16_t>((colWord & 0xC000) | c));
}

void ResolveBiff5(std::uint8_t* rowField, std::uint8_t* colByte, int col, int row) {
  const std::uint16_t rowWord = Le16(rowField);
  int r = rowWord & 0x3FFF;
  int c = *colByte;
  if (rowWord & 0x4000) c = (static_cast<std::int8_t>(*colByte) + col) & 0xFF;
  if (rowWord & 0x8000) {
    const int offset = (r & 0x2000) ? r - 0x4000 : r;
    r = (offset + row) & 0x3FFF;
  }
  PutLe16(rowField, static_cast<std::uint16_t>((rowWord & 0xC000) | r));
  *colByte = static_cast<std::uint8_t>(c);
}

}  // namespace

void ConvertSharedFormula(bool isBiff8, std::span<std::uint8_t> tokens, int col, int row) {
  std::uint8_t* const data = tokens.data();
  const std::size_t len = tokens.size();
  std::size_t p = 0;
  while (p < len) {
    std::uint8_t* t = data + p;
    const std::uint8_t token = *t;
    const std::size_t left = len - p;
    // Bytes available behind the token byte, for tokens whose length is in them.
    auto byteAt = [&](std::size_t i) -> int { return i < left ? t[i] : -1; };
    std::size_t size = 0;
    const std::uint8_t base = (token >= 0x20 && token < 0x80) ? (token & 0x1F) | 0x20 : token;
    if (token >= 0x03 && token <= 0x16) {
      size = 1;
    } else if (token == 0x1A || token == 0x1B) {
      size = 1;
    } else if (token == 0x1C || token == 0x1D) {
      size = 2;
    } else if (token == 0x1E) {
      size = 3;
    } else if (token == 0x01 || token == 0x02) {
      size = 5;
    } else if (token == 0x1F) {
      size = 9;
    } else if (token == 0x17) {
      const int cch = byteAt(1);
      if (cch < 0) return;
      if (isBiff8) {
        const int option = byteAt(2);
        if (option < 0) return;
        size = 3 + static_cast<std::size_t>(cch) * ((option & 1) ? 2 : 1);
      } else {
        size = 2 + static_cast<std::size_t>(cch);
      }
    } else if (token == 0x19) {
      const int option = byteAt(1);
      if (option < 0) return;
      if (option & 0x04) {
        if (left < 4) return;
        size = 6 + 2 * static_cast<std::size_t>(Le16(t + 2));
      } else {
        size = 4;
      }
    } else if (token < 0x20 || token >= 0x80) {
      Unknown(token);
    } else {
      switch (base) {
        case 0x20:
          size = 8;
          break;  // tArray
        case 0x21:
          size = 3;
          break;  // tFunc
        case 0x22:
          size = 4;
          break;  // tFuncVar
        case 0x23:
          size = isBiff8 ? 5 : 15;
          break;  // tName
        case 0x24:
        case 0x2A:
          size = isBiff8 ? 5 : 4;
          break;  // tRef, tRefErr
        case 0x25:
        case 0x2B:
          size = isBiff8 ? 9 : 7;
          break;  // tArea, tAreaErr
        case 0x39:
          size = isBiff8 ? 7 : 25;
          break;  // tNameX
        case 0x3A:
        case 0x3C:
          size = isBiff8 ? 7 : 18;
          break;  // tRef3d, tRefErr3d
        case 0x3B:
        case 0x3D:
          size = isBiff8 ? 11 : 21;
          break;  // tArea3d, tAreaErr3d
        case 0x26:
        case 0x27:
        case 0x28:
          size = 7;
          break;  // tMemArea, tMemErr, tMemNoMem
        case 0x29:
        case 0x2E:
        case 0x2F:  // tMemFunc, tMemAreaN, tMemNoMemN
          if (left < 3) return;
          size = 3 + static_cast<std::size_t>(Le16(t + 1));
          break;
        case 0x38:  // tFuncCE, not in its base class
          if (token == 0x38) Unknown(token);
          size = 3;
          break;
        case 0x2C:  // tRefN
          size = isBiff8 ? 5 : 4;
          if (left < size) return;
          *t = static_cast<std::uint8_t>(token - 0x08);
          if (isBiff8)
            ResolveBiff8(t + 1, t + 3, col, row);
          else
            ResolveBiff5(t + 1, t + 3, col, row);
          break;
        case 0x2D:  // tAreaN
          size = isBiff8 ? 9 : 7;
          if (left < size) return;
          *t = static_cast<std::uint8_t>(token - 0x08);
          if (isBiff8) {
            ResolveBiff8(t + 1, t + 5, col, row);
            ResolveBiff8(t + 3, t + 7, col, row);
          } else {
            ResolveBiff5(t + 1, t + 5, col, row);
            ResolveBiff5(t + 3, t + 6, col, row);
          }
          break;
        default:
          Unknown(token);
      }
    }
    if (size > left) return;
    p += size;
  }
}

}  // namespace xls
