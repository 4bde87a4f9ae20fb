/*
 * Reads, writes, edits and copies what accompanies a shape's OfficeArt data: texts, notes,
 * buttons, list boxes and charts. Text clients turn a ClientTextbox header, a TXO record and its
 * CONTINUE records into a string with formatting runs and back. Control clients take their fields
 * from the OBJ sub-records in ParseObjData, which clears modified_; while it stays clear the shape
 * writes its OBJ record as read, and once a macro, link cell or source range changes, SaveToStream
 * rebuilds the record. A chart client hands its substream to its root.
 */
#include "drawing/ShapeClients2.h"

#include <algorithm>
#include <string>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordText.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"
#include "drawing/EscherBytes2.h"
#include "drawing/EscherDrawing2.h"
#include "drawing/EscherIds.h"
#include "formula/FormulaHandler2.h"
#include "workbook/CodePage.h"

namespace xls {

namespace {

// OBJ sub-record types the clients read.
constexpr std::uint16_t kFtEnd = 0x00;
constexpr std::uint16_t kFtMacro = 0x04;
constexpr std::uint16_t kFtSbs = 0x0C;
constexpr std::uint16_t kFtSbsFmla = 0x0E;
constexpr std::uint16_t kFtLbsData = 0x13;
constexpr std::uint16_t kFtCmo = 0x15;

// A macro formula's one token: ptgNameX (reference class), its EXTERNSHEET
// index, the name's 1-based position and a reserved word.
constexpr std::uint8_t kTokenNameX = 0x39;
constexpr std::size_t kNameXSize = 7;

std::vector<std::uint8_t> ReadRecordData(TXLSStream& stream, const TRecordHeader& h) {
  if (h.Length > stream.MaxRecordData())
    throw Exception("Record " + std::to_string(h.Id) + " longer than the largest record");
  std::vector<std::uint8_t> data(h.Length);
  stream.ReadData(h, data.data(), h.Length);
  return data;
}

// A reference token of any class: 0x24 (ptgRef), 0x44, 0x64; `base` is its
// reference class form.
bool IsTokenOfClass(std::uint8_t token, std::uint8_t base) {
  // The low five bits name the token and the bits 0x60 its class. 0x44 against 0x24 gives 4 on
  // both sides with class 0x40, so it matches; 0x04 has no class bit and does not.
  return (token & 0x1F) == (base & 0x1F) && (token & 0x60) != 0;
}

// Appends a whole sub-record, 4 header bytes and 18 data bytes. The arguments fill the first six
// data bytes; without read bytes the remaining twelve are zero.
void PutCmo(std::vector<std::uint8_t>& out, std::uint16_t type, std::uint16_t id,
            std::uint16_t options, const std::vector<std::uint8_t>& asRead) {
  AppendLe16(out, kFtCmo);
  AppendLe16(out, 0x12);
  AppendLe16(out, type);
  AppendLe16(out, id);
  AppendLe16(out, options);
  // The reserved bytes of a control read from a file go back as they were.
  for (std::size_t i = 6; i < 18; ++i) out.push_back(i < asRead.size() ? asRead[i] : 0);
}

void WriteObjRecord(TXLSStream& stream, const std::vector<std::uint8_t>& body) {
  // The body goes into a single record, so it has to fit; the check also comes before the cast to
  // 16 bits.
  if (body.size() > stream.MaxRecordData())
    throw Exception("OBJ record of " + std::to_string(body.size()) +
                    " bytes, more than one record holds");
  stream.WriteRecord(kObjRecord, body.data(), static_cast<std::uint16_t>(body.size()));
}

}  // namespace

// --- Text ---------------------------------------------------------------------

TShapeOutsideMsoBaseText::TShapeOutsideMsoBaseText() : txo_(18, 0) {}

// The two zeroed runs are the first and the closing one. WriteText fills in the closing run's
// position and the counts in the TXO, so just the leading word is set here.
void TShapeOutsideMsoBaseText::InitNew() {
  text_.clear();
  txo_.assign(18, 0);
  PutLe16(txo_.data(), 0x0212);
  runs_.assign(2, {});
}

void TShapeOutsideMsoBaseText::SetText(std::u16string text) {
  if (text.size() > 0xFFFF)
    throw Exception("Text of " + std::to_string(text.size()) + " characters is too long");
  text_ = std::move(text);
  // Runs that would start past the new end go; the last still closes it.
  while (runs_.size() > 2 && Le16(runs_[runs_.size() - 2].data()) >= text_.size()) {
    // With runs at 0, 5 and 9 and a new text of 4 characters, the run at 5 goes, those at 0 and 9
    // stay, and WriteText later puts 4 in the closing one. Two runs are kept even for an empty
    // text.
    runs_.erase(runs_.end() - 2);
  }
}

void TShapeOutsideMsoBaseText::SetRunFont(std::size_t run, std::uint16_t fontIndex) {
  // A run is 8 bytes with its start position at 0 and its font index at 2. A run that does not
  // exist is passed over without an error.
  if (run < runs_.size()) PutLe16(runs_[run].data() + 2, fontIndex);
}

// Reads into locals and fills the members at the end, so a load that throws leaves the old text in
// place. The record order is fixed: ClientTextbox header, TXO, text, runs.
void TShapeOutsideMsoBaseText::LoadFromStream(TXLSStream& stream) {
  TRecordHeader h;
  if (stream.ReadHeader(h) < 4 ||
      (h.Id != Id(RecordId::MsoDrawing) && h.Id != Id(RecordId::Continue)))
    throw Exception("Excpected record missing: MSODRAWING");
  if (h.Length != TMsoHeader::kSize)
    throw Exception("ClientTextbox record of " + std::to_string(h.Length) + " bytes, 8 expected");
  const std::vector<std::uint8_t> box = ReadRecordData(stream, h);
  if (TMsoHeader::Parse(box.data()).RecType != Type(MsoType::ClientTextbox))
    throw Exception("Expected record missing: CLIENTTEXTBOX");

  if (stream.ReadHeader(h) < 4 || h.Id != Id(RecordId::TxO))
    throw Exception("Excpected record missing: TXO");
  std::vector<std::uint8_t> txo = ReadRecordData(stream, h);
  if (txo.size() < 18)
    throw Exception("TXO record of " + std::to_string(txo.size()) + " bytes, 18 expected");
  // The word at 10 counts characters, the one at 12 the bytes of the runs.
  const std::size_t chars = Le16(txo.data() + 10);
  const std::size_t runBytes = Le16(txo.data() + 12);

  // As many text records as the file holds: each has its own option byte.
  std::u16string text;
  while (text.size() < chars) {
    // Without this check a text shorter than its count would swallow the records of the next
    // object.
    if (stream.PeekRecId() != Id(RecordId::Continue))
      throw Exception("Text of a TXO record ends after " + std::to_string(text.size()) + " of " +
                      std::to_string(chars) + " characters");
    stream.ReadHeader(h);
    const std::vector<std::uint8_t> piece = ReadRecordData(stream, h);
    if (piece.empty()) throw Exception("Text record of a TXO without its option byte");
    // Bit 0 of the option byte tells 16-bit units from single bytes, which widen with a zero high
    // byte. It is tested for each piece, so one text may mix both.
    if (piece[0] & 1) {
      if ((piece.size() - 1) % 2 != 0) throw Exception("Unicode error in TXO");
      for (std::size_t i = 1; i + 1 < piece.size(); i += 2)
        text.push_back(static_cast<char16_t>(Le16(piece.data() + i)));
    } else {
      for (std::size_t i = 1; i < piece.size(); ++i) text.push_back(piece[i]);
    }
  }
  // The last piece may hold more characters than the TXO counts; the surplus is cut.
  text.resize(chars);

  // An empty text has neither text nor runs records; runs follow the text
  // when the TXO counts them.
  std::vector<std::array<std::uint8_t, 8>> runs;
  if (chars > 0 && runBytes > 0) {
    if (stream.PeekRecId() != Id(RecordId::Continue))
      throw Exception("Formatting runs of a TXO record are missing");
    stream.ReadHeader(h);
    const std::vector<std::uint8_t> data = ReadRecordData(stream, h);
    // The runs are the entries their record holds: some writers count one in
    // the TXO where they write two (the text's first and its end), and taking
    // the count would lose the first.
    const std::size_t count = data.size() / 8;
    runs.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(8 * i), 8, runs[i].begin());
  }
  txo_ = std::move(txo);
  text_ = std::move(text);
  runs_ = std::move(runs);
}

