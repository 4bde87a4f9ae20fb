// The default tables of the chart record tree and their walk.
#include <string>
#include <vector>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "drawing/ChartRecords2.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

constexpr std::uint16_t kTextSubtree = 0xF001;

// A complete chart sub-stream: a column chart of one series over A1:A10.
// The FBI rows carry the pseudo font indexes 0xF0 and 0xF1 until written;
// the FONTX rows name them by those.
constexpr TChartDefaultRow kTable0[] = {
    {0x0809, "000620004618CD07C180000006020000"},                                      // BOF
    {0x0014, ""},                                                                      // HEADER
    {0x0015, ""},                                                                      // FOOTER
    {0x0083, "0000"},                                                                  // HCENTER
    {0x0084, "0000"},                                                                  // VCENTER
    {0x00A1, "09006400010001000100000058025802000000000000E03F000000000000E03F0100"},  // SETUP
    {0x0033, "0300"},                                                                  // PRINTSIZE
    {0x1060, "08165712A0000000F00000000000"},                                          // FBI
    {0x1060, "08165712A0000100F10000000000"},                                          // FBI
    {0x0012, "0000"},                                                                  // PROTECT
    {0x1001, "0000"},                                                                  // UNITS
    {0x1002, "0000000000000000E87F21010040BF00"},                                      // CHART
    {0x1033, ""},                                                                      // BEGIN
    {0x00A0, "01000100"},                                                              //   SCL
    {0x1064, "0000010000000100"},                        //   PLOTGROWTH
    {0x1032, "00000200"},                                //   FRAME
    {0x1033, ""},                                        //   BEGIN
    {0x1007, "000000000000000009004D00"},                //     LINEFORMAT
    {0x100A, "FFFFFF0000000000010001004E004D00"},        //     AREAFORMAT
    {0x1034, ""},                                        //   END
    {0x1003, "010001000A000A0001000000"},                //   SERIES
    {0x1033, ""},                                        //   BEGIN
    {0x1051, "0001000000000000"},                        //     AI
    {0x1051, "0102000000000B003B00000000090000000000"},  //     AI
    {0x1051, "0200000000000000"},                        //     AI
    {0x1051, "0301000000000000"},                        //     AI
    {0x1006, "FFFF000000000000"},                        //     DATAFORMAT
    {0x1033, ""},                                        //     BEGIN
    {0x105F, "0000"},                                    //       3DDATAFORMAT
    {0x1034, ""},                                        //     END
    {0x1045, "0000"},                                    //     SERTOCRT
    {0x1034, ""},                                        //   END
    {0x1044, "0A000000"},                                //   SHTPROPS
    {0x1024, "0200"},                                    //   DEFAULTTEXT
    {0x1025, "0202010000000000CBFFFFFFAEFFFFFF0000000000000000B1004D00A0090000"},  //   TEXT
    {0x1033, ""},                                                                  //   BEGIN
    {0x104F, "0200020000000000000000000000000000000000"},                          //     POS
    {0x1026, "F000"},                                                              //     FONTX
    {0x1051, "0001000000000000"},                                                  //     AI
    {0x1034, ""},                                                                  //   END
    {0x1024, "0300"},                                                              //   DEFAULTTEXT
    {0x1025, "0202010000000000CBFFFFFFAEFFFFFF0000000000000000B1004D00A0090000"},  //   TEXT
    {0x1033, ""},                                                                  //   BEGIN
    {0x104F, "0200020000000000000000000000000000000000"},                          //     POS
    {0x1026, "F100"},                                                              //     FONTX
    {0x1051, "0001000000000000"},                                                  //     AI
    {0x1034, ""},                                                                  //   END
    {0x1046, "0100"},                                                              //   AXESUSED
    {0x1041, "00009401000047010000230B0000FD0B0000"},                              //   AXISPARENT
    {0x1033, ""},                                                                  //   BEGIN
    {0x104F, "020002006A000000A30000004D0C0000590E0000"},                          //     POS
    {0x101D, "000000000000000000000000000000000000"},                              //     AXIS
    {0x1033, ""},                                                                  //     BEGIN
    {0x1020, "0100010001000100"},                                              //       CATSERRANGE
    {0x1062, "00000000010000000100000000000000EF00"},                          //       AXCEXT
    {0x101E, "02000301000000000000000000000000000000000000000023004D000000"},  //       TICK
    {0x1034, ""},                                                              //     END
    {0x101D, "010000000000000000000000000000000000"},                          //     AXIS
    {0x1033, ""},                                                              //     BEGIN
    {0x101F, "000000000000000000000000000000000000000000000000000000000000000000000000000000001F0"
             "1"},                                                             //       VALUERANGE
    {0x101E, "02000301000000000000000000000000000000000000000023004D000000"},  //       TICK
    {0x1021, "0100"},                                      //       AXISLINEFORMAT
    {0x1007, "000000000000FFFF09004D00"},                  //       LINEFORMAT
    {0x1034, ""},                                          //     END
    {0x1035, ""},                                          //     PLOTAREA
    {0x1032, "00000300"},                                  //     FRAME
    {0x1033, ""},                                          //     BEGIN
    {0x1007, "808080000000000000001700"},                  //       LINEFORMAT
    {0x100A, "C0C0C000000000000100000016004F00"},          //       AREAFORMAT
    {0x1034, ""},                                          //     END
    {0x1014, "0000000000000000000000000000000000000000"},  //     CHARTFORMAT
    {0x1033, ""},                                          //     BEGIN
    {0x1017, "000096000000"},                              //       BAR
    {0x1022, "00000000000000000F00"},                      //       CHARTFORMATLINK
    {0x1015, "DB0D0000AB06000085010000F400000003011F00"},  //       LEGEND
    {kTextSubtree, ""},                                    //       its text
    {0x1034, ""},                                          //     END
    {0x1034, ""},                                          //   END
    {0x1034, ""},                                          // END
    {0x1065, "0200"},                                      // SIINDEX
    {0x1065, "0100"},                                      // SIINDEX
    {0x1065, "0300"},                                      // SIINDEX
    {0x000A, ""},                                          // EOF
};

