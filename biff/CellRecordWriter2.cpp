/*
 * Turns a sheet's cells, row settings and merged ranges into BIFF records on a stream. Storage is
 * walked once in row order, block by block: the ROW records of a block go first, then its cell
 * records, then from BIFF5 up a DBCELL with offsets back to them. An INDEX has to be written
 * before the cells, with zeroed slots that are filled in once the DBCELL positions are known.
 * Neighbouring RK numbers collect in a buffer shared by the writing methods, which has to be
 * flushed before another kind of record or another row begins.
 */
#include "biff/CellRecordWriter2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/Exception.h"
#include "workbook/MergedCells2.h"
#include "workbook/Rows2.h"
#include "workbook/XLSResourceStrings2.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

using RecordData = TRecordData;

// The format must hold exactly two integer conversions, taken as row and then column. Text beyond
// the 160-byte buffer is cut off by snprintf rather than overrunning it.
std::string CellMessage(const char* format, int row, int col) {
  char text[160];
  std::snprintf(text, sizeof text, format, row, col);
  return text;
}

// Row, column and XF: the head of every cell record.
void CellHead(RecordData& rec, const TCellValue& cell, TExcelVersion version) {
  rec.U16(static_cast<std::uint16_t>(cell.Row()));
  rec.U16(static_cast<std::uint16_t>(cell.Col()));
  rec.U16(MapXFIndex(version, cell.XFIndex));
}

// LABEL and STRING below BIFF8 carry at most 255 bytes of text.
std::string EightBitText(std::u16string_view text, const TCellValue& cell) {
  std::string bytes = WideToSystem(text);
  // The limit is checked after conversion because it counts bytes, not characters: in a
  // double-byte code page 130 characters can already take 260 bytes.
  if (bytes.size() > 255) {
    throw Exception(
        CellMessage("Text of cell %d:%d is longer than 255 bytes", cell.Row(), cell.Col()));
  }
  return bytes;
}

}  // namespace

// settings_ takes over the argument by move, so maxRec_ reads the version from the member and
// depends on settings_ being initialised first. rows may be null: rowOrder_ then stays empty, and
// the loops that look up rows never run.
TSheetCellWriter::TSheetCellWriter(TCellStorage& cells, const TXLSRows* rows,
                                   TCellWriteSettings settings)
    : cells_(cells),
      rows_(rows),
      settings_(std::move(settings)),
      maxRec_(MaxRecordSize(settings_.Version)) {
  if (rows_ != nullptr) {
    // rowOrder_ holds positions in the row list, not row numbers, so the list itself is left
    // unsorted. It is taken once here, and rows added to the list later are not written.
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
  // An empty block list, not a zero firstRow_, marks that no row was seen yet, since row 0 is a
  // real row. The minimum matters without a plan, when a block's ROW rows are noted before its
  // cell rows: 5 and then 3 must give 3.
  firstRow_ = blocks_.empty() ? row : std::min<std::uint32_t>(firstRow_, row);
  lastRowPlus1_ = std::max(lastRowPlus1_, std::uint32_t{row} + 1);
  const auto block = static_cast<std::uint16_t>(row / kRowsPerBlock);
  // Comparing with the last entry is enough to avoid duplicates as long as blocks arrive in
  // ascending order. Rows inside one block may come in any order or twice.
  if (blocks_.empty() || blocks_.back() != block) blocks_.push_back(block);
}

// Merges two ascending sequences, the rows with settings and the rows with cells, into the used
// row range and block list. With 32 rows to a block, settings on rows 0 and 40 and cells on rows 5
// and 70 are noted as 0, 5, 40, 70 and give blocks 0, 1 and 2. Runs once; later calls keep the
// first result.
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

// Must run before WriteCells, which fills the slots reserved here. The plan is needed first
// because the record's size depends on the number of blocks.
void TSheetCellWriter::WriteIndex(TXLSStream& stream) {
  if (settings_.Version < TExcelVersion::xvExcel50) return;  // no DBCELL to point at
  Plan();
  const bool biff8 = settings_.Version == TExcelVersion::xvExcel97;
  // The fixed part is three 32-bit fields and a fourth in BIFF8, where both row bounds are 32 bits
  // wide; in BIFF5 the two bounds share four bytes. Each block adds a 4-byte slot.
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
  // The 4 skips the record header, so in BIFF8 the first slot lies 20 bytes after the start of the
  // record. The position has to be taken before WriteTo moves the stream.
  indexSlots_ = std::int64_t{stream.Position()} + 4 + static_cast<std::int64_t>(head);
  rec.WriteTo(stream, Id(RecordId::Index));
}

// Resets the run state, then keeps one cell of lookahead in pending_ so that a block can stop at
// its last row without losing the cell that belongs to the next one.
void TSheetCellWriter::WriteCells(TXLSStream& stream) {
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
    // The next block is that of the lowest row still waiting in either source; the largest 32-bit
    // value stands in when no cells are left. The block therefore takes at least one row or cell,
    // which keeps the loop moving, and empty blocks are skipped.
    std::uint32_t next = hasPending_ ? static_cast<std::uint32_t>(pending_.Row()) : 0xFFFFFFFF;
    if (rowPos < rowOrder_.size()) {
      next = std::min<std::uint32_t>(next, rows_->RowAt(rowOrder_[rowPos]));
    }
    WriteBlock(stream, next / kRowsPerBlock, rowPos);
  }
  if (note) planned_ = true;
  // A negative value means that no INDEX was written and there is nothing to fill in. Otherwise
  // the stream goes back to the slots and then returns to the end, so that later records are
  // appended.
  if (indexSlots_ >= 0) {
    const std::uint32_t end = stream.Position();
    stream.Seek(static_cast<std::int32_t>(indexSlots_), 0);
    // The smaller count keeps the writes inside the slots reserved in the INDEX.
    const std::size_t n = std::min(dbCells_.size(), blocks_.size());
    for (std::size_t i = 0; i < n; ++i) stream.WriteDWord(dbCells_[i]);
    stream.Seek(static_cast<std::int32_t>(end), 0);
  }
}

