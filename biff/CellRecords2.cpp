#include "biff/CellRecords2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "biff/ByteReader.h"
#include "biff/RecordData.h"
#include "biff/RecordHandlers2.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordText.h"
#include "biff/SST2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "formula/FormulaTokens2.h"
#include "formula/SharedFormula2.h"
#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/CellStorage2.h"
#include "workbook/Exception.h"
#include "workbook/Rows2.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSResourceStrings2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr std::uint16_t kXF15 = 15;
constexpr std::uint16_t kSharedFormulaBit = 0x0008;  // of the FORMULA option word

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

// The plain cell records are decoded by one set of functions over `Fields`:
// the handlers' ByteReader, which checks every read in record order, or the
// fast path's FieldCursor over a record whose length it has checked. Row,
// column and XF come first in each; the cursor leaves them where they are
// until the cell is added, so that no register holds them while the value is
// decoded. Inlined into the fast path, where a call per cell would cost more
// than the cell.
CellHead ReadHead(ByteReader& body) {
  CellHead h;
  h.Row = body.U16();
  h.Col = body.U16();
  h.XF = body.U16();
  return h;
}

struct CellHeadAt {
  const std::uint8_t* At;
};

[[gnu::always_inline]] inline CellHeadAt ReadHead(FieldCursor& f) { return {f.Take(6)}; }

inline int RowOf(const CellHead& h) { return h.Row; }
inline int ColOf(const CellHead& h) { return h.Col; }
inline std::uint16_t XFOf(const CellHead& h) { return h.XF; }
inline int RowOf(const CellHeadAt& h) { return Le16(h.At); }
inline int ColOf(const CellHeadAt& h) { return Le16(h.At + 2); }
inline std::uint16_t XFOf(const CellHeadAt& h) { return Le16(h.At + 4); }

// The XF of a MULRK entry, the same way.
struct XFAt {
  const std::uint8_t* At;
};

inline std::uint16_t ReadXFField(ByteReader& body) { return body.U16(); }
[[gnu::always_inline]] inline XFAt ReadXFField(FieldCursor& f) { return {f.Take(2)}; }
inline std::uint16_t XFOf(std::uint16_t xf) { return xf; }
inline std::uint16_t XFOf(const XFAt& xf) { return Le16(xf.At); }

template <typename Fields>
[[gnu::always_inline]] inline void AddBlankCell(TSheet& sheet, Fields& f) {
  const auto h = ReadHead(f);
  sheet.AddBlank(ColOf(h), RowOf(h), XFOf(h));
}

template <typename Fields>
[[gnu::always_inline]] inline void AddNumberCell(TSheet& sheet, Fields& f) {
  const auto h = ReadHead(f);
  const double value = f.F64();
  sheet.AddFloat(ColOf(h), RowOf(h), XFOf(h), value);
}

template <typename Fields>
[[gnu::always_inline]] inline void AddRKCell(TSheet& sheet, Fields& f) {
  const auto h = ReadHead(f);
  const std::uint32_t rk = f.U32();
  sheet.AddRK(ColOf(h), RowOf(h), XFOf(h), rk);
}

template <typename Fields>
[[gnu::always_inline]] inline void AddLabelSSTCell(TSheet& sheet, Fields& f) {
  const auto h = ReadHead(f);
  const std::uint32_t index = f.U32();
  sheet.AddSSTString(ColOf(h), RowOf(h), XFOf(h), index);
}

template <typename Fields>
[[gnu::always_inline]] inline void AddBoolErrCell(TSheet& sheet, Fields& f) {
  const auto h = ReadHead(f);
  const std::uint8_t value = f.U8();
  if (f.U8() == 0)
    sheet.AddBoolean(ColOf(h), RowOf(h), XFOf(h), value);
  else
    // A code no error of the format names is kept, and written back as read.
    sheet.AddError(ColOf(h), RowOf(h), XFOf(h), ErrorCodeToCellErrorKept(value));
}

// The n entries of a MULBLANK or MULRK, at columns first, first + 1, ...
template <typename Fields>
[[gnu::always_inline]] inline void AddBlankEntries(TSheet& sheet, Fields& f, int row, int first,
                                                   int n) {
  for (int i = 0; i < n; ++i) sheet.AddBlank(first + i, row, f.U16());
}

template <typename Fields>
[[gnu::always_inline]] inline void AddRKEntries(TSheet& sheet, Fields& f, int row, int first,
                                                int n) {
  for (int i = 0; i < n; ++i) {
    const auto xf = ReadXFField(f);
    const std::uint32_t rk = f.U32();
    sheet.AddRK(first + i, row, XFOf(xf), rk);
  }
}

// LABEL.
// The bytes of an 8-bit text of `count` characters at the start of `rest`.
// Writers in double-byte code pages may count such a text in characters
// rather than bytes; then the record's tail only fits (`TailFits`) behind
// more bytes, up to two a character. Else, and when nothing fits, the count.
template <typename TailFits>
std::size_t Text8Size(std::span<const std::uint8_t> rest, std::size_t count, TailFits tailFits) {
  if (count >= rest.size() || tailFits(rest.subspan(count))) return count;
  for (std::size_t n = count + 1; n <= std::min(rest.size(), 2 * count); ++n)
    if (tailFits(rest.subspan(n))) return n;
  return count;
}

void AddLabelCell(TSheet& sheet, ByteReader& body, TExcelVersion version, int codePage) {
  const CellHead h = ReadHead(body);
  if (version == TExcelVersion::xvExcel97) {
    sheet.AddString(h.Col, h.Row, h.XF, ReadCountedText(body, 2, version, codePage));
    return;
  }
  const std::size_t count = body.U16();
  const std::size_t size = Text8Size(
      body.Rest(), count, [](std::span<const std::uint8_t> tail) { return tail.empty(); });
  sheet.AddString(h.Col, h.Row, h.XF, Text8(body.Bytes(size), version, codePage));
}