// Writes the records LoadFromStream reads, with counts taken from the present text and runs. A
// 5-character text with one run gets 5 at offset 10 and 16 at offset 12, since a closing run is
// added. The other TXO bytes go out as they are held. An empty text has zero in both counts and
// ends after the TXO.
void TShapeOutsideMsoBaseText::WriteText(TXLSStream& stream) const {
  std::vector<std::uint8_t> txo = txo_;
  const bool hasText = !text_.empty();
  PutLe16(txo.data() + 10, static_cast<std::uint16_t>(text_.size()));
  const std::size_t runCount = runs_.size() == 1 ? 2 : runs_.size();
  PutLe16(txo.data() + 12, static_cast<std::uint16_t>(hasText ? 8 * runCount : 0));

  std::uint8_t box[TMsoHeader::kSize];
  // The header's length is 0 because the TXO follows in a record of its own. These are the 8 bytes
  // TShape::BaseSize counts for a text client.
  TMsoHeader{0, 0, Type(MsoType::ClientTextbox), 0}.Put(box);
  stream.WriteRecord(kMsoDrawingRecord, box, sizeof box);
  stream.WriteRecord(Id(RecordId::TxO), txo.data(), static_cast<std::uint16_t>(txo.size()));
  if (!hasText) return;

  std::vector<std::uint8_t> piece;
  for (std::size_t at = 0; at < text_.size();) {
    const std::size_t n =
        UnitsBeforeCut(text_, at, std::min(kTextPieceChars, text_.size() - at));
    // Option byte 1: text is written in 16-bit units even where it was read as single bytes.
    piece.assign(1, 0x01);
    for (std::size_t i = 0; i < n; ++i) AppendLe16(piece, text_[at + i]);
    stream.WriteRecord(Id(RecordId::Continue), piece.data(),
                       static_cast<std::uint16_t>(piece.size()));
    at += n;
  }
  if (runs_.empty()) return;
  std::vector<std::uint8_t> runs;
  for (const auto& r : runs_) runs.insert(runs.end(), r.begin(), r.end());
  // Some writers give a text one run, its first; it keeps its font, and the
  // end follows it, or the text's first run would become its end.
  if (runs_.size() == 1) runs.resize(16, 0);
  // The closing run's position becomes the text length whatever it held before. With two runs the
  // buffer has 16 bytes, so the word goes to offset 8.
  PutLe16(runs.data() + runs.size() - 8, static_cast<std::uint16_t>(text_.size()));
  if (runs.size() > stream.MaxRecordData())
    throw Exception("Formatting runs of " + std::to_string(runs_.size()) +
                    " entries, more than one record holds");
  stream.WriteRecord(Id(RecordId::Continue), runs.data(), static_cast<std::uint16_t>(runs.size()));
}

