// Small books of the shapes that once read but could not be written, or were
// written with something lost, made record by record: the fixtures of the
// round-trip tests, and the books the outside-reader check has xlscopy copy.
#pragma once

#include <string>
#include <vector>

#include "tests/support/HandmadeBooks.h"

namespace xls::support {

struct TOddBook {
  std::string Name;  // a file name
  std::vector<Rec> Records;
  TExcelVersion Version = kB8;
  int Logged = 0;  // entries its read gives the read log
};

// A BIFF8 cell record of a number; and of a text of single-byte characters
// at row 7, column 0, which every framing book holds in its first sheet.
inline Rec NumberRec(int row, int col, double value) {
  return {0x0203, Fields().bytes(Cell(row, col, 15)).f64(value)};
}
inline Rec LabelRec() { return {0x0204, Fields().bytes(Cell(7, 0, 15)).u16(2).u8(0).str8("ab")}; }

// Two worksheets, "One" and "Two", whose sub-streams end oddly: a globals
// BOF/EOF pair among the first sheet's cells, a sub-stream of a type no sheet
// holds, a sheet without its EOF, globals without theirs (a text cell needs
// the string table their end brings), a record before the globals' BOF.
inline std::vector<TOddBook> OddlyFramedBooks() {
  const Rec bof5 = {0x0809, Bof(kB8, 0x0005)};
  const Rec bof10 = {0x0809, Bof(kB8, 0x0010)};
  const Rec eof = {0x000A, {}};
  const auto globals = [](std::vector<Rec> before) {
    for (const Rec& r : GlobalsHead(kB8)) before.push_back(r);
    before.push_back({0x0085, BoundSheet(kB8, "One")});
    before.push_back({0x0085, BoundSheet(kB8, "Two")});
    return before;
  };
  const auto book = [&](std::vector<Rec> head, std::initializer_list<Rec> rest) {
    head.insert(head.end(), rest);
    return head;
  };
  return {
      {"globals_bof_in_sheet.xls",
       book(globals({}), {eof, bof10, NumberRec(0, 0, 1), NumberRec(1, 0, 2), NumberRec(2, 0, 3),
                          bof5, eof, NumberRec(3, 0, 4), NumberRec(4, 0, 5), LabelRec(), eof, bof10,
                          NumberRec(0, 0, 9), eof}),
       kB8, 1},
      {"unknown_substream_in_sheet.xls",
       book(globals({}), {eof,
                          bof10,
                          NumberRec(0, 0, 1),
                          {0x0809, Fields().u16(0x0600).u16(0x0077)},
                          {0x1002, Bytes(16, 0)},
                          eof,
                          LabelRec(),
                          eof,
                          bof10,
                          eof}),
       kB8, 1},
      {"sheet_without_eof.xls",
       book(globals({}),
            {eof, bof10, NumberRec(0, 0, 1), LabelRec(), bof10, NumberRec(0, 0, 2), eof}),
       kB8, 0},
      {"globals_without_eof.xls",
       book(globals({}), {bof10, LabelRec(), eof, bof10, NumberRec(0, 0, 2), eof}), kB8, 0},
      {"record_before_bof.xls",
       book(globals({{0x00E1, {0xB0, 0x04}}}), {eof, bof10, LabelRec(), eof, bof10, eof}), kB8, 0},
  };
}

// Error codes no error of the format names: two BOOLERR cells and a
// formula's result (a known code beside them), in the sheet "Data".
inline TOddBook ErrorCodeBook() {
  const auto boolErr = [](int row, int code) {
    return Rec{0x0205, Fields().bytes(Cell(row, 1, 15)).u8(code).u8(1)};
  };
  const Rec formula = {0x0006, Fields()
                                   .bytes(Cell(3, 1, 15))
                                   .bytes({2, 0, 0x33, 0, 0, 0, 0xFF, 0xFF})
                                   .u16(0)
                                   .u32(0)
                                   .u16(3)
                                   .bytes({0x1E, 7, 0})};
  return {"error_codes.xls",
          BookRecords(kB8, {}, {boolErr(0, 0x10), boolErr(1, 0xFF), boolErr(2, 0x07), formula})};
}

// A BIFF5 LABEL of single-byte characters.
inline Bytes Label5(int row, int col, const std::string& text) {
  return Fields().u16(row).u16(col).u16(15).u16(static_cast<int>(text.size())).str8(text);
}

// A BIFF5 book in `codePage` whose two sheet names have the same length and
// differ only in their 8-bit bytes, each sheet with one text of 8-bit bytes.
inline const std::string kCodePageNames[2] = {"\x80\x81", "\x82\x83"};
inline const std::string kCodePageText = "\xC1\xE1\xFF";
inline TOddBook CodePageBook(int codePage) {
  std::vector<Rec> recs = GlobalsHead(kB5);
  recs.insert(recs.end(), {{0x0042, Fields().u16(codePage)},
                           {0x0085, BoundSheet(kB5, kCodePageNames[0])},
                           {0x0085, BoundSheet(kB5, kCodePageNames[1])},
                           {0x000A, {}}});
  for (const std::string& name : kCodePageNames) {
    recs.push_back({0x0809, Bof(kB5, 0x10)});
    recs.push_back({0x0204, Label5(0, 0, name + kCodePageText)});
    recs.push_back({0x000A, {}});
  }
  return {"codepage_" + std::to_string(codePage) + ".xls", recs, kB5};
}

}  // namespace xls::support
