/*
 * Keeps the contents of worksheets and the list that owns them: cell values go in by column and
 * row, come back as text, and take their starting format from the column or row they lie in.
 * Strings pass through one string table that TSheets owns and its sheets share; cells point at its
 * entries, so sheets must be cleared or freed before the table. Format changes on a column or row
 * come back through handlers set in the TSheet constructor and are pushed onto the cells in the
 * used range. A sheet claims a name in the owner's names_ map before storing it, and gives it back
 * when destroyed.
 */
#include "workbook/SheetData2.h"

#include <array>
#include <charconv>
#include <string>

#include "formula/FormulaTokens2.h"
#include "workbook/CellFormats2.h"
#include "workbook/CodePage.h"
#include "workbook/EngineMessages.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

// Widens each char to one UTF-16 unit with no decoding, so it is right for 7-bit text only; the
// callers here pass digits and number text.
std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// %.15g without the locale: the board's process may run under a locale with a
// decimal comma.
std::u16string FloatText(double v) {
  // At 15 significant digits the longest finite result is about 22 characters (sign, point, 15
  // digits, an exponent such as e-308), so to_chars cannot run out of room and its error code is
  // not looked at.
  char buf[64];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 gives 0.3. An exponent of 15 or more switches
  // to scientific form, so 1e14 is written out in full but 1e15 becomes 1e+15.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The enum value serves as the index into ErrorTexts. A value past the table, as an error code
// kept from a file may be, gives the placeholder text instead of reading beyond the end.
std::u16string CellErrorText(TCellError e) {
  auto i = static_cast<std::size_t>(e);
  return i < ErrorTexts.size() ? std::u16string(ErrorTexts[i]) : std::u16string(u"#???");
}

}  // namespace

// --- TBasicSheet -------------------------------------------------------------

TBasicSheet::TBasicSheet(TSheets& owner, std::int32_t creationNumber)
    : owner_(&owner), creationNumber_(creationNumber) {}

// The owner must still be alive here. While DeleteSheets runs, the call returns at once because
// the whole map has already been emptied.
TBasicSheet::~TBasicSheet() { owner_->ReleaseName(*this, name_); }

// A name held by another sheet brings up a message and leaves the old name in place; nothing is
// thrown. Code that must not show a message uses TrySetName.
void TBasicSheet::SetName(std::u16string_view name) {
  if (!TrySetName(name)) ShowEngineMessage(SheetNameExistsMessage(name));
}

bool TBasicSheet::TrySetName(std::u16string_view name) {
  // The sheet's own name does not count: a sheet may be renamed to a case
  // variant of its name, and a reader naming a sheet after the file never
  // collides with the sheet's own automatic name.
  if (!owner_->TakeName(*this, name_, name)) return false;
  // Reached only once the map entry belongs to this sheet. For a change of case, Data to DATA, the
  // map keeps its entry and this assignment is the whole rename.
  name_ = std::u16string(name);
  return true;
}

// Creation number 0 tries Sheet1 first, then Sheet2 and so on. The loop ends because the names in
// use are finite, and the 64-bit counter keeps the + 1 from overflowing a 32-bit creation number.
void TBasicSheet::SetAutomaticName() {
  // An automatic name a sheet already holds (a file may name its first sheet
  // "Sheet3") is skipped, so that no sheet is ever left nameless.
  for (std::int64_t n = static_cast<std::int64_t>(creationNumber_) + 1;; ++n) {
    std::u16string name = u"Sheet" + Ascii(std::to_string(n));
    if (TrySetName(name)) return;
  }
}

// --- TSheet ------------------------------------------------------------------