void TShapeOutsideMsoBaseText::SaveToStream(TXLSStream& stream) const { WriteText(stream); }

void TShapeOutsideMsoBaseText::CopyTextTo(TShapeOutsideMsoBaseText& dest) const {
  dest.Options = Options;
  dest.txo_ = txo_;
  dest.text_ = text_;
  dest.runs_ = runs_;
}

std::unique_ptr<TShapeOutsideMso> TShapeOutsideMsoBaseText::NewCopy() const {
  auto copy = std::make_unique<TShapeOutsideMsoBaseText>();
  CopyTextTo(*copy);
  return copy;
}

// A client class with fields of its own needs its own NewCopy; the inherited one would create a
// plain text client and lose the note's data.
std::unique_ptr<TShapeOutsideMso> TShapeOutsideMsoNote::NewCopy() const {
  auto copy = std::make_unique<TShapeOutsideMsoNote>();
  CopyTextTo(*copy);
  copy->Col = Col;
  copy->Row = Row;
  copy->NoteOptions = NoteOptions;
  copy->Author = Author;
  copy->HasNoteRecord = HasNoteRecord;
  return copy;
}

// --- Button -------------------------------------------------------------------

std::u16string TShapeControlButton::GetMacroName() const {
  // macro_ starts with the formula's length word and 4 more bytes, so the token stands at 6, its
  // EXTERNSHEET index at 7 and the name's position at 9. The size test, 6 + 7 = 13 bytes, covers
  // the reads below.
  const TInternalNames* names = drawing_ != nullptr ? drawing_->Names() : nullptr;
  if (names == nullptr || macro_.size() < 6 + kNameXSize || Le16(macro_.data()) != kNameXSize ||
      !IsTokenOfClass(macro_[6], kTokenNameX))
    return {};
  // A name of another book, or of an entry the book does not have, is none
  // of this workbook's names.
  const TSupBook* book = names->Handler().ExternalNames().BookOf(Le16(macro_.data() + 7));
  if (book == nullptr || book->BookKind != kSupBookSelf) return {};
  const std::size_t position = Le16(macro_.data() + 9);
  // Position 1 is the first name, at index 0; 0 and positions past Count give an empty string.
  if (position < 1 || position > names->Count()) return {};
  return names->GetItem(static_cast<std::int32_t>(position - 1)).Name();
}

