// Cell and formula records into the current worksheet.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "biff/ByteReader.h"
#include "biff/RecordHandlers2.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "formula/SharedFormula2.h"
#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/Exception.h"
#include "workbook/Rows2.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr std::uint16_t kXF15 = 15;
constexpr std::uint16_t kShrFmla = 0x00BC;
constexpr std::uint16_t kShrFmla4 = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kString2 = 0x0007;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint8_t kTokenExp = 0x01;

// The sheet of a cell record; the first cell or ROW record of a sheet places
// the cells there.
TSheet& CellSheet(TXLSReader& r) {
  TSheet& sheet = r.NeedCellSheet();
  r.SetKeep(false);
  return sheet;
}

struct CellHead {
  int Row;
  int Col;
  std::uint16_t XF;
};

CellHead ReadHead(ByteReader& body) {
  CellHead h;
  h.Row = body.U16();
  h.Col = body.U16();
  h.XF = body.U16();
  return h;
}

// Row and column of a BIFF2 cell record, its 3 attribute bytes passed over.
// BIFF2 cells take XF 15, whose record the file may not hold: the table is
// filled up to it with default records.
TSheet& Biff2CellSheet(TXLSReader& r) {
  TCellFormats& table = r.Workbook().XFTable();
  while (table.Count() <= kXF15) table.Add();
  return CellSheet(r);
}

CellHead ReadHead2(ByteReader& body) {
  CellHead h;
  h.Row = body.U16();
  h.Col = body.U16() & 0xFF;
  h.XF = kXF15;
  body.Skip(3);
  return h;
}

[[noreturn]] void ColumnPastSheet(const char* record, int row, int col) {
  throw Exception(std::string(record) + " of row " + std::to_string(row) + " reaches column " +
                  std::to_string(col) + ", past the last column 255");
}

// Formula tokens and the bytes behind them (array constants), which the cell
// keeps after its tokens.
struct FormulaTokens {
  std::vector<std::uint8_t> Bytes;
  std::uint32_t Extra = 0;
};

FormulaTokens TakeTokens(ByteReader& body, std::size_t cce) {
  FormulaTokens t;
  const auto tokens = body.Bytes(cce);
  const auto extra = body.Bytes(body.Remaining());
  t.Bytes.reserve(tokens.size() + extra.size());
  t.Bytes.assign(tokens.begin(), tokens.end());
  t.Bytes.insert(t.Bytes.end(), extra.begin(), extra.end());
  t.Extra = static_cast<std::uint32_t>(extra.size());
  return t;
}

void MarkExtra(TSheet& sheet, const CellHead& h, std::uint32_t extra) {
  if (extra == 0) return;
  if (auto* cell = dynamic_cast<TFormulaCell*>(sheet.GetCell(h.Col, h.Row)))
    cell->SetExtraLength(extra);
}

// The text of a STRING record (with the CONTINUE records of a long text).
std::u16string ReadStringRecord(TXLSReader& r) {
  TReadRecord first = r.ReadNextRecord();
  std::vector<std::vector<std::uint8_t>> pieces;
  pieces.push_back(std::move(first.Data));
  while (r.NextRecordId() == kContinue) pieces.push_back(r.ReadNextRecord().Data);
  if (first.Header.Id == kString2) {
    ByteReader body(pieces[0]);
    return Text8(body.Bytes(body.U8()), r.Version(), r.FileCodePage());
  }
  const TContinuedRecord rec = TContinuedRecord::FromPieces(first.Header.Id, pieces);
  TContinuedReader body(rec);
  const std::size_t count = body.U16();
  if (r.Version() == TExcelVersion::xvExcel97) {
    if (count == 0 && body.Remaining() == 0) return {};
    return body.Chars(count, body.U8());
  }
  std::string bytes(count, '\0');
  body.Bytes(bytes.data(), count);
  return Text8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, r.Version(),
               r.FileCodePage());
}