TSheet::TSheet(TSheets& owner, std::int32_t creationNumber, std::u16string_view name)
    : TBasicSheet(owner, creationNumber),
      xfTable_(&owner.Workbook().XFTable()),
      sst_(&owner.SST()),
      cells_(*xfTable_),
      columns_(*xfTable_),
      rows_(*xfTable_),
      mergedCells_(this),
      drawing_(&owner.Workbook().MSOPictures(), &owner.Workbook().Fonts(),
               &owner.Workbook().InternalNames()),
      charts_(drawing_, &owner.Workbook().FormulaHandler(), [this] { return GetName(); }),
      applyFormat_(*xfTable_, cells_) {
  records_.SetDefaults();
  printSettings_.Clear();
  printSettings_.SetPaperSize(static_cast<TPaperSize>(owner.Workbook().DefaultPaperSize()));
  // The handlers capture this, so a TSheet must stay at its address. TSheets holds each one by
  // unique_ptr, so growing the list does not move it.
  columns_.SetOnChange(
      [this](TCellFormat& format, std::int32_t col) { ColumnFormatChanged(format, col); });
  // TXLSRows hands its handler to row objects as they are made, so one made before this call would
  // change format without telling the sheet. That is why it is set in the constructor, before a
  // row can be added.
  rows_.SetOnChange(
      [this](TCellFormat& format, std::int32_t row) { RowFormatChanged(format, row); });
  applyFormat_.SetGetColRowXF([this](int col, int row) { return GetColRowXF(col, row); });
  drawing_.OnShapeRead = [this](TEscherDrawing& drawing, TShape& shape) {
    AssignDrawingObject(drawing, shape);
  };
  // Only BIFF8 sheets are written with their drawing records.
  drawing_.TakesNewShapes = [this] { return Workbook().Version() == TExcelVersion::xvExcel97; };
  // An empty or already taken name falls back to an automatic one without the message SetName
  // would show, so a sheet comes out of construction with a name of its own.
  if (name.empty() || !TrySetName(name)) SetAutomaticName();
}

TSheet::~TSheet() {
  // Cells hold uses of XF records: free them while the table is certainly alive.
  cells_.Clear();
}

TXLSWorkbook& TSheet::Workbook() const { return Owner().Workbook(); }

// Gives -1 while the sheet's constructor is still running, since TSheets::Add puts the sheet in
// the list only after it is built.
int TSheet::Index() const { return Owner().IndexOf(*this); }

void TSheet::Store(std::unique_ptr<TCell> cell) {
  // The key is read in its own statement because argument order is unspecified: inside the Insert
  // call, the cell could be moved from before Key() ran.
  const std::uint32_t key = cell->Key();
  cells_.Insert(key, std::move(cell));
}

// The cell gets the format GetColRowXF finds for its column or row; the format of a cell already
// at that position is not consulted. SetAsFloat, SetAsString and SetAsFormula do the same.
void TSheet::SetAsInteger(int col, int row, std::int32_t value) {
  cells_.SetInteger(NewKey(col, row), GetColRowXF(col, row), value);
}

void TSheet::SetAsFloat(int col, int row, double value) {
  cells_.SetFloat(NewKey(col, row), GetColRowXF(col, row), value);
}

void TSheet::SetAsString(int col, int row, std::u16string_view value) {
  // Key and format are worked out before AddString, so a failure in either leaves no string added
  // that no cell refers to.
  const std::uint32_t key = NewKey(col, row);
  const std::uint16_t xf = GetColRowXF(col, row);
  cells_.SetString(key, xf, Owner().SST().AddString(value));
}

void TSheet::SetAsFormula(int col, int row, std::u16string_view text) {
  const std::uint32_t key = NewKey(col, row);
  // Room for the tokens of the largest FORMULA record.
  std::array<std::uint8_t, kMaxFormulaTokens> tokens;
  // The buffer is not initialised; only its first length bytes are used below. The sheet's index
  // goes along as context for the encoder, and a length of 0 means the text could not be encoded.
  const std::size_t length = Workbook().FormulaHandler().EncodeFormula(text, tokens, Index());
  if (length == 0)
    throw Exception("Error in formula " + Utf16ToUtf8(text) + "\rInvalid symbol ");
  auto cell = CreateFormulaCell(kCellTypeNumberFormula, std::span(tokens).first(length), key,
                                GetColRowXF(col, row));
  // Nothing is calculated here: whatever the formula would yield, it is stored as a number formula
  // with result 0, and GetAsString gives 0 for it unless ShowFormulas is on.
  static_cast<TNumberFormulaCell&>(*cell).SetResult(0);
  Store(std::move(cell));
}