void TShapeControlButton::SetMacroName(std::u16string_view name) {
  TInternalNames* names = drawing_ != nullptr ? drawing_->Names() : nullptr;
  // An unknown name, or a button without a names table, throws before anything is changed or
  // added.
  const std::int32_t index = names != nullptr ? names->FindName(name) : -1;
  if (index < 0) throw Exception("Can not find Name " + Utf16ToUtf8(name));
  // The entry of the book's own SUPBOOK that stands for the book rather than
  // its sheets, as for the names of other books.
  TFormulaHandler& handler = names->Handler();
  const std::int32_t ext =
      handler.ExternalNames().AddInternalSheets(kSheetOfBook, kSheetOfBook, handler.SheetCount());
  // For the name at index 2 the bytes are 07 00, four zeros, 39, the EXTERNSHEET index, 03 00 and
  // 00 00: 13 bytes in the layout GetMacroName reads.
  std::vector<std::uint8_t> macro;
  AppendLe16(macro, static_cast<std::uint16_t>(kNameXSize));
  macro.insert(macro.end(), 4, 0);
  macro.push_back(kTokenNameX);
  AppendLe16(macro, static_cast<std::uint16_t>(ext));
  AppendLe16(macro, static_cast<std::uint16_t>(index + 1));
  AppendLe16(macro, 0);
  macro_ = std::move(macro);
  modified_ = true;
}

// macro_ is emptied first, so an OBJ record without kFtMacro leaves no macro from before. If a
// sub-record type occurs twice, the last one counts.
void TShapeControlButton::ParseObjData(const TBaseRecordStorage& obj) {
  macro_.clear();
  for (std::size_t i = 0; i < obj.Count(); ++i) {
    const TStorageRecord& r = obj.GetRec(i);
    if (r.Id == kFtCmo) {
      cmo_ = r.Data;
      ObjId = r.Word(2);
      Options = r.Word(4);
    } else if (r.Id == kFtMacro) {
      macro_ = r.Data;
    }
  }
  modified_ = false;
}

