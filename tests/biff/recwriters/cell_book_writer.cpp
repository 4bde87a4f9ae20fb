// Writes a never-read BIFF8 workbook whose globals and sheet records all come
// from the engine's record writers and cell writer: fonts, formats, XFs and
// styles, the sheet's BOUNDSHEET, the string table, INDEX, ROW blocks with
// DBCELL, a frozen pane after WINDOW2 and merged cells after the selections.
//
// Usage: cell_book_writer OUT.xls. The book comes from $RECWRITERS_BOOK:
//   run     (default) the board's fifteen-cell run rows, blanks, merged cells
//   random  10,000 random doubles (fixed seed) over 1,000 rows x 10 columns
//   large   65,536 rows x 10 columns, half numbers, half strings (half unique)
// Prints the cells as JSON lines "[row, col, value]" on stdout (null for a
// blank), numbers with 17 significant digits so they read back exactly.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "biff/BookRecords2.h"
#include "biff/CellRecords2.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordWriters2.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"
#include "tests/biff/books/test_books.h"
#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/CellStorage2.h"
#include "workbook/MergedCells2.h"
#include "workbook/NumberFormats2.h"
#include "workbook/Panes2.h"
#include "workbook/Rows2.h"
#include "workbook/WorkbookSettings2.h"
#include "workbook/XLSFonts2.h"

using namespace xls;
using testbooks::FlushedDefaults;
using testbooks::Json;
using testbooks::PatchSheetOffset;

namespace {

// "[row, col, value]", appended piece by piece (GCC 12 at -O3 takes a chain
// of string + for an overlapping copy).
std::string CellJson(int row, int col, const std::string& value) {
  std::string out = "[";
  out += std::to_string(row);
  out += ", ";
  out += std::to_string(col);
  out += ", ";
  out += value;
  out += "]";
  return out;
}

struct Book {
  TXFonts fonts;
  TCellFormats xfs{fonts};
  TSST2 sst{&fonts};
  TCellStorage cells;
  TXLSRows rows{xfs};
  TMergedCells merged;
  TPane pane;
  std::vector<std::string> json;

  void Num(int col, int row, double v) {
    const auto key = CheckedCellKey(col, row);
    if (v == std::floor(v) && std::fabs(v) < 2e9 && !(v == 0 && std::signbit(v))) {
      cells.Insert(key, std::make_unique<TIntegerCell>(key, xfs, 15, static_cast<std::int32_t>(v)));
    } else {
      cells.Insert(key, std::make_unique<TFloatCell>(key, xfs, 15, v));
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%d, %d, %.17g]", row, col, v);
    json.push_back(buf);
  }
  void Str(int col, int row, const std::u16string& text) {
    const auto key = CheckedCellKey(col, row);
    cells.Insert(key, std::make_unique<TStringCell>(key, xfs, 15, sst.AddString(text)));
    json.push_back(CellJson(row, col, Json(text)));
  }
  void Blank(int col, int row) {
    const auto key = CheckedCellKey(col, row);
    cells.Insert(key, std::make_unique<TBlankCell>(key, xfs, 15));
    json.push_back(CellJson(row, col, "null"));
  }
};

std::u16string Two(int v) {
  return {static_cast<char16_t>(u'0' + v / 10 % 10), static_cast<char16_t>(u'0' + v % 10)};
}

void RunBook(Book& b) {
  const std::u16string heads[] = {u"\u7EBF\u522B", u"\u4EA7\u54C1", u"\u5F00\u59CB",
                                  u"\u7ED3\u675F"};
  for (int c = 0; c < 4; ++c) b.Str(c, 0, heads[c]);
  // One row per run: line, product, span, counts and rates.
  for (int r = 1; r <= 40; ++r) {
    b.Str(0, r, std::u16string(1, static_cast<char16_t>(u'A' + r % 16)));
    b.Str(1, r, r % 2 ? u"\u751F\u4EA7\u7BA1\u7406" : u"\u5305\u88C5 caf\u00E9");
    const int h = 8 + r / 6, m = r * 7 % 60;
    b.Str(2, r, Two(h) + u":" + Two(m) + u":00--" + Two(h) + u":" + Two((m + 6) % 60) + u":06");
    b.Num(3, r, r * 120);
    b.Num(4, r, r * 118);
    b.Num(5, r, 2);
    b.Num(6, r, std::round(r * 118 / 120.0 * 10000) / 10000);
    b.Num(7, r, 0.1 * r);
    b.Num(8, r, 1000001 + r);
    b.Num(9, r, std::round(314159.0 * r) / 100000);
    b.Num(10, r, -0.5 * r);
    if (r % 5 == 0) {
      b.Blank(11, r);
      b.Blank(12, r);
    } else {
      b.Num(11, r, 536870913.0 + r);
      b.Num(12, r, 7);
    }
    b.Str(13, r, u"\u73ED\u7EC4" + Two(r % 4));
    b.Num(14, r, 0.7000000000000001 * r);
  }
  b.merged.AddArea(0, 42, 3, 43);
  b.merged.AddArea(5, 45, 6, 45);
  b.pane.PaneType = TPaneType::ptFrozen;
  b.pane.SplitRowY = 1;
  b.pane.TopRow = 1;
}

void RandomBook(Book& b) {
  std::mt19937_64 gen(20261219);
  std::uniform_int_distribution<int> kind(0, 4);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 10000; ++i) {
    double v;
    switch (kind(gen)) {
      case 0: {  // any finite double
        std::uint64_t bits;
        do {
          bits = gen();
          std::memcpy(&v, &bits, 8);
        } while (!std::isfinite(v));
        break;
      }
      case 1:  // arithmetic on two-decimal values, often 1 ulp off an RK form
        v = std::round(unit(gen) * 10000) / 100 * 3;
        break;
      case 2:
        v = std::round(unit(gen) * 1e6) / 100;
        break;
      case 3:
        v = std::round((unit(gen) - 0.5) * 1.2e9);
        break;
      default:
        v = unit(gen);
    }
    b.Num(i % 10, i / 10, v);
  }
  b.Num(0, 1000, -0.0);
}