// rowPos is the caller's position in rowOrder_ and moves past the rows written here. Both loops
// stop at the first row of the following block, so rows and cells of one block stay together.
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
        // Numbers still buffered belong to the previous row. They must be written before the
        // position is taken, or the DBCELL offset of the new row would point at the old row's
        // record.
        FlushRK(stream);
        rowStarts.push_back(stream.Position());
        row = cell.Row();
        if (note) NoteRow(static_cast<std::uint16_t>(row));
      }
      WriteCell(stream, cell);
    } catch (const Exception& e) {
      // The number in the message counts the cells taken from storage by this loop, starting at 1;
      // a run of blanks counts once, although it covers several cells.
      throw Exception("Error on writing record # " + std::to_string(cellsTaken_) + "\r" + e.what());
    }
    // The counter carries over from block to block, so the callback runs once per 100 cells taken,
    // not per block.
    if (settings_.Progress && ++progress_ >= 100) {
      progress_ = 0;
      settings_.Progress();
    }
    hasPending_ = cells_.NextValue(pending_);
  }
  // The last row's numbers have to be out before the DBCELL position is taken, as its offsets are
  // measured from the records already on the stream.
  FlushRK(stream);
  if (settings_.Version < TExcelVersion::xvExcel50) return;
  // DBCELL: back to the first ROW record (or the first cell without one), then
  // per row with cells the step to its first cell record: the first from
  // where a second ROW record starts, each next from the row before.
  const std::uint32_t pos = stream.Position();
  RecordData rec;
  // Say two ROW records start at 1000 and 1020, the rows' cells at 1040 and 1070, and the DBCELL
  // at 1100. The distance back is 100, the first offset is 1040 - 1020 = 20 and the second is 1070
  // - 1040 = 30.
  rec.U32(pos - (rowRecs > 0 ? firstRowRec : firstCell));
  std::uint32_t base = rowRecs > 0 ? firstRowRec + 20 : firstCell;
  for (std::uint32_t start : rowStarts) {
    rec.U16(static_cast<std::uint16_t>(std::min<std::uint32_t>(start - base, 0xFFFF)));
    base = start;
  }
  rec.WriteTo(stream, Id(RecordId::DbCell));
  dbCells_.push_back(pos);
}