TCell* TSheet::GetCell(int col, int row) {
  // The limits are tested before the key is made, so a position outside the grid gives nullptr
  // rather than a key that belongs to some other cell.
  if (col < 0 || col > kMaxCol || row < 0 || row > kMaxRow) return nullptr;
  return cells_.Find(static_cast<std::uint32_t>(MakeCellKey(col, row)));
}

void TSheet::GetAsString(int col, int row, std::u16string& text) {
  // Cleared first, so that each early return below, for a bad position, a missing cell or a blank
  // one, leaves an empty text and not the caller's previous one.
  text.clear();
  if (col < 0 || col > kMaxCol || row < 0 || row > kMaxRow) return;
  // Plain values are read where they lie, with no cell object made for them.
  TCellValue value;
  if (!cells_.FindValue(static_cast<std::uint32_t>(MakeCellKey(col, row)), value)) return;
  TXLSWorkbook& book = Workbook();
  switch (value.Type) {
    case kCellTypeBlank:
      return;
    case kCellTypeInteger:
      text = Ascii(std::to_string(value.Integer));
      return;
    case kCellTypeFloat:
      text = FloatText(value.Float);
      return;
    case kCellTypeString:
      text = value.Entry->Text();
      return;
    case kCellTypeBoolean:
      text = value.Boolean ? book.StrTRUE : book.StrFALSE;
      return;
    case kCellTypeError:
      text = CellErrorText(value.Error);
      return;
    // Types not handled above are carried by a cell object, which the code below reads through
    // value.Object.
    default:
      break;
  }
  TCell* cell = value.Object;
  if (cell == nullptr) return;
  // Tested before the results, so that with ShowFormulas on, each kind of formula cell shows its
  // formula text whatever its result type.
  if (auto* f = dynamic_cast<TFormulaCell*>(cell); f != nullptr && book.ShowFormulas) {
    text = book.FormulaHandler().DecodeCellFormula(*f, Index());
    return;
  }
  // The static_casts rest on the type code matching the object's class, the pairing that
  // CreateFormulaCell sets up. A new formula type needs a case in both places.
  switch (value.Type) {
    case kCellTypeNumberFormula:
      text = FloatText(static_cast<TNumberFormulaCell*>(cell)->Result());
      break;
    case kCellTypeArrayFormula:
      text = FloatText(static_cast<TArrayFormulaCell*>(cell)->Result());
      break;
    case kCellTypeStringFormula:
      text = static_cast<TStringFormulaCell*>(cell)->Result();
      break;
    case kCellTypeBooleanFormula:
      text = static_cast<TBooleanFormulaCell*>(cell)->Result() ? book.StrTRUE : book.StrFALSE;
      break;
    case kCellTypeErrorFormula:
      text = CellErrorText(static_cast<TErrorFormulaCell*>(cell)->Result());
      break;
    default:
      break;
  }
}

std::u16string TSheet::GetAsString(int col, int row) {
  std::u16string text;
  GetAsString(col, row, text);
  return text;
}

// Unlike SetAsString, this takes the format from the caller and does not look at the column or
// row.
void TSheet::AddString(int col, int row, std::uint16_t xf, std::u16string_view text) {
  std::uint32_t key = NewKey(col, row);
  cells_.SetString(key, xf, Owner().SST().AddString(text));
}

void TSheet::AddRichString(int col, int row, std::uint16_t xf, std::u16string_view text,
                           std::span<const TSSTRun> runs) {
  std::uint32_t key = NewKey(col, row);
  TSST2& sst = Owner().SST();
  const int n = static_cast<int>(runs.size());
  TSSTEntry* entry = nullptr;
  // Text that fits in single bytes is added as an 8-bit string, other text as UTF-16; both calls
  // ask for n formatting runs.
  if (TSST2::IsWideString(text)) {
    entry = &sst.AddStringW(text, n);
  } else {
    std::string bytes(text.size(), '\0');
    // Keeps the low byte of each unit, which loses nothing as long as IsWideString reports text
    // with a unit above 0xFF as wide.
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(text[i]);
    entry = &sst.AddString8(bytes, n);
  }
  const std::span<TSSTRun> into = entry->Runs();
  // Bounded by both spans, so neither is overrun if the entry holds a different number of runs
  // than was passed.
  for (std::size_t i = 0; i < into.size() && i < runs.size(); ++i) {
    into[i] = runs[i];
    // The entry now refers to the font as well, so each copied run with a font counts as one more
    // use of it.
    if (into[i].Font != nullptr) into[i].Font->AddUse();
  }
  cells_.SetString(key, xf, *entry);
}

