// columns_rows_book OUT: writes a small workbook whose sheet carries COLINFO
// and ROW records from the column and row containers, for the outside reader
// of columns_rows_xlrd.py. Exit 0, or the engine's message on stderr and 1.
#include <cstdint>
#include <string>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleBooks.h"
#include "workbook/Columns2.h"
#include "workbook/Rows2.h"

namespace xls {
namespace {

using support::Bytes;
using support::Put16;
using support::Put32;

// Lets the calls below name a record by RecordId; PutRecord takes the id as a 16-bit number.
void Record(Bytes& out, RecordId id, const Bytes& body) {
  support::PutRecord(out, static_cast<std::uint16_t>(id), body);
}
// Builds the 12-byte COLINFO body as six little-endian words. Both column bounds are zero-based
// and inclusive, width is in 1/256 of a character, and the last word is reserved and stays 0.
Bytes ColInfo(int first, int last, int width, int xf, int options) {
  Bytes b;
  for (int v : {first, last, width, xf, options, 0}) Put16(b, static_cast<std::uint32_t>(v));
  return b;
}
// Builds the 16-byte BIFF8 ROW body as eight words. The pair 0, 1 is the first column and the one
// past the last; height is in twentieths of a point, so 0x0190 is 400, or 20 points.
Bytes RowBodyOf(int row, int height, int options, int xf_word) {
  Bytes b;
  for (int v : {row, 0, 1, height, 0, 0, options, xf_word}) Put16(b, static_cast<std::uint32_t>(v));
  return b;
}

}  // namespace
}  // namespace xls

int main(int argc, char** argv) {
  using namespace xls;
  return support::RunSampleTool(argc, argv, "OUT.xls", [](const char* out) {
    TXFonts fonts;
    TCellFormats formats(fonts);
    TXLSColumns columns(formats);
    TXLSRows rows(formats);

    columns.SetColInfo(ColInfo(2, 4, 3000, 15, 0x0001));
    columns.SetColInfo(ColInfo(6, 6, 5000, 15, 0x1202));  // level 2, collapsed, user set
    columns.SetColInfo(ColInfo(8, 9, 2500, 15, 0));
    columns.GetItem(8)->SetBorderBottomStyle(TCellBorderStyle::cbsThin);  // XF 21

    // The rows go in as 5, 1, 3, so Sort has real work to do before the loop below takes the
    // records by position.
    rows.AddRowRecord(RowBodyOf(5, 0x0190, 0x0140, 0x000F));
    rows.AddRowRecord(RowBodyOf(1, 0x80FF, 0x0120, 0x300F));  // hidden, extra space
    rows.AddRowRecord(RowBodyOf(3, 0x00FF, 0x0100, 0));
    rows.Sort();
    rows.Find(3)->SetFontSize20(240);  // font 5, XF 22

    // Sheet substream.
    Bytes sheet;
    Record(sheet, RecordId::Bof, support::Bof8(0x0010));
    // A 14-byte DIMENSIONS body of zeros describes an empty range, as this sheet has no cell
    // records.
    Bytes dims;
    Put32(dims, 0);
    Put32(dims, 0);
    Put16(dims, 0);
    Put16(dims, 0);
    Put16(dims, 0);
    Record(sheet, RecordId::Dimensions, dims);
    MemoryRawStream colinfo;
    {
      // The stream is closed at the end of this block, before its bytes are copied into the sheet.
      TXLSStream stream;
      stream.OpenOn(colinfo, TExcelVersion::xvExcel97);
      columns.WriteColInfo(stream);
      stream.Close();
    }
    sheet.insert(sheet.end(), colinfo.Bytes().begin(), colinfo.Bytes().end());
    for (int i = 0; i < rows.Count(); ++i) {
      const RowBody body = rows.GetRowRecord(i);
      Record(sheet, RecordId::Row, Bytes(body.begin(), body.end()));
    }
    Record(sheet, RecordId::Eof, {});

    // Globals, with the sheet's position in BOUNDSHEET.
    auto globals = [&](std::uint32_t sheet_pos) {
      Bytes g;
      Record(g, RecordId::Bof, support::Bof8(0x0005));
      Bytes cp;
      Put16(cp, 1200);
      Record(g, RecordId::CodePage, cp);
      for (int i = 0; i < fonts.Count(); ++i) {
        // BIFF leaves font index 4 out of the file: readers number the fifth FONT record 5.
        // Writing item 4 would shift each later font by one and break the XF references.
        if (i != 4) Record(g, RecordId::Font, support::FontBody(fonts.GetItem(i)));
      }
      for (int i = 0; i < formats.Count(); ++i) {
        const auto xf = formats.GetItem(i).WriteXF8();
        Record(g, RecordId::Xf, Bytes(xf.begin(), xf.end()));
      }
      // BOUNDSHEET body: the 32-bit stream position of the sheet's BOF, two option bytes, the name
      // length 6, and 0 for 8-bit characters.
      Bytes bs;
      Put32(bs, sheet_pos);
      bs.push_back(0);
      bs.push_back(0);
      bs.push_back(6);
      bs.push_back(0);
      for (char c : std::string("Sheet1")) bs.push_back(static_cast<std::uint8_t>(c));
      Record(g, RecordId::BoundSheet, bs);
      Record(g, RecordId::Eof, {});
      return g;
    };
    // The first pass is made for its size alone. The position field has a fixed width, so the
    // second pass has the same length, and that length is where the sheet's BOF lands.
    Bytes book = globals(0);
    book = globals(static_cast<std::uint32_t>(book.size()));
    book.insert(book.end(), sheet.begin(), sheet.end());

    TXLSStream file;
    file.OpenWrite(out, TExcelVersion::xvExcel97);
    file.Write(book.data(), static_cast<std::uint32_t>(book.size()));
    file.Close();
  });
}
