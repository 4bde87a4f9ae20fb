// The clients of a sheet drawing's shapes: what follows a shape's OBJ record.
//
// - TShapeOutsideMsoBaseText (text boxes, and the base of notes and buttons):
//   an MSODRAWING holding only the ClientTextbox header, the TXO record, the
//   text in CONTINUE records (read in as many pieces as the file holds,
//   written as UTF-16 in pieces of 4111 characters) and the formatting runs
//   in one CONTINUE record.
// - TShapeOutsideMsoNote: a text client with the fields of the sheet's NOTE
//   record, which the drawing writes after its shapes.
// - TShapeControlButton: a text client with the macro formula of its OBJ:
//   one ptgNameX naming a defined name of the workbook, reached through the
//   drawing's names and the book's own entry among its external references.
// - TShapeControlListBox, TShapeControlComboBox: the scroll bar, linked cell
//   and list data of their OBJ; nothing follows the OBJ.
// - TShapeOutsideMsoChart: the chart sub-stream after the OBJ, as a chart
//   record tree whose owner the client is.
//
// Buttons and list boxes read their fields from the shape's OBJ sub-records,
// which stay with the shape and are written back as read until a setter
// changes the control; from then on the client writes the OBJ record itself.
// A sub-record they do not know is kept too.
//
// Errors: xls::Exception with "Excpected record missing: MSODRAWING",
// "Excpected record missing: TXO", "Unicode error in TXO", "Unknown SBS
// formula.", "Unknown LBS formula.", "Can not find Name " + the name,
// "Chart Assign not implemented",
// "TShapeControlListBox: Assign not implemented",
// and clear texts for records too short or text that runs out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/ChartRecords2.h"
#include "drawing/EscherClient2.h"

namespace xls {

class TEscherDrawing;

// UTF-16 characters in one text CONTINUE record: 8222 bytes and the option
// byte.
inline constexpr std::size_t kTextPieceChars = 4111;

class TShapeOutsideMsoBaseText : public TShapeOutsideMso {
 public:
  TShapeOutsideMsoBaseText();

  // A new text shape: empty text, TXO options 0x0212, two runs of zeros.
  void InitNew();
  const std::u16string& Text() const { return text_; }
  // The counts and the last run follow when written; runs past the new end
  // are dropped.
  void SetText(std::u16string text);
  // The TXO body: 18 bytes and the formula its word at 16 sizes.
  const std::vector<std::uint8_t>& Txo() const { return txo_; }
  // The formatting runs, 8 bytes each (first character, font index, 4
  // reserved bytes).
  const std::vector<std::array<std::uint8_t, 8>>& Runs() const { return runs_; }
  // The font index of a run; nothing when there is no such run.
  void SetRunFont(std::size_t run, std::uint16_t fontIndex);

  bool IsTextClient() const override { return true; }
  void LoadFromStream(TXLSStream& stream) override;
  void SaveToStream(TXLSStream& stream) const override;
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override;

 protected:
  void CopyTextTo(TShapeOutsideMsoBaseText& dest) const;
  void WriteText(TXLSStream& stream) const;

 private:
  std::vector<std::uint8_t> txo_;
  std::u16string text_;
  std::vector<std::array<std::uint8_t, 8>> runs_;
};

class TShapeOutsideMsoNote : public TShapeOutsideMsoBaseText {
 public:
  std::uint16_t Col = 0;
  std::uint16_t Row = 0;
  std::uint16_t NoteOptions = 0;
  std::u16string Author;
  // The sheet's NOTE record for this note was read (or the note is new): only
  // then is one written.
  bool HasNoteRecord = false;

  std::unique_ptr<TShapeOutsideMso> NewCopy() const override;
};

class TShapeControlButton : public TShapeOutsideMsoBaseText {
 public:
  // A new button, which writes its own OBJ record; reading one
  // (ParseObjData) keeps its OBJ as read until it changes.
  explicit TShapeControlButton(TEscherDrawing* drawing) : drawing_(drawing) { Options = 0x4001; }