// A formula cell whose result is no number: Result holds the 8 result bytes.
void AddFormulaCell(TXLSReader& r, TSheet& sheet, const CellHead& h, const FormulaTokens& t,
                    const std::uint8_t* result) {
  switch (result[0]) {
    case 0: {
      const std::uint16_t next = r.NextRecordId();
      if (next == kShrFmla || next == kShrFmla4) throw Exception("Unxepected SHRFMLA");
      // A string result whose STRING record is missing keeps its cell, with
      // an empty text, rather than losing the formula.
      std::u16string text;
      if (next == kString || next == kString2) text = ReadStringRecord(r);
      sheet.AddStringFormula(h.Col, h.Row, h.XF, t.Bytes, text);
      break;
    }
    case 1:
      sheet.AddBooleanFormula(h.Col, h.Row, h.XF, t.Bytes, result[2]);
      break;
    case 2:
      sheet.AddErrorFormula(h.Col, h.Row, h.XF, t.Bytes, result[2]);
      break;
    case 3:
      sheet.AddStringFormula(h.Col, h.Row, h.XF, t.Bytes, u"");
      break;
    default:
      return;
  }
  MarkExtra(sheet, h, t.Extra);
}

bool NotANumber(const std::uint8_t* result) {
  return result[0] < 4 && result[6] == 0xFF && result[7] == 0xFF;
}

double ResultNumber(const std::uint8_t* result) {
  ByteReader v({result, 8});
  return v.F64();
}

void ReadSharedFormula(TXLSReader& r) {
  const TReadRecord rec = r.ReadNextRecord();
  ByteReader body(rec.Data);
  TSharedFormula shared;
  shared.FirstRow = body.U16();
  shared.LastRow = body.U16();
  shared.FirstCol = body.U8();
  shared.LastCol = body.U8();
  body.Skip(2);
  const std::size_t cce = body.U16();
  const auto tokens = body.Bytes(cce);
  const auto extra = body.Bytes(body.Remaining());
  shared.Tokens.assign(tokens.begin(), tokens.end());
  shared.Extra.assign(extra.begin(), extra.end());
  r.SharedFormulas().push_back(std::move(shared));
}

// The shared tokens of the first range holding the cell, made the cell's own;
// false when no range holds it.
bool ExpandSharedFormula(TXLSReader& r, const CellHead& h, FormulaTokens& t) {
  for (const TSharedFormula& s : r.SharedFormulas()) {
    if (h.Row < s.FirstRow || h.Row > s.LastRow || h.Col < s.FirstCol || h.Col > s.LastCol)
      continue;
    t.Bytes = s.Tokens;
    ConvertSharedFormula(r.Version() == TExcelVersion::xvExcel97, t.Bytes, h.Col, h.Row);
    t.Bytes.insert(t.Bytes.end(), s.Extra.begin(), s.Extra.end());
    t.Extra = static_cast<std::uint32_t>(s.Extra.size());
    return true;
  }
  return false;
}

void ReadFormula2(TXLSReader& r) {
  TSheet& sheet = Biff2CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead2(body);
  std::uint8_t result[8];
  std::memcpy(result, body.Bytes(8).data(), 8);
  body.Skip(1);  // options
  const FormulaTokens t = TakeTokens(body, body.U8());
  if (result[6] == 0xFF && result[7] == 0xFF) {
    AddFormulaCell(r, sheet, h, t, result);
  } else {
    sheet.AddNumberFormula(h.Col, h.Row, h.XF, t.Bytes, ResultNumber(result));
    MarkExtra(sheet, h, t.Extra);
  }
}

}  // namespace

void ReadBlank(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  sheet.AddBlank(h.Col, h.Row, h.XF);
}

void ReadMulBlank(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const int row = body.U16();
  const int first = body.U16();
  if (body.Remaining() < 2) return;
  const std::size_t n = (body.Remaining() - 2) / 2;
  if (n > 0 && first + static_cast<int>(n) - 1 > TSheet::kMaxCol)
    ColumnPastSheet("MULBLANK", row, first + static_cast<int>(n) - 1);
  for (std::size_t i = 0; i < n; ++i) sheet.AddBlank(first + static_cast<int>(i), row, body.U16());
}