void TShapeControlButton::SetCaption(std::u16string text) {
  // A button without text has loaded no runs, so InitNew creates them; clearing the flag lets
  // SaveToStream write the text records.
  if (withoutText_) {
    InitNew();
    withoutText_ = false;
  }
  SetText(std::move(text));
}

void TShapeControlButton::LoadFromStream(TXLSStream& stream) {
  // With withoutText_ set no text records are expected, and reading them would take those of the
  // next object.
  if (!withoutText_) TShapeOutsideMsoBaseText::LoadFromStream(stream);
}

void TShapeControlButton::SaveToStream(TXLSStream& stream) const {
  // While unmodified, the OBJ record is left to the shape, and just the text is written here.
  if (modified_) {
    std::vector<std::uint8_t> obj;
    PutCmo(obj, 7, ObjId, Options, cmo_);
    if (!macro_.empty()) {
      AppendLe16(obj, kFtMacro);
      AppendLe16(obj, static_cast<std::uint16_t>(macro_.size()));
      obj.insert(obj.end(), macro_.begin(), macro_.end());
    }
    AppendLe16(obj, kFtEnd);
    AppendLe16(obj, 0);
    WriteObjRecord(stream, obj);
  }
  if (!withoutText_) WriteText(stream);
}

// --- List box -----------------------------------------------------------------

TShapeControlListBox::TShapeControlListBox()
    : sbs_{0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 5, 0, 0, 0, 16, 0, 1, 0},
      linkFmla_{0x24, 1, 0, 1, 0},
      sourceFmla_{0x25, 0, 0, 5, 0, 0, 0, 0, 0} {
  // The formulas above link a new box to row 1, column 1 and list rows 0 to 5 of column 0, so the
  // getters and setters work on it at once.
  Options = 0x2011;
}

void TShapeControlListBox::ParseObjData(const TBaseRecordStorage& obj) {
  macro_.clear();
  // A read box holds only the link and range its file gives in the forms
  // read here, never a new box's defaults: one without them refuses them.
  linkFmla_.clear();
  sourceFmla_.clear();
  selection_.clear();
  linkRead_.reset();
  listRead_.reset();
  for (std::size_t i = 0; i < obj.Count(); ++i) {
    const TStorageRecord& r = obj.GetRec(i);
    const std::vector<std::uint8_t>& d = r.Data;
    switch (r.Id) {
      case kFtCmo:
        cmo_ = d;
        ObjId = r.Word(2);
        Options = r.Word(4);
        break;
      case kFtSbs:
        sbs_ = d;
        break;
      case kFtSbsFmla:
        // The raw bytes are kept because SaveToStream falls back on them when the formula has a
        // form not taken here. The formula's length is at 0 and its token at 6, so a 5-byte
        // reference needs 6 + 5 = 11 bytes.
        linkRead_ = d;
        if (d.size() >= 11 && Le16(d.data()) == 5) linkFmla_.assign(d.begin() + 6, d.begin() + 11);
        break;
      case kFtLbsData:
        listRead_ = d;
        // With a 9-byte area formula the fixed part is 24 bytes: formula at 8, pad byte at 17,
        // then line count, selected item and flags at 18, 20 and 22. A formula of another length
        // leaves sourceFmla_ empty.
        if (d.size() >= 24 && Le16(d.data() + 2) == 9) {
          fmlaSize_ = Le16(d.data());
          std::copy_n(d.begin() + 4, 4, lbsUnused_.begin());
          sourceFmla_.assign(d.begin() + 8, d.begin() + 17);
          pad_ = d[17];
          lines_ = Le16(d.data() + 18);
          selected_ = Le16(d.data() + 20);
          lbsFlags_ = Le16(d.data() + 22);
          // With either of the 0x30 bits set, one byte per line follows: 6 lines need 30 bytes. If
          // the data is shorter, selection_ stays empty rather than being read past the end.
          if ((lbsFlags_ & 0x30) != 0 && d.size() >= 24u + lines_)
            selection_.assign(d.begin() + 24, d.begin() + 24 + lines_);
        }
        break;
      case kFtMacro:
        macro_ = d;
        break;
      default:
        break;
    }
  }
  modified_ = false;
}