  // The drawing whose workbook's names the macro refers to.
  TEscherDrawing* Drawing() const { return drawing_; }

  // The macro formula: token count, 4 unused bytes, the tokens.
  const std::vector<std::uint8_t>& Macro() const { return macro_; }
  // The defined name the macro formula names; empty when it is no single
  // name token of this workbook, or names what the book does not have.
  std::u16string GetMacroName() const;
  // The first defined name equal to Name ignoring case becomes the macro;
  // none raises "Can not find Name " + Name and leaves the button as it was.
  // The name is reached through the book's own entry in EXTERNSHEET, which
  // is added when missing.
  void SetMacroName(std::u16string_view name);

  // A button read without text records (no caption) has none until a
  // caption is set: it neither reads nor writes them, nor counts their
  // ClientTextbox in its shape.
  void SetWithoutText() { withoutText_ = true; }
  // The caption; a button without text records gets them.
  void SetCaption(std::u16string text);

  bool IsTextClient() const override { return !withoutText_; }
  bool WritesObjRecord() const override { return modified_; }
  void ParseObjData(const TBaseRecordStorage& objRecords) override;
  void LoadFromStream(TXLSStream& stream) override;
  void SaveToStream(TXLSStream& stream) const override;
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override { return TShapeOutsideMso::NewCopy(); }

 private:
  TEscherDrawing* drawing_;
  std::vector<std::uint8_t> macro_;
  // The ftCmo data as read (its reserved bytes go back unchanged).
  std::vector<std::uint8_t> cmo_;
  bool modified_ = true;
  bool withoutText_ = false;
};

class TShapeControlListBox : public TShapeOutsideMso {
 public:
  TShapeControlListBox();

  bool Combo() const { return combo_; }
  bool Modified() const { return modified_; }
  void GetDestCell(int& col, int& row) const;
  void SetDestCell(int col, int row);
  void GetSourceArea(int& col1, int& row1, int& col2, int& row2) const;
  void SetSourceArea(int col1, int row1, int col2, int row2);

  bool WritesObjRecord() const override { return modified_; }
  void ParseObjData(const TBaseRecordStorage& objRecords) override;
  void SaveToStream(TXLSStream& stream) const override;
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override {
    throw Exception("TShapeControlListBox: Assign not implemented");
  }

 protected:
  bool combo_ = false;

 private:
  bool modified_ = true;
  std::vector<std::uint8_t> cmo_;
  std::vector<std::uint8_t> sbs_;
  std::vector<std::uint8_t> linkFmla_;
  std::uint16_t fmlaSize_ = 16;
  std::array<std::uint8_t, 4> lbsUnused_{};
  std::vector<std::uint8_t> sourceFmla_;
  std::uint8_t pad_ = 0xF0;
  std::uint16_t lines_ = 5;
  std::uint16_t selected_ = 0;
  std::uint16_t lbsFlags_ = 8;
  std::vector<std::uint8_t> selection_;
  std::vector<std::uint8_t> macro_;
  // The linked-cell and list data sub-records as read.
  std::optional<std::vector<std::uint8_t>> linkRead_;
  std::optional<std::vector<std::uint8_t>> listRead_;
};

class TShapeControlComboBox : public TShapeControlListBox {
 public:
  TShapeControlComboBox() { combo_ = true; }
};

class TShapeOutsideMsoChart : public TShapeOutsideMso, public TChartOwner {
 public:
  TShapeOutsideMsoChart(TXFonts* fonts, TEscherGroup* group, int nestLevel);

  TChartRecordUpdate& Root() { return root_; }
  const TChartRecordUpdate& Root() const { return root_; }

  // The chart's BOF, then its records to the EOF.
  void LoadFromStream(TXLSStream& stream) override;
  void SaveToStream(TXLSStream& stream) const override;
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override {
    throw Exception("Chart Assign not implemented");
  }

 private:
  TChartRecordUpdate root_;
};

}  // namespace xls