// The text of a legend, walked on the record whose last child is the legend.
constexpr TChartDefaultRow kTable1[] = {
    {0x1033, ""},                                                                  // BEGIN
    {0x104F, "05000200DB0D0000AB0600000000000000000000"},                          //   POS
    {0x1025, "0202010000000000AFFFFFFF86FFFFFF0000000000000000B1004D00A0150000"},  //   TEXT
    {0x1033, ""},                                                                  //   BEGIN
    {0x104F, "0200020000000000000000000000000000000000"},                          //     POS
    {0x1051, "0001000000000000"},                                                  //     AI
    {0x1034, ""},                                                                  //   END
    {0x1034, ""},                                                                  // END
};

// The formats of a default data point, appended to a DATAFORMAT.
constexpr TChartDefaultRow kTable3[] = {
    {0x105F, "0000"},                                      // 3DDATAFORMAT
    {0x1007, "000000000000000001004F00"},                  // LINEFORMAT
    {0x100A, "CCFFCC00FFFFFF00010000002A000900"},          // AREAFORMAT
    {0x100B, "0000"},                                      // PIEFORMAT
    {0x1009, "0000000000000000020001004D004D003C000000"},  // MARKERFORMAT
};

// The chart type record of each chart group (tables 4 to 10).
constexpr TChartDefaultRow kChartTypes[] = {
    {0x101A, "0000"},          // AREA
    {0x1017, "000096000100"},  // BAR, horizontal until the chart type says column
    {0x1018, "0000"},          // LINE
    {0x1019, "000000000200"},  // PIE
    {0x103E, "01001200"},      // RADAR
    {0x101B, "640001000000"},  // SCATTER
    {0x103F, "0100"},          // SURFACE
};

// What every chart group holds after its type.
constexpr TChartDefaultRow kGroupRows[] = {
    {0x1022, "00000000000000000F00"},                      // CHARTFORMATLINK
    {0x1015, "DB0D0000AB06000085010000F400000003011F00"},  // LEGEND
    {kTextSubtree, ""},                                    // its text
};