// Callers static_cast the result to the class that belongs to cellType, so each case must return
// exactly that class. Array formulas end in the exception: they also need their array data, and
// AddArrayFormula builds them itself.
std::unique_ptr<TCell> TSheet::CreateFormulaCell(std::uint8_t cellType,
                                                 std::span<const std::uint8_t> tokens,
                                                 std::uint32_t key, std::uint16_t xf) {
  switch (cellType) {
    case kCellTypeNumberFormula:
      return std::make_unique<TNumberFormulaCell>(key, *xfTable_, xf, tokens);
    case kCellTypeStringFormula:
      return std::make_unique<TStringFormulaCell>(key, *xfTable_, xf, tokens);
    case kCellTypeBooleanFormula:
      return std::make_unique<TBooleanFormulaCell>(key, *xfTable_, xf, tokens);
    case kCellTypeErrorFormula:
      return std::make_unique<TErrorFormulaCell>(key, *xfTable_, xf, tokens);
    default:
      throw Exception("Invalid Formula cell type");
  }
}

void TSheet::AddNumberFormula(int col, int row, std::uint16_t xf,
                              std::span<const std::uint8_t> tokens, double value) {
  auto cell = CreateFormulaCell(kCellTypeNumberFormula, tokens, NewKey(col, row), xf);
  static_cast<TNumberFormulaCell&>(*cell).SetResult(value);
  Store(std::move(cell));
}

void TSheet::AddStringFormula(int col, int row, std::uint16_t xf,
                              std::span<const std::uint8_t> tokens, std::u16string_view text) {
  auto cell = CreateFormulaCell(kCellTypeStringFormula, tokens, NewKey(col, row), xf);
  static_cast<TStringFormulaCell&>(*cell).SetResult(std::u16string(text));
  Store(std::move(cell));
}

void TSheet::AddBooleanFormula(int col, int row, std::uint16_t xf,
                               std::span<const std::uint8_t> tokens, std::uint8_t value) {
  auto cell = CreateFormulaCell(kCellTypeBooleanFormula, tokens, NewKey(col, row), xf);
  // Any nonzero byte counts as true, so 2 is stored the same as 1.
  static_cast<TBooleanFormulaCell&>(*cell).SetResult(value != 0);
  Store(std::move(cell));
}

void TSheet::AddErrorFormula(int col, int row, std::uint16_t xf,
                             std::span<const std::uint8_t> tokens, std::uint8_t value) {
  auto cell = CreateFormulaCell(kCellTypeErrorFormula, tokens, NewKey(col, row), xf);
  // A code no error of the format names is kept, and written back as read.
  static_cast<TErrorFormulaCell&>(*cell).SetResult(ErrorCodeToCellErrorKept(value));
  Store(std::move(cell));
}

void TSheet::AddArrayFormula(int col, int row, std::uint16_t xf,
                             std::span<const std::uint8_t> tokens, double value,
                             std::span<const std::uint8_t> arrayData) {
  auto cell =
      std::make_unique<TArrayFormulaCell>(NewKey(col, row), *xfTable_, xf, tokens, arrayData);
  cell->SetResult(value);
  Store(std::move(cell));
}

// --- Used range ----------------------------------------------------------------