// BIFF2 cells take XF 15, whose record the file may not hold: the table is
// filled up to it with default records.
TSheet& Biff2CellSheet(TXLSReader& r) {
  TCellFormats& table = r.Workbook().XFTable();
  while (table.Count() <= kXF15) table.Add();
  return CellSheet(r);
}

// Row and column of a BIFF2 cell record, its 3 attribute bytes passed over.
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

// What the formula cell keeps of the record it came from, beside its tokens.
struct FormulaSource {
  const TFormulaRecordFields* Fields = nullptr;
  std::uint32_t Shared = 0;  // 1-based position of the sheet's shared formula
};

// The cell just added keeps the data behind its tokens, its record's fields
// and its shared formula.
void FinishFormulaCell(TSheet& sheet, const CellHead& h, const FormulaTokens& t,
                       const FormulaSource& source = {}) {
  if (t.Extra == 0 && source.Fields == nullptr && source.Shared == 0) return;
  auto* cell = dynamic_cast<TFormulaCell*>(sheet.GetCell(h.Col, h.Row));
  if (cell == nullptr) return;
  if (t.Extra != 0) cell->SetExtraLength(t.Extra);
  if (source.Fields != nullptr) cell->SetRecordFields(*source.Fields);
  cell->SetSharedFormula(source.Shared);
}

// The formula cell just made keeps its option word; the shared-formula bit
// goes, as the cell now holds its own tokens.
void MarkOptions(TSheet& sheet, const CellHead& h, std::uint16_t options) {
  if (auto* cell = dynamic_cast<TFormulaCell*>(sheet.GetCell(h.Col, h.Row)))
    cell->SetFileOptions(options & ~kSharedFormulaBit);
}

// The data of the CONTINUE records behind a record, appended to `pieces`.
void ReadContinues(TXLSReader& r, std::vector<std::vector<std::uint8_t>>& pieces) {
  while (r.NextRecordId() == Id(RecordId::Continue)) pieces.push_back(r.ReadNextRecord().Data);
}

// Characters that go on in CONTINUE records. Most writers start each piece
// inside them with an option byte of its own; some cut the record's bytes
// wherever its limit falls and repeat nothing. The first form under which
// what follows the text is what `rest` accepts is taken; when neither gives
// that, the usual form's reading stands, with its own errors.
template <typename Rest>
std::u16string ContinuedChars(TContinuedReader& body, std::size_t count, std::uint8_t option,
                              Rest rest) {
  for (const bool joined : {false, true}) {
    TContinuedReader probe = body;
    try {
      std::u16string text = joined ? probe.JoinedChars(count, option) : probe.Chars(count, option);
      if (rest(TContinuedReader(probe))) {
        body.Skip(probe.Position() - body.Position());
        return text;
      }
    } catch (const Exception&) {
      // The other form may read it.
    }
  }
  return body.Chars(count, option);
}

bool NothingLeft(const TContinuedReader& body) { return body.Remaining() == 0; }

// The text of a STRING record (with the CONTINUE records of a long text).
std::u16string ReadStringRecord(TXLSReader& r) {
  TReadRecord first = r.ReadNextRecord();
  std::vector<std::vector<std::uint8_t>> pieces;
  pieces.push_back(std::move(first.Data));
  ReadContinues(r, pieces);
  if (first.Header.Id == Id(RecordId::String2)) {
    ByteReader body(pieces[0]);
    return Text8(body.Bytes(body.U8()), r.Version(), r.FileCodePage());
  }
  const TContinuedRecord rec = TContinuedRecord::FromPieces(first.Header.Id, pieces);
  TContinuedReader body(rec);
  const std::size_t count = body.U16();
  if (r.Version() == TExcelVersion::xvExcel97) {
    if (count == 0 && body.Remaining() == 0) return {};
    const std::uint8_t option = body.U8();
    return ContinuedChars(body, count, option, NothingLeft);
  }
  std::string bytes(count, '\0');
  body.Bytes(bytes.data(), count);
  return Text8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, r.Version(),
               r.FileCodePage());
}

// A formula cell whose result is no number: Result holds the 8 result bytes.
void AddFormulaCell(TXLSReader& r, TSheet& sheet, const CellHead& h, const FormulaTokens& t,
                    const std::uint8_t* result, const FormulaSource& source = {}) {
  switch (result[0]) {
    case 0: {
      const std::uint16_t next = r.NextRecordId();
      if (next == Id(RecordId::ShrFmla5) || next == Id(RecordId::ShrFmla))
        throw Exception("Unxepected SHRFMLA");
      // A string result whose STRING record is missing keeps its cell, with
      // an empty text, rather than losing the formula.
      std::u16string text;
      if (next == Id(RecordId::String) || next == Id(RecordId::String2)) text = ReadStringRecord(r);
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
  FinishFormulaCell(sheet, h, t, source);
}

bool NotANumber(const std::uint8_t* result) {
  return result[0] < 4 && result[6] == 0xFF && result[7] == 0xFF;
}

double ResultNumber(const std::uint8_t* result) {
  ByteReader v({result, 8});
  return v.F64();
}

// The cell a tExp token points at (row, then column), or a key past every
// cell when the token is cut short.
std::uint32_t ExpKey(std::span<const std::uint8_t> tokens) {
  if (tokens.size() < 5) return kMaxCellKey + 1;
  return static_cast<std::uint32_t>(Le16(tokens.data() + 1)) * 256u + (tokens[3] & 0xFF);
}

// The SHRFMLA that follows a FORMULA joins the sheet's shared formulas, as
// the one of the cell that FORMULA's tExp points at.
void ReadSharedFormula(TXLSReader& r, TSheet& sheet, std::uint32_t masterKey) {
  TReadRecord rec = r.ReadNextRecord();
  sheet.SharedFormulas().emplace_back(rec.Header.Id, std::move(rec.Data), masterKey);
}

// The shared tokens made the cell's own: those of the shared formula of the
// cell its tExp points at, else of the first range holding the cell. The
// 1-based position of that shared formula, 0 when none holds the cell.
std::uint32_t ExpandSharedFormula(TXLSReader& r, TSheet& sheet, const CellHead& h,
                                  FormulaTokens& t) {
  const auto& shared = sheet.SharedFormulas();
  const std::uint32_t master = ExpKey(t.Bytes);
  std::size_t found = shared.size();
  for (std::size_t i = 0; i < shared.size(); ++i) {
    if (!shared[i].Holds(h.Col, h.Row)) continue;
    if (shared[i].MasterKey == master) {
      found = i;
      break;
    }
    if (found == shared.size()) found = i;
  }
  if (found == shared.size()) return 0;
  const TSharedFormula& s = shared[found];
  t.Bytes.assign(s.Tokens().begin(), s.Tokens().end());
  ConvertSharedFormula(r.Version() == TExcelVersion::xvExcel97, t.Bytes, h.Col, h.Row);
  t.Bytes.insert(t.Bytes.end(), s.Extra().begin(), s.Extra().end());
  t.Extra = static_cast<std::uint32_t>(s.Extra().size());
  return static_cast<std::uint32_t>(found + 1);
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
    FinishFormulaCell(sheet, h, t);
  }
}

}  // namespace

