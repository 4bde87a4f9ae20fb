// sheet_settings_book OUT: writes a workbook whose sheet carries the records
// of the sheet settings, the pane and the print settings, each record built
// here from the model's fields, for the outside readers of
// sheet_settings_check.py. Exit 0, or the engine's message on stderr and 1.
#include <cstdint>
#include <string>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleBooks.h"
#include "tests/support/SheetSetup.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::Bytes;
using support::Put16;

// Takes the raw id of a stored record; the overload below serves ids named in RecordId.
void Record(Bytes& out, std::uint16_t id, const Bytes& body) { support::PutRecord(out, id, body); }
void Record(Bytes& out, RecordId id, const Bytes& body) {
  Record(out, static_cast<std::uint16_t>(id), body);
}
// A margin record's body is a single 8-byte double, in inches.
Bytes Margin(double inches) {
  TStorageRecord rec;
  rec.SetDouble(0, inches);
  return rec.Data;
}

// The shared setup, with draft quality, a resolution and a top margin given
// in centimetres.
void Configure(TSheet& sheet) {
  using PO = TPrintSetupOption;
  // Runs first, so that the settings made below are the ones that stand.
  support::ConfigureSheet(sheet);
  TPrintSettings& p = sheet.PrintSettings();
  p.SetOptions({PO::psoGridlines, PO::psoRowColHeading, PO::psoHorizCenter, PO::psoNoColor,
                PO::psoDraftQuality});
  p.SetResolution(300);
  // 1.27 cm is half an inch, so TOPMARGIN should read back as about 0.5.
  p.SetMarginTopCm(1.27);
}

// Builds the sheet substream by walking the stored records in their order. Internal markers are
// replaced by records made from the model, ordinary records are copied, and the defaults are
// flushed first so that the walk meets them.
Bytes SheetStream(TSheet& sheet) {
  Bytes out;
  TRecordStorageSheet& records = sheet.Records();
  records.FlushDefaults();
  const TPrintSettings& p = sheet.PrintSettings();
  for (std::size_t i = 0; i < records.Count(); ++i) {
    const TStorageRecord& rec = records.GetRec(i);
    switch (rec.Id) {
      case IR_PAGEBREAKS:
        Record(out, RecordId::HorizontalPageBreaks, p.HorizPagebreaks().RecordData(true));
        Record(out, RecordId::VerticalPageBreaks, p.VertPagebreaks().RecordData(true));
        break;
      case IR_MARGINS: {
        const std::pair<RecordId, double> margins[] = {{RecordId::LeftMargin, p.MarginLeft},
                                                       {RecordId::RightMargin, p.MarginRight},
                                                       {RecordId::TopMargin, p.MarginTop},
                                                       {RecordId::BottomMargin, p.MarginBottom}};
        for (const auto& [id, inches] : margins) {
          // A negative value means that the margin isn't set, and no record is written for it.
          if (inches >= 0) Record(out, id, Margin(inches));
        }
        break;
      }
      case 0x023E: {  // WINDOW2, then the pane in place of the stored selection
        Bytes window2 = rec.Data;
        // Byte 1 holds bits 8 to 15 of the option word, so 0x02 here is flag 0x0200: B6 04 becomes
        // B6 06. The change is made on a copy, and the stored record stays as it was.
        window2[1] |= 0x02;  // selected
        Record(out, rec.Id, window2);
        // Records() is empty when the sheet has no pane; then neither PANE nor SELECTION follows
        // WINDOW2.
        if (const auto pane = sheet.Pane().Records()) {
          Record(out, RecordId::Pane, pane->Pane);
          for (const Bytes& sel : pane->Selections) Record(out, RecordId::Selection, sel);
        }
        break;
      }
      // Stored SELECTION records are dropped, since the pane's own selections have been written
      // after WINDOW2 and both sets together would clash.
      case 0x001D:
        break;
      default:
        // Ids from 0x8000 up are markers inside the storage, not records of the file format, so
        // they are left out.
        if (rec.Id < 0x8000) Record(out, rec.Id, rec.Data);
    }
  }
  return out;
}

// Builds the globals substream in the order of the stored records. The fonts, XFs and style go
// where the IR_FORMATS marker stands, and BOUNDSHEET where IR_BOUNDSHEETS stands, with sheetPos as
// the offset of the sheet's BOF.
Bytes Globals(TXLSWorkbook& book, std::uint32_t sheetPos) {
  Bytes out;
  TRecordStorageGlobals& globals = book.Globals();
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    const TStorageRecord& rec = globals.GetRec(i);
    if (rec.Id == IR_FORMATS) {
      for (int f = 0; f < book.Fonts().Count(); ++f) {
        // Font index 4 does not exist in BIFF files; writing it would shift the numbers of the
        // fonts after it.
        if (f != 4) Record(out, RecordId::Font, support::FontBody(book.Fonts().GetItem(f)));
      }
      for (int x = 0; x < book.XFTable().Count(); ++x) {
        const auto xf = book.XFTable().GetItem(x).WriteXF8();
        Record(out, RecordId::Xf, Bytes(xf.begin(), xf.end()));
      }
      // The word 0x8000 is the built-in flag with XF 0, the next byte is style 0, and 0xFF means
      // no outline level.
      Record(out, RecordId::Style, {0x00, 0x80, 0x00, 0xFF});  // Normal
    } else if (rec.Id == IR_BOUNDSHEETS) {
      Bytes bs;
      // The 32-bit position goes out low word first: 0x00012345 becomes 0x2345, then 0x0001.
      Put16(bs, sheetPos & 0xFFFF);
      Put16(bs, sheetPos >> 16);
      for (std::uint8_t b : {0, 0, 6, 0}) bs.push_back(b);
      for (char c : std::string("Sheet1")) bs.push_back(static_cast<std::uint8_t>(c));
      Record(out, RecordId::BoundSheet, bs);
    } else if (rec.Id < 0x8000) {
      Record(out, rec.Id, rec.Data);
    }
  }
  return out;
}

}  // namespace
}  // namespace xls

int main(int argc, char** argv) {
  using namespace xls;
  return support::RunSampleTool(argc, argv, "OUT.xls", [](const char* path) {
    TXLSWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    Configure(sheet);
    const Bytes sheetBytes = SheetStream(sheet);
    book.Globals().FlushDefaults();
    // A trial pass with position 0 gives the length of the globals. The field's width does not
    // depend on its value, so the second pass is as long and its BOUNDSHEET points right at the
    // appended sheet.
    Bytes bytes = Globals(book, 0);
    bytes = Globals(book, static_cast<std::uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), sheetBytes.begin(), sheetBytes.end());

    TXLSStream file;
    file.OpenWrite(path, TExcelVersion::xvExcel97);
    file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    file.Close();
  });
}