void TSheet::CalcDimensions() {
  // Must come first: FirstRow, LastRow, FirstCol and LastCol below give the range this call works
  // out.
  cells_.CalcUsedRange();
  // The used range is all 0 both for an empty sheet and for one whose only
  // cell is A1; only the empty sheet is stored as 0/0/0/0.
  bool empty = cells_.FirstRow() == 0 && cells_.LastRow() == 0 && cells_.FirstCol() == 0 &&
               cells_.LastCol() == 0 && cells_.Find(0) == nullptr;
  if (empty) {
    records_.SetDimensions(0, 0, 0, 0);
    return;
  }
  // The record holds the end one past the last used row and column. Cells in B2:D10 have rows 1 to
  // 9 and columns 1 to 3, and are stored as 1, 10, 1, 4.
  records_.SetDimensions(static_cast<std::uint32_t>(cells_.FirstRow()),
                         static_cast<std::uint32_t>(cells_.LastRow()) + 1,
                         static_cast<std::uint16_t>(cells_.FirstCol()),
                         static_cast<std::uint16_t>(cells_.LastCol() + 1));
}

namespace {

// DIMENSIONS: 14 bytes (32-bit rows at 0 and 4, 16-bit columns at 8 and 10)
// or the 10-byte BIFF5 form (16-bit rows at 0 and 2, columns at 4 and 6).
struct DimensionsLayout {
  bool wideRows;
  std::size_t firstRow, lastRow, firstCol, lastCol;
};

// Only a size of exactly 10 picks the short form; a record of any other size is handled as the
// 14-byte one.
DimensionsLayout LayoutOf(const TStorageRecord& rec) {
  if (rec.Data.size() == 10) return {false, 0, 2, 4, 6};
  return {true, 0, 4, 8, 10};
}

std::uint32_t RowField(const TStorageRecord& rec, const DimensionsLayout& l, std::size_t at) {
  std::uint32_t v = rec.Word(at);
  // The low word comes first: words 0x0000 and 0x0001 make row 65536.
  if (l.wideRows) v |= static_cast<std::uint32_t>(rec.Word(at + 2)) << 16;
  return v;
}

void SetRowField(TStorageRecord& rec, const DimensionsLayout& l, std::size_t at, std::uint32_t v) {
  if (l.wideRows) {
    rec.SetWord(at, static_cast<std::uint16_t>(v));
    rec.SetWord(at + 2, static_cast<std::uint16_t>(v >> 16));
  } else {
    // A 16-bit field cannot hold 65536, so larger values are held at 65535; a plain cast would
    // turn 65536 into 0.
    rec.SetWord(at, static_cast<std::uint16_t>(v > 0xFFFF ? 0xFFFF : v));
  }
}

}  // namespace

// This and the three getters after it read the stored DIMENSIONS record, not the cells, so cells
// set since the last CalcDimensions do not show. Rows and columns count from 0.
std::uint32_t TSheet::GetFirstRow() {
  TStorageRecord& rec = records_.GetDimensions();
  return RowField(rec, LayoutOf(rec), LayoutOf(rec).firstRow);
}

std::uint32_t TSheet::GetLastRow() {
  TStorageRecord& rec = records_.GetDimensions();
  std::uint32_t v = RowField(rec, LayoutOf(rec), LayoutOf(rec).lastRow);
  // The record holds one past the last row, so 10 gives 9. A stored 0 stays 0, since subtracting
  // would wrap to 4294967295; an empty sheet and one using only the first row therefore both give
  // 0.
  return v == 0 ? 0 : v - 1;
}

std::uint16_t TSheet::GetFirstCol() {
  TStorageRecord& rec = records_.GetDimensions();
  return rec.Word(LayoutOf(rec).firstCol);
}

std::uint16_t TSheet::GetLastCol() {
  TStorageRecord& rec = records_.GetDimensions();
  std::uint16_t v = rec.Word(LayoutOf(rec).lastCol);
  // Same one-past rule as in GetLastRow, with 0 kept at 0.
  return v == 0 ? 0 : static_cast<std::uint16_t>(v - 1);
}

void TSheet::SetFirstRow(std::uint32_t v) {
  TStorageRecord& rec = records_.GetDimensions();
  SetRowField(rec, LayoutOf(rec), LayoutOf(rec).firstRow, v);
}

void TSheet::SetLastRow(std::uint32_t v) {
  TStorageRecord& rec = records_.GetDimensions();
  // Takes the last row itself and stores one past it: 9 is written as 10, which GetLastRow turns
  // back into 9.
  SetRowField(rec, LayoutOf(rec), LayoutOf(rec).lastRow, v + 1);
}

