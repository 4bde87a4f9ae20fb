// Pieces of the sample books that the outside-reader checks open, built
// record by record rather than by the writer: a BIFF8 BOF, FONT and LABELSST
// body, and the main of the tools that write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>

#include "tests/support/Bytes.h"
#include "workbook/XLSFonts2.h"

namespace xls::support {

// BIFF8 BOF of a sub-stream (0x0005 globals, 0x0010 worksheet).
inline Bytes Bof8(std::uint16_t type) {
  Bytes b;
  for (std::uint16_t v :
       {std::uint16_t{0x0600}, type, std::uint16_t{0x0DBB}, std::uint16_t{0x07CC}})
    Put16(b, v);
  Put32(b, 0);
  Put32(b, 6);
  return b;
}

// BIFF8 FONT body; the name's characters as single bytes.
inline Bytes FontBody(const TXFont& f) {
  Bytes b;
  Put16(b, static_cast<std::uint32_t>(f.Size20()));
  Put16(b, (f.Style().Has(TXFontStyle::xfsItalic) ? 0x02 : 0) |
               (f.Style().Has(TXFontStyle::xfsStrikeOut) ? 0x08 : 0));
  Put16(b, static_cast<std::uint16_t>(f.Color()));
  Put16(b, f.Style().Has(TXFontStyle::xfsBold) ? 700 : 400);
  Put16(b, 0);
  b.push_back(0);
  b.push_back(f.Family());
  b.push_back(f.Charset());
  b.push_back(0);
  b.push_back(static_cast<std::uint8_t>(f.Name().size()));
  b.push_back(0);
  for (char16_t c : f.Name()) b.push_back(static_cast<std::uint8_t>(c));
  return b;
}

// LABELSST body: the cell, its XF and the index of its text in the table.
inline Bytes LabelSstBody(std::uint16_t row, std::uint16_t col, std::uint16_t xf,
                          std::uint32_t sstIndex) {
  Bytes b;
  Put16(b, row);
  Put16(b, col);
  Put16(b, xf);
  Put32(b, sstIndex);
  return b;
}

// The main of a sample tool: `write` gets the one argument (usage and exit 2
// without it); an error's message goes to stderr with exit 1.
inline int RunSampleTool(int argc, char** argv, const char* argument,
                         const std::function<void(const char*)>& write) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], argument);
    return 2;
  }
  try {
    write(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace xls::support