void LargeBook(Book& b) {
  // Appended unsearched: an insertion into the searched table renumbers the
  // entries after it, which this many strings would make slow.
  b.sst.BeginRead();
  for (int r = 0; r < 65536; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        b.Num(c, r, r * 10 + c + (c == 2 ? 0.25 : 0));
      } else if (c == 1 || c == 5) {
        b.Str(c, r,
              u"run " + std::u16string(1, static_cast<char16_t>(u'A' + c)) + u" " +
                  std::u16string(1, static_cast<char16_t>(u'0' + r % 10)));
      } else {
        std::u16string t = u"\u751F";
        for (int k = r * 10 + c; k > 0; k /= 10) t += static_cast<char16_t>(u'0' + k % 10);
        b.Str(c, r, t);
      }
    }
  }
  b.sst.EndRead();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.xls\n", argv[0]);
    return 2;
  }
  const char* mode = std::getenv("RECWRITERS_BOOK");
  const std::string kind = mode != nullptr ? mode : "run";
  Book b;
  if (kind == "random") {
    RandomBook(b);
  } else if (kind == "large") {
    LargeBook(b);
  } else {
    RunBook(b);
  }
  // A few rows with their own records, so blocks mix ROW and cell records.
  for (int r : {0, 1, 2, 33, 70}) {
    std::uint8_t body[16] = {static_cast<std::uint8_t>(r),
                             0,
                             0,
                             0,
                             15,
                             0,
                             0x2C,
                             0x01,
                             0,
                             0,
                             0,
                             0,
                             0x40,
                             0x01,
                             0x0F,
                             0x00};
    b.rows.AddRowRecord(body);
  }

  const TExcelVersion v = TExcelVersion::xvExcel97;
  TRecordStorageGlobals globals;
  TRecordStorageSheet sheet;
  FlushedDefaults(globals, sheet);
  b.cells.CalcUsedRange();
  sheet.SetDimensions(static_cast<std::uint32_t>(b.cells.FirstRow()),
                      static_cast<std::uint32_t>(b.cells.LastRow() + 1),
                      static_cast<std::uint16_t>(b.cells.FirstCol()),
                      static_cast<std::uint16_t>(b.cells.LastCol() + 1));
  std::uint16_t window2 = sheet.GetWindow2Options() | 0x0200;
  if (b.pane.PaneType != TPaneType::ptNone) window2 |= 0x0108;  // frozen, no split line
  sheet.SetWindow2Options(window2);

  TCellWriteSettings settings;
  settings.Version = v;
  TSheetCellWriter cellWriter(b.cells, &b.rows, settings);

  TXLSStream s;
  s.OpenWrite(argv[1], v);
  std::uint32_t offsetField = 0;
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    const TStorageRecord& r = globals.GetRec(i);
    switch (r.Id) {
      case 0x013D: {
        const std::uint8_t tab[2] = {1, 0};
        s.WriteHeader(0x013D, 2);
        s.Write(tab, 2);
        break;
      }
      case IR_FORMATS:
        WriteFonts(s, v, b.fonts);
        WriteFormats(s, v, b.xfs.NumberFormats());
        WriteXFs(s, v, b.xfs);
        WriteStyles(s, true, std::span<const std::vector<std::uint8_t>>{});
        break;
      case IR_BOUNDSHEETS:
        offsetField = WriteBoundsheet(s, v, u"Sheet1", TBoundSheetKind::bsWorksheet, kSheetVisible);
        break;
      case IR_SST:
        b.sst.Write(s);
        break;
      case IR_NAMES:
      case IR_DRAWINGGROUP:
        break;
      default:
        globals.WriteRec(i, s);
    }
  }
  PatchSheetOffset(s, offsetField);
  const bool pane = b.pane.PaneType != TPaneType::ptNone;
  for (std::size_t i = 0; i < sheet.Count(); ++i) {
    const TStorageRecord& r = sheet.GetRec(i);
    switch (r.Id) {
      case IR_CELLS:
        cellWriter.WriteCells(s);
        break;
      case IR_SHEETRULES:
        WriteMergedCells(s, v, b.merged);
        break;
      case 0x001D:  // the pane writes its own selections
        if (!pane) sheet.WriteRec(i, s);
        break;
      default:
        if ((r.Id & 0xFF00) != 0x8100) sheet.WriteRec(i, s);
    }
    if (r.Id == 0x0809) cellWriter.WriteIndex(s);
    if (r.Id == 0x023E) WritePane(s, b.pane);
  }
  s.Close();
  for (const auto& line : b.json) std::puts(line.c_str());
  return 0;
}