void ReadNumber(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  sheet.AddFloat(h.Col, h.Row, h.XF, body.F64());
}

void ReadRK(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  sheet.AddFloat(h.Col, h.Row, h.XF, DecodeRK(body.U32()));
}

void ReadMulRK(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const int row = body.U16();
  const int first = body.U16();
  if (body.Remaining() < 2) return;
  const std::size_t n = (body.Remaining() - 2) / 6;
  if (n > 0 && first + static_cast<int>(n) - 1 > TSheet::kMaxCol)
    ColumnPastSheet("MULRK", row, first + static_cast<int>(n) - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t xf = body.U16();
    sheet.AddFloat(first + static_cast<int>(i), row, xf, DecodeRK(body.U32()));
  }
}

void ReadLabelSST(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  sheet.AddSSTString(h.Col, h.Row, h.XF, body.U32());
}

void ReadLabel(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  sheet.AddString(h.Col, h.Row, h.XF, ReadCountedText(body, 2, r.Version(), r.FileCodePage()));
}

void ReadRString(TXLSReader& r) {
  // The formatting runs behind the characters are dropped.
  ReadLabel(r);
}

void ReadBoolErr(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  const std::uint8_t value = body.U8();
  if (body.U8() == 0)
    sheet.AddBoolean(h.Col, h.Row, h.XF, value);
  else
    sheet.AddError(h.Col, h.Row, h.XF, ErrorCodeToCellError(value));
}

// The BIFF2 cell ids mean other things in later files (chart records):
// there they are kept as read.
bool Biff2Cell(const TXLSReader& r) { return r.Version() < TExcelVersion::xvExcel30; }

void ReadBlank2(TXLSReader& r) {
  if (!Biff2Cell(r)) return;
  TSheet& sheet = Biff2CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead2(body);
  sheet.AddBlank(h.Col, h.Row, h.XF);
}

void ReadInteger2(TXLSReader& r) {
  if (!Biff2Cell(r)) return;
  TSheet& sheet = Biff2CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead2(body);
  sheet.AddFloat(h.Col, h.Row, h.XF, body.U16());
}

void ReadNumber2(TXLSReader& r) {
  if (!Biff2Cell(r)) return;
  TSheet& sheet = Biff2CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead2(body);
  sheet.AddFloat(h.Col, h.Row, h.XF, body.F64());
}

void ReadLabel2(TXLSReader& r) {
  if (!Biff2Cell(r)) return;
  TSheet& sheet = Biff2CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead2(body);
  const std::size_t count = body.U8();
  sheet.AddString(h.Col, h.Row, h.XF, Text8(body.Bytes(count), r.Version(), r.FileCodePage()));
}

void ReadBoolErr2(TXLSReader& r) {
  if (!Biff2Cell(r)) return;
  TSheet& sheet = Biff2CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead2(body);
  const std::uint8_t value = body.U8();
  if (body.U8() == 0)
    sheet.AddBoolean(h.Col, h.Row, h.XF, value);
  else
    sheet.AddError(h.Col, h.Row, h.XF, ErrorCodeToCellError(value));
}

void ReadFormula(TXLSReader& r) {
  if (r.Version() < TExcelVersion::xvExcel30) return ReadFormula2(r);
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  std::uint8_t result[8];
  std::memcpy(result, body.Bytes(8).data(), 8);
  const std::uint16_t options = body.U16();
  body.Skip(4);
  FormulaTokens t = TakeTokens(body, body.U16());
  const bool refersElsewhere = !t.Bytes.empty() && t.Bytes[0] == kTokenExp;

  if ((options & 0x0008) && refersElsewhere) {
    const std::uint16_t next = r.NextRecordId();
    if (next == kShrFmla || next == kShrFmla4) ReadSharedFormula(r);
    ExpandSharedFormula(r, h, t);
  } else if (refersElsewhere && r.NextRecordId() == kArray) {
    const TReadRecord array = r.ReadNextRecord();
    sheet.AddArrayFormula(h.Col, h.Row, h.XF, t.Bytes, ResultNumber(result), array.Data);
    MarkExtra(sheet, h, t.Extra);
    // The cell keeps a number result: the text of a string result has no
    // place in it and would stand alone among the cells if kept.
    if (r.NextRecordId() == kString) r.ReadNextRecord();
    return;
  }

  if (NotANumber(result)) {
    AddFormulaCell(r, sheet, h, t, result);
  } else if (t.Bytes.size() > t.Extra) {
    sheet.AddNumberFormula(h.Col, h.Row, h.XF, t.Bytes, ResultNumber(result));
    MarkExtra(sheet, h, t.Extra);
  }
}