void TShapeControlListBox::GetDestCell(int& col, int& row) const {
  if (linkFmla_.size() != 5 || !IsTokenOfClass(linkFmla_[0], 0x24))
    throw Exception("Unknown SBS formula.");
  row = Le16(linkFmla_.data() + 1);
  // The high bits of the column word mark a relative reference.
  col = Le16(linkFmla_.data() + 3) & 0x3FFF;
}

void TShapeControlListBox::SetDestCell(int col, int row) {
  int c = 0, r = 0;
  // Reading the present cell first refuses a formula of unknown form. Setting the same cell again
  // leaves modified_ alone, so it does not cause the OBJ record to be rebuilt.
  GetDestCell(c, r);
  if (c == col && r == row) return;
  PutLe16(linkFmla_.data() + 1, static_cast<std::uint16_t>(row));
  // The two high bits survive: column word 0xC001 set to column 4 becomes 0xC004.
  const std::uint16_t flags = Le16(linkFmla_.data() + 3) & 0xC000;
  PutLe16(linkFmla_.data() + 3, static_cast<std::uint16_t>(flags | (col & 0x3FFF)));
  modified_ = true;
}

void TShapeControlListBox::GetSourceArea(int& col1, int& row1, int& col2, int& row2) const {
  if (sourceFmla_.size() != 9 || !IsTokenOfClass(sourceFmla_[0], 0x25))
    throw Exception("Unknown LBS formula.");
  // The formula stores both rows before both columns, unlike the parameters.
  row1 = Le16(sourceFmla_.data() + 1);
  row2 = Le16(sourceFmla_.data() + 3);
  col1 = Le16(sourceFmla_.data() + 5) & 0x3FFF;
  col2 = Le16(sourceFmla_.data() + 7) & 0x3FFF;
}

void TShapeControlListBox::SetSourceArea(int col1, int row1, int col2, int row2) {
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  GetSourceArea(c1, r1, c2, r2);
  if (c1 == col1 && r1 == row1 && c2 == col2 && r2 == row2) return;
  auto put = [this](std::size_t at, int v, bool col) {
    const std::uint16_t flags = col ? Le16(sourceFmla_.data() + at) & 0xC000 : 0;
    PutLe16(sourceFmla_.data() + at,
            static_cast<std::uint16_t>(flags | (v & (col ? 0x3FFF : 0xFFFF))));
  };
  put(1, row1, false);
  put(3, row2, false);
  put(5, col1, true);
  put(7, col2, true);
  modified_ = true;
}