// The default data point of the area, radar, scatter and surface groups.
constexpr TChartDefaultRow kGroupDataPoint[] = {
    {0x1006, "00000000FDFF0000"},                          // DATAFORMAT
    {0x1033, ""},                                          // BEGIN
    {0x105F, "0000"},                                      //   3DDATAFORMAT
    {0x1007, "000000000000FFFF09004D00"},                  //   LINEFORMAT
    {0x100A, "FFFFFF0000000000010001004E004D00"},          //   AREAFORMAT
    {0x100B, "0000"},                                      //   PIEFORMAT
    {0x1009, "0000000000000000000000004D004D003C000000"},  //   MARKERFORMAT
    {0x1034, ""},                                          // END
};

std::vector<TChartDefaultRow> GroupTable(int kind) {
  std::vector<TChartDefaultRow> table{kChartTypes[kind - 4]};
  table.insert(table.end(), std::begin(kGroupRows), std::end(kGroupRows));
  if (kind == 4 || kind >= 8)
    table.insert(table.end(), std::begin(kGroupDataPoint), std::end(kGroupDataPoint));
  return table;
}

}  // namespace

void TChartRecord::AddDefaultRecords(int kind) {
  std::size_t index = 0;
  switch (kind) {
    case 0:
      AddRecordsFromTable(kTable0, index);
      break;
    case 1:
      AddRecordsFromTable(kTable1, index);
      break;
    case 2:
      // The children of the table's SERIES, up to its END.
      index = 22;
      AddRecordsFromTable(kTable0, index);
      break;
    case 3:
      AddRecordsFromTable(kTable3, index);
      break;
    default:
      if (kind >= 4 && kind <= 10) AddRecordsFromTable(GroupTable(kind), index);
      break;
  }
}

bool TChartRecord::AddRecordsFromTable(std::span<const TChartDefaultRow> table,
                                       std::size_t& index) {
  while (index < table.size()) {
    const TChartDefaultRow& row = table[index];
    switch (row.Id) {
      case xls::Id(RecordId::Eof):
        Append(std::make_unique<TChartRecord>(this, row.Id));
        return false;
      case xls::Id(ChartRecordId::End):
        return true;
      case xls::Id(ChartRecordId::Begin): {
        ++index;
        // Without a child yet the rows go on here, and their END ends the walk.
        if (children_.empty()) continue;
        if (!children_.back()->AddRecordsFromTable(table, index)) return false;
        break;  // past the END
      }
      case kTextSubtree: {
        std::size_t text = 0;
        if (!AddRecordsFromTable(kTable1, text)) return false;
        break;
      }
      case xls::Id(ChartRecordId::Fbi):
      case xls::Id(ChartRecordId::FontX): {
        TChartOwner* owner = Owner();
        TXFonts* fonts = owner != nullptr ? owner->Fonts() : nullptr;
        if (fonts == nullptr)
          throw Exception("[int] Default chart records need the workbook's fonts");
        const std::vector<std::uint8_t> data = HexStrToBytes(row.Hex);
        if (row.Id == xls::Id(ChartRecordId::Fbi)) {
          // A font of its own, kept apart from the cell formats' fonts.
          TXFont& font = fonts->Add();
          font.SetUnique(true);
          Append(std::make_unique<TChartRecord>(this, row.Id,
                                                std::span<const std::uint8_t>(data.data(), 10)))
              .font_ = &font;
        } else {
          TXFont* font = FindFontByIndex(Le16(data.data()));
          if (font == nullptr) throw Exception("[int] Default FONTX names no FBI");
          Append(std::make_unique<TChartRecord>(this, row.Id, data)).font_ = font;
        }
        break;
      }
      default:
        Append(std::make_unique<TChartRecord>(this, row.Id, HexStrToBytes(row.Hex)));
        break;
    }
    ++index;
  }
  return true;
}

}  // namespace xls