void TSheet::SetFirstCol(std::uint16_t v) {
  TStorageRecord& rec = records_.GetDimensions();
  rec.SetWord(LayoutOf(rec).firstCol, v);
}

void TSheet::SetLastCol(std::uint16_t v) {
  TStorageRecord& rec = records_.GetDimensions();
  rec.SetWord(LayoutOf(rec).lastCol, static_cast<std::uint16_t>(v + 1));
}

// --- Formats ---------------------------------------------------------------------

std::uint16_t TSheet::GetColRowXF(int col, int row) const {
  if (col >= 0 && col <= kMaxCol) {
    // The column wins over the row, but one with the default format counts as having none. With
    // column format 20 and row format 30 the cell gets 20; with a default column it gets 30.
    if (const TXLSColumn* c = columns_.GetItem(col); c != nullptr && c->XFIndex() != kDefaultCellXF)
      return c->XFIndex();
  }
  // Looked up by index so that no row object is made for each cell set. The lookup is a binary
  // search, so rows must be in ascending order; it gives -1 for a row without a record.
  if (const int xf = rows_.XFIndexOfRow(row); xf >= 0 && xf != kDefaultCellXF)
    return static_cast<std::uint16_t>(xf);
  return kDefaultCellXF;
}

void TSheet::ColumnFormatChanged(TCellFormat& format, int col) {
  if (col < 0 || col > kMaxCol) return;
  // The cells' current range, not the one last stored in DIMENSIONS: cells set
  // since then take the column's format too.
  cells_.CalcUsedRange();
  // Walks each row of the used range, gaps included, so SetCellFormat is also called for positions
  // that have no cell. With an empty sheet the range is 0 to 0 and the call is made once.
  for (int row = cells_.FirstRow(); row <= cells_.LastRow(); ++row) {
    cells_.SetCellFormat(static_cast<std::uint32_t>(MakeCellKey(col, row)), format);
  }
}

void TSheet::RowFormatChanged(TCellFormat& format, int row) {
  if (row < 0 || row > kMaxRow) return;
  // Recalculated for the same reason as in ColumnFormatChanged: cells set since the last
  // calculation must be inside the range walked.
  cells_.CalcUsedRange();
  for (int col = cells_.FirstCol(); col <= cells_.LastCol(); ++col) {
    cells_.SetCellFormat(static_cast<std::uint32_t>(MakeCellKey(col, row)), format);
  }
}

void TSheet::AssignDrawingObject(TEscherDrawing& drawing, TShape& shape) {
  // Items stand for top-level shapes only (groups have none); the drawing
  // tells a shape once it is appended to its parent.
  TShapeGroup& root = drawing.Root();
  auto* anchored = dynamic_cast<TShapeClientAnchor*>(&shape);
  // A top-level shape is the root's last child at the moment it is appended; one nested in a group
  // is not, and is left out. The count is tested first so that GetShape is not asked for index -1.
  if (anchored == nullptr || dynamic_cast<TShapeGroup*>(&shape) != nullptr ||
      root.GetCount() == 0 || &root.GetShape(root.GetCount() - 1) != &shape)
    return;
  // Charts are picked out first, so a chart shape is not offered to the two other lists.
  if (TDrwCharts::IsChartShape(*anchored)) {
    charts_.AddFromShape(*anchored);
    return;
  }
  // The control list is offered just those shapes the drawing object list turns down, so a shape
  // does not end up in both.
  if (!drawingObjects_.AssignShape(*anchored)) controlsObjects_.AssignShape(*anchored);
}

// Unlike Clear, this lets go of the items alone and makes no call on the drawing they came from.
void TSheet::ReleaseDrawingItems() {
  drawingObjects_.Release();
  controlsObjects_.Release();
  charts_.Release();
}

// Empties the contents but leaves the sheet its name, its creation number and its place in the
// owner's list. Removing the sheet itself is up to DeleteSheets.
void TSheet::Clear() {
  records_.SetDefaults();
  pane_.Clear();
  printSettings_.Clear();
  mergedCells_.Clear();
  conditionalFormats_.Clear();
  hyperlinks_.Clear();
  validations_.Clear();
  columns_.Clear();
  rows_.Clear();
  // The items delete their shapes before the drawing frees the rest.
  drawingObjects_.Clear();
  controlsObjects_.Clear();
  charts_.Clear();
  drawing_.Clear();
  cells_.Clear();
  sharedFormulas_.clear();
}