void ReadBlank(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  AddBlankCell(sheet, body);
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
  AddBlankEntries(sheet, body, row, first, static_cast<int>(n));
}

void ReadNumber(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  AddNumberCell(sheet, body);
}

void ReadRK(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  AddRKCell(sheet, body);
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
  AddRKEntries(sheet, body, row, first, static_cast<int>(n));
}

void ReadLabelSST(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  AddLabelSSTCell(sheet, body);
}

// A text cell (LABEL, RSTRING) whose text goes on in CONTINUE records: its
// head, its text (below BIFF8 also its bytes) and, for RSTRING, the run bytes
// behind it. False (and nothing read past the cell's own record) when no
// CONTINUE follows, or a BIFF8 record's text is not in the BIFF8 form.
struct ContinuedTextCell {
  CellHead Head{};
  std::u16string Text;
  std::vector<std::uint8_t> Bytes8;
  std::vector<std::uint8_t> Runs;
};

bool ReadContinuedTextCell(TXLSReader& r, bool withRuns, ContinuedTextCell& cell) {
  if (r.NextRecordId() != Id(RecordId::Continue)) return false;
  const bool biff8 = r.Version() == TExcelVersion::xvExcel97;
  const auto data = r.Data();
  if (data.size() < 8 || (biff8 && (data.size() < 9 || data[8] > 1))) return false;
  std::vector<std::vector<std::uint8_t>> pieces;
  pieces.emplace_back(data.begin(), data.end());
  ReadContinues(r, pieces);
  const TContinuedRecord rec = TContinuedRecord::FromPieces(r.Header().Id, pieces);
  TContinuedReader body(rec);
  cell.Head.Row = body.U16();
  cell.Head.Col = body.U16();
  cell.Head.XF = body.U16();
  const std::size_t count = body.U16();
  if (biff8) {
    const std::uint8_t option = body.U8();
    // RSTRING's runs: a 16-bit count and 4 bytes a run, or none at all.
    const auto runsLeft = [](TContinuedReader rest) {
      if (rest.Remaining() == 0) return true;
      if (rest.Remaining() < 2) return false;
      const std::size_t runs = rest.U16();
      return rest.Remaining() == 4 * runs;
    };
    cell.Text = withRuns ? ContinuedChars(body, count, option, runsLeft)
                         : ContinuedChars(body, count, option, NothingLeft);
  } else {
    // Older texts are bytes, which go on where the record left off.
    cell.Bytes8.resize(count);
    body.Bytes(cell.Bytes8.data(), count);
    cell.Text = Text8(cell.Bytes8, r.Version(), r.FileCodePage());
  }
  cell.Runs.resize(body.Remaining());
  body.Bytes(cell.Runs.data(), cell.Runs.size());
  return true;
}

void ReadLabel(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ContinuedTextCell continued;
  if (ReadContinuedTextCell(r, false, continued)) {
    const CellHead& h = continued.Head;
    sheet.AddString(h.Col, h.Row, h.XF, continued.Text);
    return;
  }
  ByteReader body = r.Body();
  AddLabelCell(sheet, body, r.Version(), r.FileCodePage());
}

// RSTRING: LABEL's text, then its font runs: BIFF8 a 16-bit count and
// (first character, font) in 16 bits each; BIFF5 the same in 8 bits each,
// the first character counted in bytes of the 8-bit text.
void ReadRString(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ContinuedTextCell continued;
  const bool joined = ReadContinuedTextCell(r, true, continued);
  ByteReader body = joined ? ByteReader(continued.Runs) : r.Body();
  const CellHead h = joined ? continued.Head : ReadHead(body);
  const bool biff8 = r.Version() == TExcelVersion::xvExcel97;
  const std::size_t count = joined ? 0 : body.U16();
  std::u16string text;
  std::span<const std::uint8_t> bytes;
  if (joined) {
    text = std::move(continued.Text);
    bytes = continued.Bytes8;
  } else if (biff8) {
    text = count == 0 && body.AtEnd() ? std::u16string() : ReadBiff8Chars(body, count);
  } else {
    // The runs behind the text (a count byte and 2 bytes a run) end the record.
    const auto runsFit = [](std::span<const std::uint8_t> tail) {
      return tail.empty() || tail.size() == 1 + 2 * std::size_t{tail[0]};
    };
    bytes = body.Bytes(Text8Size(body.Rest(), count, runsFit));
    text = Text8(bytes, r.Version(), r.FileCodePage());
  }
  const std::size_t n = body.AtEnd() ? 0 : (biff8 ? body.U16() : body.U8());
  std::vector<TSSTRun> runs(n);
  TXFonts& fonts = r.Workbook().Fonts();
  for (TSSTRun& run : runs) {
    const std::uint32_t first = biff8 ? body.U16() : body.U8();
    run.FontIndex = biff8 ? body.U16() : body.U8();
    run.FirstChar = biff8 || first > bytes.size()
                        ? first
                        : static_cast<std::uint32_t>(
                              Text8(bytes.first(first), r.Version(), r.FileCodePage()).size());
    if (run.FontIndex >= fonts.Count()) {
      throw Exception("RSTRING of cell " + std::to_string(h.Row) + ":" + std::to_string(h.Col) +
                      ": run font " + std::to_string(run.FontIndex) + " outside the font table");
    }
    run.Font = &fonts.GetItem(run.FontIndex);
  }
  if (runs.empty()) {
    sheet.AddString(h.Col, h.Row, h.XF, text);
  } else {
    sheet.AddRichString(h.Col, h.Row, h.XF, text, runs);
  }
}

