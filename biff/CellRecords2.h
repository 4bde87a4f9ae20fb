// The cell records of one worksheet, read and written.
//
// Reading: one handler per cell record, each adding its cell (or cells) to
// the current worksheet, the first one placing IR_CELLS; the reader decodes
// the plain ones where they lie in the stream's window (ReadCellRun) with the
// same field decoders. Cells, unlike the optional families, fail the read
// when their record cannot be parsed.
//
// Writing: ROW records and cell records in blocks of 32 rows, each block
// closed by a DBCELL, and the INDEX that points at the DBCELLs.
//
// Each value takes its smallest record: runs of blanks MULBLANK, numbers with
// an exact RK form RK or MULRK, other numbers NUMBER, strings LABELSST (BIFF8)
// or LABEL, booleans and errors BOOLERR, formulas FORMULA (then STRING for a
// text result, ARRAY for an array formula).
//
// Below BIFF5 there are no MULRK, MULBLANK, DBCELL or INDEX records, and a
// formula is written as its cached value (its tokens are BIFF8's or BIFF5's).
//
// Use: construct over the sheet's cells and rows, call WriteIndex where the
// INDEX belongs (right after the sheet's BOF; optional), then WriteCells where
// the ROW and cell records belong (after DIMENSIONS). The writer refers to the
// cells and rows, which must stay unchanged until WriteCells returns; the
// string table must have been written (entries numbered) before WriteCells.
//
// Errors: xls::Exception. Inside WriteCells an engine error is raised again
// as "Error on writing record # %d\r" followed by its message, %d the number
// of cells taken so far; the conditions raised here are "Invalid error value
// in cell %d:%d", "Row error in writing MULBLANK", "RK Cache overflow" and
// texts for records that would overflow their length fields.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "formula/SharedFormula2.h"
#include "workbook/BIFFRecs2.h"
#include "workbook/CellStorage2.h"

namespace xls {

class TFormulaCell;

class TXLSReader;
class TXLSRows;
class TXLSStream;

// --- Reading ---

void ReadBlank(TXLSReader& r);
void ReadMulBlank(TXLSReader& r);
void ReadNumber(TXLSReader& r);
void ReadRK(TXLSReader& r);
void ReadMulRK(TXLSReader& r);
void ReadLabelSST(TXLSReader& r);
void ReadLabel(TXLSReader& r);
void ReadRString(TXLSReader& r);
void ReadBoolErr(TXLSReader& r);
void ReadBlank2(TXLSReader& r);
void ReadInteger2(TXLSReader& r);
void ReadNumber2(TXLSReader& r);
void ReadLabel2(TXLSReader& r);
void ReadBoolErr2(TXLSReader& r);
// FORMULA with the SHRFMLA, ARRAY or STRING record after it; BIFF2 form
// below BIFF3.
void ReadFormula(TXLSReader& r);
// FORMULA of BIFF3 and BIFF4.
void ReadFormula34(TXLSReader& r);

// --- Writing ---

// The XF index a cell record carries. The XF table is written whole, so every
// index is written as it is, for every version (an offset for a never-read
// BIFF5/BIFF4 book would point past the table written).
inline std::uint16_t MapXFIndex(TExcelVersion /*version*/, std::uint16_t xfIndex) {
  return xfIndex;
}

struct TCellWriteSettings {
  TExcelVersion Version = TExcelVersion::xvExcel97;
  // FORMULA options 0x0002 (calculate on load).
  bool RecalcFormulas = true;
  // Called after every 100 cells taken; may be empty.
  std::function<void()> Progress;
  // The sheet's shared formulas, which the cells read with them are written
  // back with; may be null.
  const std::vector<TSharedFormula>* SharedFormulas = nullptr;
};

class TSheetCellWriter {
 public:
  static constexpr int kRowsPerBlock = 32;

  // Rows may be null (no ROW records). Sorts the rows; the cells are first
  // scanned by WriteIndex or the accessors below, unless WriteCells (which
  // notes the blocks as it writes them) came first.
  TSheetCellWriter(TCellStorage& cells, const TXLSRows* rows, TCellWriteSettings settings);
  TSheetCellWriter(const TSheetCellWriter&) = delete;
  TSheetCellWriter& operator=(const TSheetCellWriter&) = delete;

  // Writes INDEX with room for one DBCELL position per block; WriteCells
  // fills them in. Below BIFF8 an INDEX that would not fit one record is
  // left out.
  void WriteIndex(TXLSStream& stream);
  // Writes every ROW record and cell record, block by block, with a DBCELL
  // after each block, then patches the INDEX written before.
  void WriteCells(TXLSStream& stream);

  // Not to be called while WriteCells runs (a scan would move the cell
  // iterator).
  std::size_t BlockCount() {
    Plan();
    return blocks_.size();
  }
  // First used row and last used row + 1 (ROW records or cells); 0, 0 when
  // the sheet has neither.
  std::uint32_t FirstRow() {
    Plan();
    return firstRow_;
  }
  std::uint32_t LastRowPlus1() {
    Plan();
    return lastRowPlus1_;
  }
  // Stream positions of the DBCELL records written.
  const std::vector<std::uint32_t>& DbCellPositions() const { return dbCells_; }

 private:
  struct RKEntry {
    std::uint16_t XF;
    std::uint32_t RK;
  };

  // Scans the cells and rows once for the row blocks, unless known.
  void Plan();
  void NoteRow(std::uint16_t row);
  void WriteBlock(TXLSStream& stream, std::size_t block, std::size_t& rowPos);
  void WriteCell(TXLSStream& stream, const TCellValue& cell);
  void WriteNumber(TXLSStream& stream, const TCellValue& cell, double value);
  void WriteFormulaValue(TXLSStream& stream, const TCellValue& cell);
  const TSharedFormula* SharedFormulaOf(const TFormulaCell& cell) const;
  void FindIntactSharedFormulas();
  bool BufferRK(std::uint32_t rk, std::uint16_t xf, int col);
  void FlushRK(TXLSStream& stream);

  TCellStorage& cells_;
  const TXLSRows* rows_;
  TCellWriteSettings settings_;
  std::uint16_t maxRec_;
  std::vector<bool> sharedIntact_;  // by shared formula: its master cell still shares it
  std::vector<int> rowOrder_;       // row-list positions by ascending row
  bool planned_ = false;
  std::vector<std::uint16_t> blocks_;
  std::vector<std::uint32_t> rowStarts_;  // the running block's first cell record per row
  std::uint32_t firstRow_ = 0;
  std::uint32_t lastRowPlus1_ = 0;
  std::vector<std::uint32_t> dbCells_;
  std::int64_t indexSlots_ = -1;  // position of INDEX's first DBCELL field

  // The running walk, by value: it makes no cell objects.
  TCellValue pending_;
  bool hasPending_ = false;
  TCellValue blank_;
  int cellsTaken_ = 0;
  int progress_ = 0;
  std::array<RKEntry, 256> rk_{};
  int rkCount_ = 0;
  int rkRow_ = 0;
  int rkFirst_ = -1;
  int rkLast_ = -1;
};

}  // namespace xls