void TShapeControlListBox::SaveToStream(TXLSStream& stream) const {
  if (!modified_) return;  // the shape wrote the OBJ as read; nothing follows
  std::vector<std::uint8_t> obj;
  PutCmo(obj, combo_ ? 0x14 : 0x12, ObjId, Options, cmo_);
  AppendLe16(obj, kFtSbs);
  AppendLe16(obj, 0x14);
  for (std::size_t i = 0; i < 20; ++i) obj.push_back(i < sbs_.size() ? sbs_[i] : 0);
  if (!macro_.empty()) {
    AppendLe16(obj, kFtMacro);
    AppendLe16(obj, static_cast<std::uint16_t>(macro_.size()));
    obj.insert(obj.end(), macro_.begin(), macro_.end());
  }
  // The part of a read box that its setters could not take goes back as read.
  if (!linkFmla_.empty()) {
    // For a 5-byte reference the sub-record has 11 data bytes: the length word 5, 4 zeros and the
    // formula, as ParseObjData expects.
    AppendLe16(obj, kFtSbsFmla);
    AppendLe16(obj, static_cast<std::uint16_t>(6 + linkFmla_.size()));
    AppendLe16(obj, static_cast<std::uint16_t>(linkFmla_.size()));
    obj.insert(obj.end(), 4, 0);
    obj.insert(obj.end(), linkFmla_.begin(), linkFmla_.end());
  } else if (linkRead_) {
    AppendLe16(obj, kFtSbsFmla);
    AppendLe16(obj, static_cast<std::uint16_t>(linkRead_->size()));
    obj.insert(obj.end(), linkRead_->begin(), linkRead_->end());
  }
  AppendLe16(obj, kFtLbsData);
  AppendLe16(obj, 0x1FDE);
  if (sourceFmla_.empty()) {
    if (listRead_) obj.insert(obj.end(), listRead_->begin(), listRead_->end());
    // After list data the closing is a single zero word, not a 4-byte end marker.
    AppendLe16(obj, 0);
    WriteObjRecord(stream, obj);
    return;
  }
  AppendLe16(obj, fmlaSize_);
  AppendLe16(obj, static_cast<std::uint16_t>(sourceFmla_.size()));
  obj.insert(obj.end(), lbsUnused_.begin(), lbsUnused_.end());
  obj.insert(obj.end(), sourceFmla_.begin(), sourceFmla_.end());
  obj.push_back(pad_);
  AppendLe16(obj, lines_);
  AppendLe16(obj, 2);  // the selected item a changed list box is written with
  AppendLe16(obj, lbsFlags_);
  obj.insert(obj.end(), selection_.begin(), selection_.end());
  AppendLe16(obj, 0);
  // A list box ends with the word above; a combo box has ten more bytes.
  if (combo_) {
    for (std::uint8_t b : {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A})
      obj.push_back(b);
  }
  WriteObjRecord(stream, obj);
}

// --- Chart --------------------------------------------------------------------

TShapeOutsideMsoChart::TShapeOutsideMsoChart(TXFonts* fonts, TEscherGroup* group, int nestLevel)
    : TChartOwner(fonts, group, nestLevel), root_(nullptr, Id(ChartRecordId::Root)) {
  // The root is built without a parent and is tied to this client by address, so the client must
  // stay in place as long as the root is used.
  root_.SetOwner(this);
}

void TShapeOutsideMsoChart::LoadFromStream(TXLSStream& stream) {
  // The depth is checked before any record is read, which bounds the recursion when a chart holds
  // a drawing with further charts.
  if (NestLevel() > kMaxDrawingNesting)
    throw Exception("Charts nested deeper than " + std::to_string(kMaxDrawingNesting));
  TRecordHeader h;
  if (stream.ReadHeader(h) < 4 || !IsSubstreamBof(h.Id) || h.Length < 4 ||
      h.Length > stream.MaxRecordData())
    throw Exception("Expected record missing: BOF of a chart");
  std::vector<std::uint8_t> bof(h.Length);
  // Some writers encipher an embedded chart's BOF like any record data.
  if (stream.ReadBofData(bof.data(), h.Length) != h.Length || Le16(bof.data() + 2) != kBofChart)
    throw Exception("Expected record missing: BOF of a chart");
  // The BOF has already been taken from the stream, so it is handed to the root separately before
  // the root reads the rest.
  root_.AddRecord(h.Id, bof);
  root_.LoadFromStream(stream);
}

void TShapeOutsideMsoChart::SaveToStream(TXLSStream& stream) const {
  // Readers take the records after the OBJ for the chart up to an EOF: an
  // empty chart would swallow the sheet's own.
  if (root_.Count() == 0) throw Exception("Chart without records can not be written");
  root_.SaveToStream(stream);
}

}  // namespace xls