// --- TSheets -----------------------------------------------------------------------

TSheets::TSheets(TXLSWorkbook& workbook)
    : workbook_(&workbook), sst_(std::make_unique<TSST2>(&workbook.Fonts())) {}

TSheets::~TSheets() {
  // Sheets before the string table their cells point at.
  DeleteSheets();
}

void TSheets::DeleteSheets() noexcept {
  // Every name goes at once, not sheet by sheet.
  names_.clear();
  // Makes ReleaseName return at once for each sheet destroyed below; otherwise each would fold its
  // name to upper case to search a map already empty. It is set back afterwards so that later
  // sheets release their names as usual.
  deleting_ = true;
  items_.clear();
  deleting_ = false;
}

TSheet& TSheets::Add() { return Add({}); }

TSheet& TSheets::Add(std::u16string_view name) {
  // The creation number rises with each Add and DeleteSheets does not set it back, so automatic
  // names go on from the earlier sheets. The sheet is held by pointer, so the reference returned
  // stays good while the list grows.
  items_.push_back(std::make_unique<TSheet>(*this, nextCreationNumber_++, name));
  return *items_.back();
}

TSheet& TSheets::GetItem(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

// Compares addresses, not names, and searches from the front, so the cost grows with the number of
// sheets.
int TSheets::IndexOf(const TSheet& sheet) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &sheet) return static_cast<int>(i);
  return -1;
}

// Ignores case by folding both sides to lower case, and gives nullptr when no sheet matches.
TSheet* TSheets::SheetByName(std::u16string_view name) const {
  std::u16string wanted = WideLower(name);
  for (const auto& s : items_)
    if (WideLower(s->GetName()) == wanted) return s.get();
  return nullptr;
}

// Passing a sheet as except asks whether that sheet could take the name: its own entry, in
// whatever case, does not count as in use. With nullptr any holder counts.
bool TSheets::NameInUse(std::u16string_view name, const TBasicSheet* except) const {
  const auto at = names_.find(WideUpper(name));
  return at != names_.end() && at->second != except;
}

bool TSheets::TakeName(const TBasicSheet& sheet, std::u16string_view old,
                       std::u16string_view name) {
  std::u16string key = WideUpper(name);
  const auto at = names_.find(key);
  if (at != names_.end()) {
    // The sheet's own name in another case keeps its entry.
    return at->second == &sheet;
  }
  // The new name goes in before the old one comes out, so if the insertion throws, the sheet still
  // holds its old name. The map stores plain pointers, which is why a sheet must release its name
  // before it is gone.
  names_.emplace(std::move(key), &sheet);
  ReleaseName(sheet, old);
  return true;
}

void TSheets::ReleaseName(const TBasicSheet& sheet, std::u16string_view name) noexcept {
  if (deleting_) return;
  try {
    const auto at = names_.find(WideUpper(name));
    // The holder is checked as well as the name, so a sheet cannot remove an entry that belongs to
    // another one.
    if (at != names_.end() && at->second == &sheet) names_.erase(at);
  } catch (...) {
    // Only an allocation can fail here; a name left behind blocks a reuse,
    // nothing more.
  }
}

// Leaves the list with no sheets at all; Reset is the call that ends with one.
void TSheets::ClearSheets() {
  // String cells give their uses back when freed: the sheets go before the
  // string table is cleared.
  for (auto& s : items_) s->Clear();
  DeleteSheets();
  sst_->Clear();
}

// Goes through the cell stores alone: the sheets stay in the list with their names, and the string
// table is not cleared here.
void TSheets::DiscardCells() {
  for (auto& s : items_) s->Cells().Discard();
}

void TSheets::Reset() {
  // Comes before Add so that the old names are free again and the new sheet is the only one, at
  // index 0.
  ClearSheets();
  Add();
}

}  // namespace xls