void ReadFormula34(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  std::uint8_t result[8];
  std::memcpy(result, body.Bytes(8).data(), 8);
  body.Skip(2);  // options
  const FormulaTokens t = TakeTokens(body, body.U16());
  sheet.AddNumberFormula(h.Col, h.Row, h.XF, t.Bytes, ResultNumber(result));
  MarkExtra(sheet, h, t.Extra);
  if (result[6] == 0xFF && result[7] == 0xFF) AddFormulaCell(r, sheet, h, t, result);
}

namespace {

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

double LeF64(const std::uint8_t* p) {
  return std::bit_cast<double>(Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32));
}

constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRK = 0x027E;
constexpr std::uint16_t kRK2 = 0x007E;
constexpr std::uint16_t kMulRK = 0x00BD;
constexpr std::uint16_t kLabelSST = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kRow = 0x0208;
constexpr std::uint16_t kDBCell = 0x00D7;
constexpr std::size_t kRowSize = 16;

// Entries of a MULRK or MULBLANK of `length` data bytes whose handler adds
// them all, or -1 when it would add none or raise: those take the general
// path.
int MultipleCount(const std::uint8_t* d, std::size_t length, std::size_t entry) {
  if (length < 6) return -1;
  const int n = static_cast<int>((length - 6) / entry);
  return n > 0 && Le16(d + 2) + n - 1 <= TSheet::kMaxCol ? n : -1;
}

}  // namespace