void ReadBoolErr(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  AddBoolErrCell(sheet, body);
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
  TFormulaRecordFields fields;
  std::memcpy(fields.Result.data(), body.Bytes(8).data(), 8);
  const std::uint8_t* result = fields.Result.data();
  fields.Options = body.U16();
  fields.Reserved = body.U32();
  FormulaTokens t = TakeTokens(body, body.U16());
  const bool refersElsewhere = !t.Bytes.empty() && t.Bytes[0] == ptg::tExp;
  if (refersElsewhere && t.Bytes.size() >= 5) std::memcpy(fields.Exp.data(), t.Bytes.data() + 1, 4);
  FormulaSource source{&fields, 0};

  if ((fields.Options & kSharedFormulaBit) && refersElsewhere) {
    const std::uint16_t next = r.NextRecordId();
    if (next == Id(RecordId::ShrFmla5) || next == Id(RecordId::ShrFmla))
      ReadSharedFormula(r, sheet, ExpKey(t.Bytes));
    source.Shared = ExpandSharedFormula(r, sheet, h, t);
  } else if (refersElsewhere && r.NextRecordId() == Id(RecordId::Array)) {
    const TReadRecord array = r.ReadNextRecord();
    sheet.AddArrayFormula(h.Col, h.Row, h.XF, t.Bytes, ResultNumber(result), array.Data);
    FinishFormulaCell(sheet, h, t, source);
    MarkOptions(sheet, h, fields.Options);
    // The cell keeps a number result: the text of a string result has no
    // place in it and would stand alone among the cells if kept.
    if (r.NextRecordId() == Id(RecordId::String)) r.ReadNextRecord();
    return;
  }

  if (NotANumber(result)) {
    AddFormulaCell(r, sheet, h, t, result, source);
  } else if (t.Bytes.size() > t.Extra) {
    sheet.AddNumberFormula(h.Col, h.Row, h.XF, t.Bytes, ResultNumber(result));
    FinishFormulaCell(sheet, h, t, source);
  } else {
    return;  // no cell
  }
  MarkOptions(sheet, h, fields.Options);
}

void ReadFormula34(TXLSReader& r) {
  TSheet& sheet = CellSheet(r);
  ByteReader body = r.Body();
  const CellHead h = ReadHead(body);
  std::uint8_t result[8];
  std::memcpy(result, body.Bytes(8).data(), 8);
  body.Skip(2);  // options
  const FormulaTokens t = TakeTokens(body, body.U16());
  // In a book of BIFF5 or later the cell goes back as a FORMULA record, and a
  // numeric one of no tokens reads as no cell: it makes none here either.
  if (!NotANumber(result) && t.Bytes.size() == t.Extra && r.Version() >= TExcelVersion::xvExcel50)
    return;
  sheet.AddNumberFormula(h.Col, h.Row, h.XF, t.Bytes, ResultNumber(result));
  FinishFormulaCell(sheet, h, t);
  if (result[6] == 0xFF && result[7] == 0xFF) AddFormulaCell(r, sheet, h, t, result);
}

