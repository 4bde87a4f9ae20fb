// TChartRecord: a chart sub-stream (BOF of type 0x20 to its EOF) held as a
// tree of its records. BEGIN and END bracket the records that belong to the
// record before the BEGIN; in the tree they are the record's children, and
// the pair itself is not stored. Every record is kept byte for byte, except:
//
// - FONTX and FBI refer to a font of the workbook's table and are written
//   with its current index, so they follow a renumbering of the table;
// - GELFRAME is joined with the GELFRAME and CONTINUE records after it and
//   written cut into CONTINUE records again;
// - MSODRAWING is a place holder: the OfficeArt records of the chart are the
//   owner's own drawing, read and written there.
//
// Default sets (AddDefaultRecords) add whole groups of records from built-in
// tables (ChartDefaults2.cpp): a complete column chart, the text of a legend,
// a series, the formats of a data point, the group of each chart type. Their
// FBI records come with new fonts of the workbook, which their FONTX records
// name.
//
// A tree's root (id 0xFFFA, never written) refers to its owner, which
// supplies the fonts, the drawing group and the slot of the own drawing. A
// record owns its children and its data; it never owns or frees a font.
//
// Reading stops at the sub-stream's EOF whatever the nesting: an END missing
// before it is written back in its place, and an END without a BEGIN, a BEGIN
// with no record to open, a nesting deeper than kMaxChartNesting, a record
// longer than one record holds or a stream that ends before EOF raise
// xls::Exception; the stream is then left inside the chart, and the caller
// decides (the sheet drawing keeps its records as read).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace xls {

class TEscherDrawing;
class TEscherGroup;
class TXFont;
class TXFonts;
class TXLSStream;

// The chart records the tree gives a form of its own.
enum class ChartRecordId : std::uint16_t {
  Root = 0xFFFA,
  FontX = 0x1026,
  Begin = 0x1033,
  End = 0x1034,
  Fbi = 0x1060,
  GelFrame = 0x1066,
};
constexpr std::uint16_t Id(ChartRecordId id) { return static_cast<std::uint16_t>(id); }

// Whether a record id is a BOF (of BIFF2 to BIFF8). Inside a chart, 0x1009
// and its like are chart records.
constexpr bool IsSubstreamBof(std::uint16_t id) {
  return id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809;
}

// BEGIN levels one chart may nest; a deeper chart is refused.
inline constexpr std::size_t kMaxChartNesting = 64;

// A row of a default table: a record id and its data as hexadecimal digits.
// BEGIN and END rows nest the rows between them under the record before; an
// EOF row ends the walk; the pseudo id 0xF001 stands for the text subtree of
// a legend.
struct TChartDefaultRow {
  std::uint16_t Id;
  const char* Hex;
};

// What the owner of a chart record tree supplies.
class TChartOwner {
 public:
  TChartOwner(TXFonts* fonts, TEscherGroup* group, int nestLevel);
  virtual ~TChartOwner();
  TChartOwner(const TChartOwner&) = delete;
  TChartOwner& operator=(const TChartOwner&) = delete;

  TXFonts* Fonts() const { return fonts_; }
  TEscherGroup* DrawingGroup() const { return group_; }
  // How deep this chart lies in drawings inside charts (a sheet's chart: 1).
  int NestLevel() const { return nestLevel_; }
  // The chart's own drawing; null until the chart reads one.
  TEscherDrawing* OwnDrawing() const { return drawing_.get(); }
  // A new own drawing in place of the one before.
  TEscherDrawing& NewOwnDrawing();
  // Frees the own drawing, whose cluster leaves the drawing group.
  void DropOwnDrawing();

 private:
  TXFonts* fonts_;
  TEscherGroup* group_;
  int nestLevel_;
  std::unique_ptr<TEscherDrawing> drawing_;
};

class TChartRecord {
 public:
  // A record with a copy of `data`; a root (id 0xFFFA) has an owner and no
  // parent.
  TChartRecord(TChartRecord* parent, std::uint16_t id, std::span<const std::uint8_t> data = {});
  virtual ~TChartRecord();
  TChartRecord(const TChartRecord&) = delete;
  TChartRecord& operator=(const TChartRecord&) = delete;

  std::uint16_t Id() const { return id_; }
  std::uint16_t Length() const { return static_cast<std::uint16_t>(data_.size()); }
  std::vector<std::uint8_t>& Data() { return data_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }
  // FONTX and FBI: the font referred to (not owned); null otherwise.
  TXFont* Font() const { return font_; }
  TChartRecord* Parent() const { return parent_; }

  // Length changes by `delta` (signed); leading bytes stay.
  void GrowData(int delta);
  // The root above this record, or null when it has none.
  TChartRecord* GetRoot();
  // The root's owner (null for a tree without one).
  TChartOwner* Owner();
  void SetOwner(TChartOwner* owner) { owner_ = owner; }

  std::size_t Count() const { return children_.size(); }
  TChartRecord& GetRecord(std::size_t index) const { return *children_.at(index); }
  // Position of the first child with this id, or -1.
  int IndexOfRecId(std::uint16_t id) const;
  // A new child of `length` zero bytes at `index` (appended when negative).
  TChartRecord& InsertRecord(int index, std::uint16_t id, std::uint16_t length,
                             bool isUpdate = false);
  // A new last child holding a copy of `data`.
  TChartRecord& AddRecord(std::uint16_t id, std::span<const std::uint8_t> data);
  // Frees the first child with this id; false when there is none.
  bool DeleteRecordById(std::uint16_t id);
  // Frees child `index` (< Count()).
  void DeleteRecord(std::size_t index);
  // Among the root's children, the font of the first FBI naming this index.
  TXFont* FindFontByIndex(std::uint16_t index);

  // Appends default set `kind` to the children; a kind outside 0 to 10
  // adds nothing. 0: a complete chart sub-stream of a column chart with
  // one series; 1: the text of a legend; 2: the children of a series; 3: the
  // formats of a default data point; 4 to 10: the chart group of an area,
  // bar/column, line, pie, radar, scatter or surface chart. Raises
  // xls::Exception for a set with fonts in a tree whose owner has none.
  void AddDefaultRecords(int kind);
  // Walks `table` from row `index` (advanced), appending its records here;
  // false when an EOF row ended the walk.
  bool AddRecordsFromTable(std::span<const TChartDefaultRow> table, std::size_t& index);

  // Reads the records after the caller's into the children, up to and
  // including the sub-stream's EOF.
  void LoadFromStream(TXLSStream& stream);
  // Writes the children (never this record itself).
  void SaveToStream(TXLSStream& stream) const;

 protected:
  TChartRecord& Append(std::unique_ptr<TChartRecord> child);

 private:
  void WriteRecord(TXLSStream& stream) const;

  std::uint16_t id_;
  std::vector<std::uint8_t> data_;
  TXFont* font_ = nullptr;
  TChartRecord* parent_;
  TChartOwner* owner_ = nullptr;
  // A BEGIN/END pair was read after this record (kept for one without
  // children too).
  bool bracketed_ = false;
  std::vector<std::unique_ptr<TChartRecord>> children_;
};

// A record the writer lets rebuild its data just before it is written (the
// gel frame of a chart fill rebuilds its GELFRAME from its property table).
class TChartRecordUpdate : public TChartRecord {
 public:
  using TChartRecord::TChartRecord;
  std::function<void(TChartRecord& parent)> OnUpdate;
};

}  // namespace xls