void TXLSReader::ReadCellRun() {
  const std::span<const std::uint8_t> window = stream_.RecordWindow();
  const std::uint8_t* p = window.data();
  const std::uint8_t* const end = p + window.size();
  const std::size_t maxData = stream_.MaxRecordData();
  TSheet& sheet = *sheet_;
  // The reader's and the stream's state are brought up to date only where
  // they can be seen: at a progress event, an error and the end of the run.
  // The record being read is number `eventAt - untilEvent`; its count for
  // progress reaches 100 when untilEvent is 0.
  const std::uint8_t* settled = p;
  const std::uint8_t* last = p;
  std::int32_t eventAt = recordNumber_ + 99 - progressCount_;
  std::int32_t untilEvent = 99 - progressCount_;
  // Passes the records from `from` to `to`, the last of them at `at`.
  const auto settle = [this](const std::uint8_t* from, const std::uint8_t* to,
                             const std::uint8_t* at) {
    if (to == from) return;
    const std::uint16_t id = Le16(at);
    const std::uint16_t length = Le16(at + 2);
    stream_.TakeFromWindow(static_cast<std::size_t>(to - from), id, length);
    header_.Id = id;
    header_.Length = length;
    lastKept_ = false;
  };
  // Before `safe` any record fits in the window whole, whatever its length
  // says: only records near the end need their length checked against it.
  constexpr std::size_t kLongest = 4 + 0xFFFF;
  const std::uint8_t* const safe = window.size() > kLongest ? end - kLongest : p;
  // The ROW records' placeholder is placed by the first of them; once placed
  // it stays, so the rest of the run need not ask.
  bool rowsPlaced = false;
  try {
    // Each kind is taken only in the form its handler adds without a
    // question; anything else ends the run where it stands.
    for (;;) {
      if (p >= safe) [[unlikely]] {
        const auto left = static_cast<std::size_t>(end - p);
        if (left < 4 || Le16(p + 2) > left - 4) break;
      }
      const std::uint16_t id = Le16(p);
      const std::size_t length = Le16(p + 2);
      if (length > maxData) break;
      const std::uint8_t* const d = p + 4;
      // The record counts as read, as the general loop counts it.
      const auto take = [&]() __attribute__((always_inline)) {
        last = p;
        p = d + length;
        if (untilEvent == 0) [[unlikely]] {
          settle(settled, p, last);
          settled = p;
          ReportProgress();
          untilEvent = 100;
          eventAt += 100;
        }
      };
      // The two kinds most cells are, asked for first.
      if (id == kLabelSST) {
        if (length < 10) break;
        take();
        sheet.AddSSTString(Le16(d + 2), Le16(d), Le16(d + 4), Le32(d + 6));
        --untilEvent;
        continue;
      }
      if (id == kRK) {
        if (length < 10) break;
        take();
        sheet.AddFloat(Le16(d + 2), Le16(d), Le16(d + 4), DecodeRK(Le32(d + 6)));
        --untilEvent;
        continue;
      }
      switch (id) {
        case kRK2:
          if (length < 10) goto done;
          take();
          sheet.AddFloat(Le16(d + 2), Le16(d), Le16(d + 4), DecodeRK(Le32(d + 6)));
          break;
        case kNumber:
          if (length < 14) goto done;
          take();
          sheet.AddFloat(Le16(d + 2), Le16(d), Le16(d + 4), LeF64(d + 6));
          break;
        case kBlank:
          if (length < 6) goto done;
          take();
          sheet.AddBlank(Le16(d + 2), Le16(d), Le16(d + 4));
          break;
        case kBoolErr:
          if (length < 8) goto done;
          take();
          if (d[7] == 0)
            sheet.AddBoolean(Le16(d + 2), Le16(d), Le16(d + 4), d[6]);
          else
            sheet.AddError(Le16(d + 2), Le16(d), Le16(d + 4), ErrorCodeToCellError(d[6]));
          break;
        case kMulRK: {
          const int n = MultipleCount(d, length, 6);
          if (n < 0) goto done;
          take();
          const int row = Le16(d);
          const int first = Le16(d + 2);
          for (int i = 0; i < n; ++i) {
            const std::uint8_t* e = d + 4 + 6 * i;
            sheet.AddFloat(first + i, row, Le16(e), DecodeRK(Le32(e + 2)));
          }
          break;
        }
        case kMulBlank: {
          const int n = MultipleCount(d, length, 2);
          if (n < 0) goto done;
          take();
          const int row = Le16(d);
          const int first = Le16(d + 2);
          for (int i = 0; i < n; ++i) sheet.AddBlank(first + i, row, Le16(d + 4 + 2 * i));
          break;
        }
        case kLabel:
        case kRString: {
          if (length < 8) goto done;
          take();
          ByteReader body({d, length});
          const CellHead h = ReadHead(body);
          sheet.AddString(h.Col, h.Row, h.XF, ReadCountedText(body, 2, Version(), FileCodePage()));
          break;
        }
        case kRow:
          if (length < kRowSize) goto done;
          take();
          if (!rowsPlaced) {
            sheet.Records().PlaceInternal(IR_CELLS);
            rowsPlaced = true;
          }
          sheet.Rows().AddRowRecord({d, length});
          break;
        case kDBCell:  // dropped
          take();
          break;
        default:
          goto done;
      }
      --untilEvent;
    }
  done:;
  } catch (const Exception& e) {
    // Counted, not finished: as the general loop leaves it.
    settle(settled, p, last);
    recordNumber_ = eventAt - untilEvent;
    progressCount_ = 100 - untilEvent;
    RaiseAtRecord(e);
  }
  settle(settled, p, last);
  recordNumber_ = eventAt - untilEvent;
  progressCount_ = 99 - untilEvent;
}

}  // namespace xls