// Writes one cell, except that a blank also takes the blanks that follow it and a number may only
// enter the RK buffer. Types not listed in the switch write nothing.
void TSheetCellWriter::WriteCell(TXLSStream& stream, const TCellValue& cell) {
  const std::uint8_t type = cell.Type;
  const TExcelVersion version = settings_.Version;
  const bool biff8 = version == TExcelVersion::xvExcel97;
  // Buffered numbers lie to the left of this cell, so they go out first to keep the records in
  // column order.
  if (type != kCellTypeInteger && type != kCellTypeFloat) FlushRK(stream);
  RecordData rec;
  switch (type) {
    case kCellTypeBlank: {
      std::array<std::uint16_t, 256> xfs{};
      int n = 0;
      xfs[n++] = MapXFIndex(version, cell.XFIndex);
      const int row = cell.Row(), first = cell.Col();
      int last = first;
      // A separate buffer is used because cell refers to pending_, which must stay intact while
      // the run is read ahead.
      TCellValue& next = blank_;
      while (cells_.NextBlankValue(next)) {
        // The run must be gapless, because only its first and last columns are stored. The count
        // is checked before the store, so xfs is never written past its 256 entries.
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
      // A single blank is just row, column and XF. A run over columns 2 to 4 is stored as row, 2,
      // three XF indexes and then 4, the last column.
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
      CellHead(rec, cell, version);
      if (biff8) {
        // BIFF8 cells store only an index into the shared string table, so the table has to be
        // numbered before the cells are written.
        if (entry.Index() < 0) {
          throw Exception(CellMessage("[int] The string of cell %d:%d is not in the string table",
                                      cell.Row(), cell.Col()));
        }
        rec.U32(static_cast<std::uint32_t>(entry.Index()));
        rec.WriteTo(stream, Id(RecordId::LabelSst));
      } else {
        const std::string bytes = EightBitText(entry.Text(), cell);
        rec.U16(static_cast<std::uint16_t>(bytes.size()));
        rec.Bytes(bytes.data(), bytes.size());
        rec.WriteTo(stream, Id(RecordId::Label));
      }
      return;
    }
    case kCellTypeBoolean:
      CellHead(rec, cell, version);
      rec.U8(cell.Boolean ? 1 : 0);
      rec.U8(0);
      rec.WriteTo(stream, Id(RecordId::BoolErr));
      return;
    case kCellTypeError: {
      const TCellError error = cell.Error;
      if (error == TCellError::ceNone) {
        throw Exception(CellMessage(sInvalidErrorValue, cell.Row(), cell.Col()));
      }
      CellHead(rec, cell, version);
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
  const std::span<const std::uint8_t> tokens = formula.Tokens();
  // The 22 bytes are the cell head (6), the result (8), the flags (2), a zero field (4) and the
  // token length (2). Unlike a long string result, the formula is not continued in a further
  // record, so it must fit in one.
  if (tokens.size() + 22 > maxRec_) {
    throw Exception(CellMessage("Formula of cell %d:%d is too long", cell.Row(), cell.Col()));
  }
  CellHead(rec, cell, version);
  const std::u16string* text = nullptr;
  // Results other than numbers share the 8 bytes of a double. 0xFFFF in the last two marks them as
  // such, the first byte gives the kind and the third the value: TRUE becomes 01 00 01 00 00 00 FF
  // FF.
  const auto result = [&rec](std::uint8_t kind, std::uint8_t value) {
    const std::uint8_t bytes[8] = {kind, 0, value, 0, 0, 0, 0xFF, 0xFF};
    rec.Bytes(bytes, 8);
  };
  switch (type) {
    case kCellTypeNumberFormula:
      rec.F64(static_cast<const TNumberFormulaCell&>(object).Result());
      break;
    case kCellTypeArrayFormula:
      rec.F64(static_cast<const TArrayFormulaCell&>(object).Result());
      break;
    case kCellTypeStringFormula:
      text = &static_cast<const TStringFormulaCell&>(object).Result();
      result(text->empty() ? 3 : 0, 0);
      break;
    case kCellTypeBooleanFormula:
      result(1, static_cast<const TBooleanFormulaCell&>(object).Result() ? 1 : 0);
      break;
    default:
      result(2, CellErrorToErrorCode(static_cast<const TErrorFormulaCell&>(object).Result()));
      break;
  }
  rec.U16(settings_.RecalcFormulas ? 0x0002 : 0x0000);
  rec.U32(0);
  // The length field leaves out the extra data that trails the tokens, while the bytes written
  // include it: 30 bytes with 8 of extra data give a length of 22, followed by all 30 bytes.
  rec.U16(static_cast<std::uint16_t>(tokens.size() - formula.ExtraLength()));
  rec.Bytes(tokens.data(), tokens.size());
  rec.WriteTo(stream, Id(RecordId::Formula));

  // The ARRAY record belongs directly behind its FORMULA record, so nothing may be written between
  // the two.
  if (type == kCellTypeArrayFormula) {
    const auto array = static_cast<const TArrayFormulaCell&>(object).ArrayData();
    stream.WriteHeader(Id(RecordId::Array), static_cast<std::uint16_t>(array.size()));
    if (!array.empty()) stream.Write(array.data(), static_cast<std::uint32_t>(array.size()));
  }
  if (text != nullptr) {
    if (biff8) {
      // Result kind 3 in the FORMULA record already says that the text is empty, so no STRING
      // record follows in BIFF8.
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

// Tries the compact RK form first and falls back to a full 8-byte NUMBER record. From BIFF5 up an
// RK value may only be buffered on return and reaches the stream with the next FlushRK.
void TSheetCellWriter::WriteNumber(TXLSStream& stream, const TCellValue& cell, double value) {
  const TExcelVersion version = settings_.Version;
  const std::uint16_t xf = MapXFIndex(version, cell.XFIndex);
  std::uint32_t rk = 0;
  if (DoubleToRK(value, rk)) {
    if (version < TExcelVersion::xvExcel50) {  // no MULRK before BIFF5
      RecordData rec;
      CellHead(rec, cell, version);
      rec.U32(rk);
      rec.WriteTo(stream, Id(RecordId::Rk));
      return;
    }
    // The row is kept only at the start of a run; WriteBlock flushes at every change of row, so it
    // holds for the whole run.
    if (rkCount_ == 0) rkRow_ = cell.Row();
    if (BufferRK(rk, xf, cell.Col())) return;
  }
  // Reached when the value has no RK form or its column does not continue the run. In the second
  // case the value goes out as NUMBER too, and the next RK value starts a new run.
  FlushRK(stream);
  RecordData rec;
  CellHead(rec, cell, version);
  rec.F64(value);
  rec.WriteTo(stream, Id(RecordId::Number));
}

// BIFF4 tokens differ from the ones the model holds, so a formula goes out as
// its cached value there.
void TSheetCellWriter::WriteFormulaValue(TXLSStream& stream, const TCellValue& cell) {
  const TCell& object = *cell.Object;
  RecordData rec;
  CellHead(rec, cell, settings_.Version);
  // The numeric cases hand over to WriteNumber, which builds its own head and picks RK or NUMBER;
  // the others continue the head already in rec. Boolean and error results share one record and
  // differ in its last byte, 0 or 1.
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

// Returns false, leaving the buffer as it was, if the column is not next to the last one. After
// columns 3 and 4, column 5 is accepted and column 7 refused. An empty buffer takes any column.
bool TSheetCellWriter::BufferRK(std::uint32_t rk, std::uint16_t xf, int col) {
  if (rkCount_ > 255) throw Exception("RK Cache overflow");
  if (rkFirst_ < 0) rkFirst_ = col;
  if (rkLast_ >= 0 && col != rkLast_ + 1) return false;
  rk_[static_cast<std::size_t>(rkCount_++)] = {xf, rk};
  rkLast_ = col;
  return true;
}

// Writes the run and empties the buffer; without a run it does nothing, so callers need not check
// first. One value becomes an RK record, while more become a MULRK, which ends with the last
// column.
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
  // The columns must be reset together with the count, or the next run would be compared with the
  // column where this one ended.
  rkCount_ = 0;
  rkFirst_ = rkLast_ = -1;
}

void WriteMergedCells(TXLSStream& stream, TExcelVersion version, const TMergedCells& merged) {
  // BIFF5 books hold them too; BIFF4 has no such record.
  if (version < TExcelVersion::xvExcel50 || merged.Count() == 0) return;
  // A record starts with a 2-byte count and takes 8 bytes per range. Longer lists are split into
  // complete records, each with its own count: at a limit of 1000, 2500 ranges give 1000, 1000 and
  // 500.
  const int limit = std::min((MaxRecordSize(version) - 2) / 8, merged.Count());
  RecordData rec;
  for (int first = 0; first < merged.Count(); first += limit) {
    const int n = std::min(limit, merged.Count() - first);
    rec.Clear();
    rec.U16(static_cast<std::uint16_t>(n));
    for (int i = first; i < first + n; ++i) {
      const TCellAreaRect r = merged.GetItem(i).GetRect();
      rec.U16(r.FirstRow);
      rec.U16(r.LastRow);
      rec.U16(r.FirstCol);
      rec.U16(r.LastCol);
    }
    rec.WriteTo(stream, Id(RecordId::MergedCells));
  }
}

}  // namespace xls