namespace {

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
      if (id == Id(RecordId::LabelSst)) {
        if (length < 10) break;
        take();
        FieldCursor f(d);
        AddLabelSSTCell(sheet, f);
        --untilEvent;
        continue;
      }
      if (id == Id(RecordId::Rk)) {
        if (length < 10) break;
        take();
        FieldCursor f(d);
        AddRKCell(sheet, f);
        --untilEvent;
        continue;
      }
      FieldCursor f(d);
      switch (id) {
        case Id(RecordId::Rk2):
          if (length < 10) goto done;
          take();
          AddRKCell(sheet, f);
          break;
        case Id(RecordId::Number):
          if (length < 14) goto done;
          take();
          AddNumberCell(sheet, f);
          break;
        case Id(RecordId::Blank):
          if (length < 6) goto done;
          take();
          AddBlankCell(sheet, f);
          break;
        case Id(RecordId::BoolErr):
          if (length < 8) goto done;
          take();
          AddBoolErrCell(sheet, f);
          break;
        case Id(RecordId::MulRk): {
          const int n = MultipleCount(d, length, 6);
          if (n < 0) goto done;
          take();
          const int row = f.U16();
          const int first = f.U16();
          AddRKEntries(sheet, f, row, first, n);
          break;
        }
        case Id(RecordId::MulBlank): {
          const int n = MultipleCount(d, length, 2);
          if (n < 0) goto done;
          take();
          const int row = f.U16();
          const int first = f.U16();
          AddBlankEntries(sheet, f, row, first, n);
          break;
        }
        case Id(RecordId::Label): {  // RSTRING, rare, takes the general path with its runs
          if (length < 8) goto done;
          // A text that goes on in CONTINUE records takes the general path too.
          if (end - (d + length) < 2 || Le16(d + length) == Id(RecordId::Continue)) goto done;
          take();
          ByteReader body({d, length});
          AddLabelCell(sheet, body, Version(), FileCodePage());
          break;
        }
        case Id(RecordId::Row):
          if (length < kRowSize) goto done;
          take();
          if (!rowsPlaced) {
            sheet.Records().PlaceInternal(IR_CELLS);
            rowsPlaced = true;
          }
          sheet.Rows().AddRowRecord({d, length});
          break;
        case Id(RecordId::DbCell):  // dropped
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

// ---------------------------------------------------------------------------
// Writing

namespace {

using RecordData = TRecordData;

std::string CellMessage(const char* format, int row, int col) {
  char text[160];
  std::snprintf(text, sizeof text, format, row, col);
  return text;
}

// Row, column and XF: the head of every cell record.
void PutCellHead(RecordData& rec, const TCellValue& cell, TExcelVersion version) {
  rec.U16(static_cast<std::uint16_t>(cell.Row()));
  rec.U16(static_cast<std::uint16_t>(cell.Col()));
  rec.U16(MapXFIndex(version, cell.XFIndex));
}

// The font runs of a rich string in BIFF5's RSTRING: a count byte, then
// the first character (counted in bytes of the 8-bit text) and the font
// index in a byte each; a run that a byte cannot hold is left out.
void PutRString8Runs(TRecordData& rec, std::u16string_view text, std::span<const TSSTRun> runs) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> kept;
  for (const TSSTRun& run : runs) {
    const std::size_t at =
        WideToSystem(text.substr(0, std::min<std::size_t>(run.FirstChar, text.size()))).size();
    const int font = run.Font != nullptr ? run.Font->Index() : run.FontIndex;
    if (at > 255 || font > 255 || kept.size() == 255) continue;
    kept.emplace_back(static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(font));
  }
  rec.U8(static_cast<std::uint8_t>(kept.size()));
  for (const auto& [at, font] : kept) {
    rec.U8(at);
    rec.U8(font);
  }
}

// LABEL and STRING below BIFF8 carry at most 255 bytes of text.
std::string EightBitText(std::u16string_view text, const TCellValue& cell) {
  std::string bytes = WideToSystemExact(text);
  if (bytes.size() > 255) {
    throw Exception(
        CellMessage("Text of cell %d:%d is longer than 255 bytes", cell.Row(), cell.Col()));
  }
  return bytes;
}

}  // namespace

TSheetCellWriter::TSheetCellWriter(TCellStorage& cells, const TXLSRows* rows,
                                   TCellWriteSettings settings)
    : cells_(cells),
      rows_(rows),
      settings_(std::move(settings)),
      maxRec_(MaxRecordSize(settings_.Version)) {
  if (rows_ != nullptr) {
    rowOrder_.resize(static_cast<std::size_t>(rows_->Count()));
    for (int i = 0; i < rows_->Count(); ++i) rowOrder_[static_cast<std::size_t>(i)] = i;
    // Rows are kept in order after a read; the check is one pass.
    const auto byRow = [this](int a, int b) { return rows_->RowAt(a) < rows_->RowAt(b); };
    if (!std::is_sorted(rowOrder_.begin(), rowOrder_.end(), byRow)) {
      std::stable_sort(rowOrder_.begin(), rowOrder_.end(), byRow);
    }
  }
}

// Blocks come in ascending order.
void TSheetCellWriter::NoteRow(std::uint16_t row) {
  firstRow_ = blocks_.empty() ? row : std::min<std::uint32_t>(firstRow_, row);
  lastRowPlus1_ = std::max(lastRowPlus1_, std::uint32_t{row} + 1);
  const auto block = static_cast<std::uint16_t>(row / kRowsPerBlock);
  if (blocks_.empty() || blocks_.back() != block) blocks_.push_back(block);
}

void TSheetCellWriter::Plan() {
  if (planned_) return;
  planned_ = true;
  blocks_.clear();
  firstRow_ = lastRowPlus1_ = 0;
  std::size_t r = 0;
  for (int cellRow = cells_.NextRowInUse(0); cellRow >= 0;
       cellRow = cells_.NextRowInUse(cellRow + 1)) {
    const auto row = static_cast<std::uint16_t>(cellRow);
    while (r < rowOrder_.size() && rows_->RowAt(rowOrder_[r]) <= row) {
      NoteRow(rows_->RowAt(rowOrder_[r++]));
    }
    NoteRow(row);
  }
  while (r < rowOrder_.size()) NoteRow(rows_->RowAt(rowOrder_[r++]));
}

void TSheetCellWriter::WriteIndex(TXLSStream& stream) {
  if (settings_.Version < TExcelVersion::xvExcel50) return;  // no DBCELL to point at
  Plan();
  const bool biff8 = settings_.Version == TExcelVersion::xvExcel97;
  const std::size_t size = (biff8 ? 16 : 12) + 4 * blocks_.size();
  if (size > maxRec_) return;  // only below BIFF8 can this happen; INDEX is optional
  RecordData rec;
  rec.U32(0);
  if (biff8) {
    rec.U32(firstRow_);
    rec.U32(lastRowPlus1_);
  } else {
    rec.U16(static_cast<std::uint16_t>(firstRow_));
    rec.U16(static_cast<std::uint16_t>(std::min<std::uint32_t>(lastRowPlus1_, 0xFFFF)));
  }
  rec.U32(0);
  const std::size_t head = rec.Size();
  for (std::size_t i = 0; i < blocks_.size(); ++i) rec.U32(0);
  indexSlots_ = std::int64_t{stream.Position()} + 4 + static_cast<std::int64_t>(head);
  rec.WriteTo(stream, Id(RecordId::Index));
}

// The sheet's shared formula that the cell is written with: its own, while
// the cell the others point at is still there and still shares it. The
// shared formula goes right after that cell, so a cell written before it (a
// file whose cells pointed further on) goes with its own tokens: read back,
// it would find no shared formula yet.
const TSharedFormula* TSheetCellWriter::SharedFormulaOf(const TFormulaCell& cell) const {
  const std::uint32_t position = cell.SharedFormula();
  if (position == 0 || position > sharedIntact_.size() || !sharedIntact_[position - 1] ||
      cell.RecordFields() == nullptr)
    return nullptr;
  const TSharedFormula& shared = (*settings_.SharedFormulas)[position - 1];
  if (shared.MasterKey > cell.Key()) return nullptr;
  return shared.Holds(cell.Col(), cell.Row()) ? &shared : nullptr;
}

void TSheetCellWriter::FindIntactSharedFormulas() {
  sharedIntact_.clear();
  if (settings_.SharedFormulas == nullptr) return;
  const auto& shared = *settings_.SharedFormulas;
  for (std::size_t i = 0; i < shared.size(); ++i) {
    const auto* master = dynamic_cast<const TFormulaCell*>(cells_.Find(shared[i].MasterKey));
    sharedIntact_.push_back(master != nullptr && master->SharedFormula() == i + 1 &&
                            master->RecordFields() != nullptr);
  }
}

void TSheetCellWriter::WriteCells(TXLSStream& stream) {
  FindIntactSharedFormulas();
  rkCount_ = 0;
  rkFirst_ = rkLast_ = -1;
  cellsTaken_ = progress_ = 0;
  dbCells_.clear();
  // Without a plan the blocks are noted as they are written.
  const bool note = !planned_;
  if (note) {
    blocks_.clear();
    firstRow_ = lastRowPlus1_ = 0;
  }
  cells_.ResetIterator();
  hasPending_ = cells_.NextValue(pending_);
  std::size_t rowPos = 0;
  // Driven by what is left rather than by the plan, so nothing is dropped.
  while (hasPending_ || rowPos < rowOrder_.size()) {
    std::uint32_t next = hasPending_ ? static_cast<std::uint32_t>(pending_.Row()) : 0xFFFFFFFF;
    if (rowPos < rowOrder_.size()) {
      next = std::min<std::uint32_t>(next, rows_->RowAt(rowOrder_[rowPos]));
    }
    WriteBlock(stream, next / kRowsPerBlock, rowPos);
  }
  if (note) planned_ = true;
  if (indexSlots_ >= 0) {
    const std::uint32_t end = stream.Position();
    stream.Seek(static_cast<std::int32_t>(indexSlots_), 0);
    const std::size_t n = std::min(dbCells_.size(), blocks_.size());
    for (std::size_t i = 0; i < n; ++i) stream.WriteDWord(dbCells_[i]);
    stream.Seek(static_cast<std::int32_t>(end), 0);
  }
}

void TSheetCellWriter::WriteBlock(TXLSStream& stream, std::size_t block, std::size_t& rowPos) {
  const std::uint32_t end = static_cast<std::uint32_t>(block + 1) * kRowsPerBlock;
  const std::uint32_t firstRowRec = stream.Position();
  const bool note = !planned_;
  int rowRecs = 0;
  while (rowPos < rowOrder_.size() && rows_->RowAt(rowOrder_[rowPos]) < end) {
    if (note) NoteRow(rows_->RowAt(rowOrder_[rowPos]));
    const RowBody body = rows_->GetRowRecord(rowOrder_[rowPos++]);
    stream.WriteRecord(Id(RecordId::Row), body.data(), static_cast<std::uint16_t>(body.size()));
    ++rowRecs;
  }
  const std::uint32_t firstCell = stream.Position();
  std::vector<std::uint32_t>& rowStarts = rowStarts_;
  rowStarts.clear();
  int row = -1;
  while (hasPending_ && static_cast<std::uint32_t>(pending_.Row()) < end) {
    const TCellValue& cell = pending_;
    ++cellsTaken_;
    try {
      if (cell.Row() != row) {
        FlushRK(stream);
        rowStarts.push_back(stream.Position());
        row = cell.Row();
        if (note) NoteRow(static_cast<std::uint16_t>(row));
      }
      WriteCell(stream, cell);
    } catch (const Exception& e) {
      throw Exception("Error on writing record # " + std::to_string(cellsTaken_) + "\r" + e.what());
    }
    if (settings_.Progress && ++progress_ >= 100) {
      progress_ = 0;
      settings_.Progress();
    }
    hasPending_ = cells_.NextValue(pending_);
  }
  FlushRK(stream);
  if (settings_.Version < TExcelVersion::xvExcel50) return;
  // DBCELL: back to the first ROW record (or the first cell without one), then
  // per row with cells the step to its first cell record: the first from
  // where a second ROW record starts, each next from the row before.
  const std::uint32_t pos = stream.Position();
  RecordData rec;
  rec.U32(pos - (rowRecs > 0 ? firstRowRec : firstCell));
  std::uint32_t base = rowRecs > 0 ? firstRowRec + 20 : firstCell;
  for (std::uint32_t start : rowStarts) {
    rec.U16(static_cast<std::uint16_t>(std::min<std::uint32_t>(start - base, 0xFFFF)));
    base = start;
  }
  rec.WriteTo(stream, Id(RecordId::DbCell));
  dbCells_.push_back(pos);
}

void TSheetCellWriter::WriteCell(TXLSStream& stream, const TCellValue& cell) {
  const std::uint8_t type = cell.Type;
  const TExcelVersion version = settings_.Version;
  const bool biff8 = version == TExcelVersion::xvExcel97;
  if (type != kCellTypeInteger && type != kCellTypeFloat) FlushRK(stream);
  RecordData rec;
  switch (type) {
    case kCellTypeBlank: {
      std::array<std::uint16_t, 256> xfs{};
      int n = 0;
      xfs[n++] = MapXFIndex(version, cell.XFIndex);
      const int row = cell.Row(), first = cell.Col();
      int last = first;
      TCellValue& next = blank_;
      while (cells_.NextBlankValue(next)) {
        if (next.Col() != last + 1 || n >= 256) throw Exception("Row error in writing MULBLANK");
        xfs[n++] = MapXFIndex(version, next.XFIndex);
        last = next.Col();
      }
      if (version < TExcelVersion::xvExcel50) {  // no MULBLANK before BIFF5
        for (int i = 0; i < n; ++i) {
          rec.Clear();
          rec.U16(static_cast<std::uint16_t>(row));
          rec.U16(static_cast<std::uint16_t>(first + i));
          rec.U16(xfs[static_cast<std::size_t>(i)]);
          rec.WriteTo(stream, Id(RecordId::Blank));
        }
        return;
      }
      rec.U16(static_cast<std::uint16_t>(row));
      rec.U16(static_cast<std::uint16_t>(first));
      for (int i = 0; i < n; ++i) rec.U16(xfs[static_cast<std::size_t>(i)]);
      if (n == 1) {
        rec.WriteTo(stream, Id(RecordId::Blank));
      } else {
        rec.U16(static_cast<std::uint16_t>(last));
        rec.WriteTo(stream, Id(RecordId::MulBlank));
      }
      return;
    }
    case kCellTypeInteger:
    case kCellTypeFloat: {
      const double value =
          type == kCellTypeInteger ? static_cast<double>(cell.Integer) : cell.Float;
      WriteNumber(stream, cell, value);
      return;
    }
    case kCellTypeString: {
      const TSSTEntry& entry = *cell.Entry;
      PutCellHead(rec, cell, version);
      if (biff8) {
        if (entry.Index() < 0) {
          throw Exception(CellMessage("[int] The string of cell %d:%d is not in the string table",
                                      cell.Row(), cell.Col()));
        }
        rec.U32(static_cast<std::uint32_t>(entry.Index()));
        rec.WriteTo(stream, Id(RecordId::LabelSst));
      } else {
        const std::u16string text = entry.Text();
        const std::string bytes = EightBitText(text, cell);
        rec.U16(static_cast<std::uint16_t>(bytes.size()));
        rec.Bytes(bytes.data(), bytes.size());
        if (entry.Runs().empty()) {
          rec.WriteTo(stream, Id(RecordId::Label));
        } else {
          PutRString8Runs(rec, text, entry.Runs());
          rec.WriteTo(stream, Id(RecordId::RString));
        }
      }
      return;
    }
    case kCellTypeBoolean:
      PutCellHead(rec, cell, version);
      rec.U8(cell.Boolean ? 1 : 0);
      rec.U8(0);
      rec.WriteTo(stream, Id(RecordId::BoolErr));
      return;
    case kCellTypeError: {
      const TCellError error = cell.Error;
      if (error == TCellError::ceNone) {
        throw Exception(CellMessage(sInvalidErrorValue, cell.Row(), cell.Col()));
      }
      PutCellHead(rec, cell, version);
      rec.U8(CellErrorToErrorCode(error));
      rec.U8(1);
      rec.WriteTo(stream, Id(RecordId::BoolErr));
      return;
    }
    case kCellTypeNumberFormula:
    case kCellTypeStringFormula:
    case kCellTypeBooleanFormula:
    case kCellTypeErrorFormula:
    case kCellTypeArrayFormula:
      break;
    default:
      return;
  }

  if (version < TExcelVersion::xvExcel50) {
    WriteFormulaValue(stream, cell);
    return;
  }
  // Formula cells are always objects.
  const TCell& object = *cell.Object;
  const auto& formula = static_cast<const TFormulaCell&>(object);
  const TFormulaRecordFields* fields = formula.RecordFields();
  const TSharedFormula* shared = SharedFormulaOf(formula);
  const std::span<const std::uint8_t> tokens = formula.Tokens();
  if (tokens.size() + 22 > maxRec_) {
    throw Exception(CellMessage("Formula of cell %d:%d is too long", cell.Row(), cell.Col()));
  }
  // A formula made in the engine, not read from a file, must be whole: every
  // token known, and the data its array constants own behind the tokens.
  if (fields == nullptr) {
    TTokenWalker walker(version, tokens, tokens.size() - formula.ExtraLength());
    TFormulaToken token;
    while (walker.Next(token)) {
    }
    if (walker.Stop() != TTokenStop::tsEnd || !walker.ExtraIntact()) {
      throw Exception(CellMessage("Formula of cell %d:%d has tokens cut short or unknown",
                                  cell.Row(), cell.Col()));
    }
  }
  PutCellHead(rec, cell, version);
  const std::u16string* text = nullptr;
  std::array<std::uint8_t, 8> result{};
  const auto other = [&result](std::uint8_t kind, std::uint8_t value) {
    result = {kind, 0, value, 0, 0, 0, 0xFF, 0xFF};
  };
  switch (type) {
    case kCellTypeNumberFormula:
      PutLeF64(result.data(), static_cast<const TNumberFormulaCell&>(object).Result());
      break;
    case kCellTypeArrayFormula:
      PutLeF64(result.data(), static_cast<const TArrayFormulaCell&>(object).Result());
      break;
    case kCellTypeStringFormula:
      text = &static_cast<const TStringFormulaCell&>(object).Result();
      other(text->empty() ? 3 : 0, 0);
      break;
    case kCellTypeBooleanFormula:
      other(1, static_cast<const TBooleanFormulaCell&>(object).Result() ? 1 : 0);
      break;
    default:
      other(2, CellErrorToErrorCode(static_cast<const TErrorFormulaCell&>(object).Result()));
      break;
  }
  // A formula read from a file goes back with its record's fields, as long as
  // they say what the cell holds (a string result whose text went missing
  // is written as an empty one). A copy of one keeps its calculation flags;
  // others follow the sheet.
  const std::uint32_t read = formula.FileOptions();
  std::uint16_t options = read != TFormulaCell::kNoFileOptions ? static_cast<std::uint16_t>(read)
                          : settings_.RecalcFormulas           ? 0x0002
                                                               : 0x0000;
  std::uint32_t reserved = 0;
  if (fields != nullptr) {
    if (fields->Result[0] == result[0] || result[6] != 0xFF || result[7] != 0xFF)
      result = fields->Result;
    options = fields->Options;
    reserved = fields->Reserved;
  }
  if (formula.SharedFormula() != 0)
    options = shared != nullptr ? (options | kSharedFormulaBit) : (options & ~kSharedFormulaBit);
  rec.Bytes(result.data(), result.size());
  rec.U16(options);
  rec.U32(reserved);
  if (shared != nullptr) {
    rec.U16(5);
    rec.U8(ptg::tExp);
    rec.Bytes(fields->Exp.data(), fields->Exp.size());
  } else {
    rec.U16(static_cast<std::uint16_t>(tokens.size() - formula.ExtraLength()));
    rec.Bytes(tokens.data(), tokens.size());
  }
  rec.WriteTo(stream, Id(RecordId::Formula));
  // The shared formula follows the cell the others point at.
  if (shared != nullptr && formula.Key() == shared->MasterKey) {
    stream.WriteHeader(shared->RecordId, static_cast<std::uint16_t>(shared->Body.size()));
    stream.Write(shared->Body.data(), static_cast<std::uint32_t>(shared->Body.size()));
  }

  if (type == kCellTypeArrayFormula) {
    const auto array = static_cast<const TArrayFormulaCell&>(object).ArrayData();
    stream.WriteHeader(Id(RecordId::Array), static_cast<std::uint16_t>(array.size()));
    if (!array.empty()) stream.Write(array.data(), static_cast<std::uint32_t>(array.size()));
  }
  if (text != nullptr) {
    if (biff8) {
      if (text->empty()) return;
      if (text->size() > 0xFFFF) {
        throw Exception(CellMessage("Text of cell %d:%d is longer than 65535 characters",
                                    cell.Row(), cell.Col()));
      }
      // A long result goes on in CONTINUE records, cut between characters.
      TContinueWriter string(Id(RecordId::String), maxRec_);
      string.U16(static_cast<std::uint16_t>(text->size()));
      string.U8(1);
      string.Chars(*text, true);
      string.WriteTo(stream);
    } else {
      const std::string bytes = EightBitText(*text, cell);
      rec.Clear();
      rec.U16(static_cast<std::uint16_t>(bytes.size()));
      rec.Bytes(bytes.data(), bytes.size());
      rec.WriteTo(stream, Id(RecordId::String));
    }
  }
}

void TSheetCellWriter::WriteNumber(TXLSStream& stream, const TCellValue& cell, double value) {
  const TExcelVersion version = settings_.Version;
  const std::uint16_t xf = MapXFIndex(version, cell.XFIndex);
  std::uint32_t rk = 0;
  if (DoubleToRK(value, rk)) {
    if (version < TExcelVersion::xvExcel50) {  // no MULRK before BIFF5
      RecordData rec;
      PutCellHead(rec, cell, version);
      rec.U32(rk);
      rec.WriteTo(stream, Id(RecordId::Rk));
      return;
    }
    if (rkCount_ == 0) rkRow_ = cell.Row();
    if (BufferRK(rk, xf, cell.Col())) return;
  }
  FlushRK(stream);
  RecordData rec;
  PutCellHead(rec, cell, version);
  rec.F64(value);
  rec.WriteTo(stream, Id(RecordId::Number));
}

// BIFF4 tokens differ from the ones the model holds, so a formula goes out as
// its cached value there.
void TSheetCellWriter::WriteFormulaValue(TXLSStream& stream, const TCellValue& cell) {
  const TCell& object = *cell.Object;
  RecordData rec;
  PutCellHead(rec, cell, settings_.Version);
  switch (cell.Type) {
    case kCellTypeNumberFormula:
      WriteNumber(stream, cell, static_cast<const TNumberFormulaCell&>(object).Result());
      return;
    case kCellTypeArrayFormula:
      WriteNumber(stream, cell, static_cast<const TArrayFormulaCell&>(object).Result());
      return;
    case kCellTypeStringFormula: {
      const std::string bytes =
          EightBitText(static_cast<const TStringFormulaCell&>(object).Result(), cell);
      rec.U16(static_cast<std::uint16_t>(bytes.size()));
      rec.Bytes(bytes.data(), bytes.size());
      rec.WriteTo(stream, Id(RecordId::Label));
      return;
    }
    case kCellTypeBooleanFormula:
      rec.U8(static_cast<const TBooleanFormulaCell&>(object).Result() ? 1 : 0);
      rec.U8(0);
      break;
    default:
      rec.U8(CellErrorToErrorCode(static_cast<const TErrorFormulaCell&>(object).Result()));
      rec.U8(1);
      break;
  }
  rec.WriteTo(stream, Id(RecordId::BoolErr));
}

bool TSheetCellWriter::BufferRK(std::uint32_t rk, std::uint16_t xf, int col) {
  if (rkCount_ > 255) throw Exception("RK Cache overflow");
  if (rkFirst_ < 0) rkFirst_ = col;
  if (rkLast_ >= 0 && col != rkLast_ + 1) return false;
  rk_[static_cast<std::size_t>(rkCount_++)] = {xf, rk};
  rkLast_ = col;
  return true;
}

void TSheetCellWriter::FlushRK(TXLSStream& stream) {
  if (rkCount_ == 0) return;
  RecordData rec;
  rec.U16(static_cast<std::uint16_t>(rkRow_));
  rec.U16(static_cast<std::uint16_t>(rkFirst_));
  for (int i = 0; i < rkCount_; ++i) {
    rec.U16(rk_[static_cast<std::size_t>(i)].XF);
    rec.U32(rk_[static_cast<std::size_t>(i)].RK);
  }
  if (rkCount_ == 1) {
    rec.WriteTo(stream, Id(RecordId::Rk));
  } else {
    rec.U16(static_cast<std::uint16_t>(rkLast_));
    rec.WriteTo(stream, Id(RecordId::MulRk));
  }
  rkCount_ = 0;
  rkFirst_ = rkLast_ = -1;
}

}  // namespace xls
