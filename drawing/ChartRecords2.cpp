/*
 * Reads a chart sub-stream into a tree of records, lets callers add and delete records, and writes
 * the tree back. LoadFromStream keeps a stack of open records: BEGIN pushes the last record read,
 * END pops it, and what comes between is appended to the top of the stack. SaveToStream recurses
 * over the children and restores the brackets, while WriteRecord refreshes font indexes and gel
 * frame data on the way out. Fonts and the drawing are reached through the root's owner, so
 * SetOwner has to come before loading.
 */
#include "drawing/ChartRecords2.h"

#include <string>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "drawing/EscherDrawing2.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace xls {

TChartOwner::TChartOwner(TXFonts* fonts, TEscherGroup* group, int nestLevel)
    : fonts_(fonts), group_(group), nestLevel_(nestLevel) {}

TChartOwner::~TChartOwner() = default;

TEscherDrawing& TChartOwner::NewOwnDrawing() {
  // Replacing the drawing frees the one before, so references from an earlier call or from
  // OwnDrawing() dangle afterwards.
  drawing_ = std::make_unique<TEscherDrawing>(group_, fonts_);
  drawing_->SetNestLevel(nestLevel_);
  return *drawing_;
}

void TChartOwner::DropOwnDrawing() { drawing_.reset(); }

// The parent pointer alone does not make the record a child: it joins the tree when Append or
// InsertRecord moves it into the parent's list.
TChartRecord::TChartRecord(TChartRecord* parent, std::uint16_t id,
                           std::span<const std::uint8_t> data)
    : id_(id), data_(data.begin(), data.end()), parent_(parent) {}

TChartRecord::~TChartRecord() = default;

void TChartRecord::GrowData(int delta) {
  // Signed arithmetic lets a shrink below zero be caught before the resize: 10 bytes with a delta
  // of -4 become 6, with -11 the call throws and the data stays as it was. Bytes gained are zero.
  // The upper limit is what the 16-bit Length() can express.
  const long size = static_cast<long>(data_.size()) + delta;
  if (size < 0 || size > 0xFFFF) throw Exception("[int] Chart record length out of range");
  data_.resize(static_cast<std::size_t>(size));
}

TChartRecord* TChartRecord::GetRoot() {
  // Climbs the parents and ends at null when the top record does not carry the root id, as in a
  // detached subtree.
  TChartRecord* r = this;
  while (r != nullptr && r->id_ != xls::Id(ChartRecordId::Root)) r = r->parent_;
  return r;
}

TChartOwner* TChartRecord::Owner() {
  TChartRecord* root = GetRoot();
  return root != nullptr ? root->owner_ : nullptr;
}

int TChartRecord::IndexOfRecId(std::uint16_t id) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->id_ == id) return static_cast<int>(i);
  return -1;
}

TChartRecord& TChartRecord::InsertRecord(int index, std::uint16_t id, std::uint16_t length,
                                         bool isUpdate) {
  std::unique_ptr<TChartRecord> rec = isUpdate ? std::make_unique<TChartRecordUpdate>(this, id)
                                               : std::make_unique<TChartRecord>(this, id);
  rec->data_.assign(length, 0);
  // An index at or past the end appends as a negative one does, so a caller may pass "position +
  // 1" of the last child without a check.
  if (index < 0 || static_cast<std::size_t>(index) >= children_.size())
    return Append(std::move(rec));
  auto it = children_.insert(children_.begin() + index, std::move(rec));
  return **it;
}

TChartRecord& TChartRecord::AddRecord(std::uint16_t id, std::span<const std::uint8_t> data) {
  return Append(std::make_unique<TChartRecord>(this, id, data));
}

bool TChartRecord::DeleteRecordById(std::uint16_t id) {
  const int at = IndexOfRecId(id);
  if (at < 0) return false;
  // Erasing frees the record with its whole subtree and moves later children down by one position.
  // Pointers to the other children stay valid, since the list holds them by unique_ptr, but
  // remembered positions and pointers into the freed subtree do not.
  children_.erase(children_.begin() + at);
  return true;
}

void TChartRecord::DeleteRecord(std::size_t index) {
  if (index >= children_.size()) throw Exception("[int] Chart record index out of range");
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
}

TXFont* TChartRecord::FindFontByIndex(std::uint16_t index) {
  TChartRecord* root = GetRoot();
  if (root == nullptr) return nullptr;
  // The comparison uses the index stored in the FBI's data, not the font's present one.
  // WriteRecord patches only a copy, so the stored index still matches what a FONTX read from the
  // same chart names, even after the font table was renumbered.
  for (const auto& c : root->children_) {
    if (c->id_ == xls::Id(ChartRecordId::Fbi) && c->font_ != nullptr && c->data_.size() >= 10 &&
        Le16(c->data_.data() + 8) == index)
      return c->font_;
  }
  return nullptr;
}

TChartRecord& TChartRecord::Append(std::unique_ptr<TChartRecord> child) {
  children_.push_back(std::move(child));
  return *children_.back();
}

void TChartRecord::LoadFromStream(TXLSStream& stream) {
  const std::uint32_t maxData = static_cast<std::uint32_t>(stream.MaxRecordData());
  std::vector<std::uint8_t> buffer(maxData);
  std::vector<TChartRecord*> levels{this};
  // Without an owner or its fonts, FONTX and FBI records are kept as plain bytes and written back
  // unchanged; an MSODRAWING can not be read at all then.
  TChartOwner* owner = Owner();
  TXFonts* fonts = owner != nullptr ? owner->Fonts() : nullptr;
  // Every record uses up at least its header, so the walk ends with the stream.
  for (;;) {
    TRecordHeader h;
    if (stream.ReadHeader(h) < 4) throw Exception("Chart sub-stream without EOF");
    // Checked before reading, because the shared buffer holds exactly maxData bytes.
    if (h.Length > maxData) throw Exception("Record too long in a chart sub-stream");
    TChartRecord& level = *levels.back();
    // A window on the shared buffer, which is filled only by the read that follows; a record
    // copies it on construction, so the next read can not change it.
    const std::span<const std::uint8_t> data{buffer.data(), h.Length};
    if (IsSubstreamBof(h.Id)) {
      // BOF data is held in clear, though some writers encipher it anyway.
      if (stream.ReadBofData(buffer.data(), h.Length) != h.Length)
        throw Exception("Chart sub-stream without EOF");
      level.Append(std::make_unique<TChartRecord>(&level, h.Id, data));
      continue;
    }
    if (h.Id == xls::Id(RecordId::MsoDrawing)) {
      if (owner == nullptr || owner->OwnDrawing() != nullptr)
        throw Exception("A second drawing in a chart sub-stream");
      // The place holder gets no data and only marks where the drawing goes among the records; the
      // owner's drawing consumes the record's content from the stream.
      level.Append(std::make_unique<TChartRecord>(&level, h.Id));
      owner->NewOwnDrawing().LoadFromStream(stream, h.Length);
      continue;
    }
    stream.ReadData(h, buffer.data(), h.Length);
    switch (h.Id) {
      case xls::Id(RecordId::Eof):
        // The EOF ends the sub-stream whatever the nesting: ENDs it lacks are
        // written back before it.
        levels.front()->Append(std::make_unique<TChartRecord>(levels.front(), h.Id, data));
        return;
      case xls::Id(ChartRecordId::Begin): {
        if (level.children_.empty())
          throw Exception("BEGIN without a record before it in a chart sub-stream");
        if (levels.size() >= kMaxChartNesting)
          throw Exception("Chart records nested deeper than " + std::to_string(kMaxChartNesting));
        // BEGIN opens the record read just before it at this level. The flag is set even if END
        // follows at once, so that an empty pair is written back.
        TChartRecord* last = level.children_.back().get();
        last->bracketed_ = true;
        levels.push_back(last);
        break;
      }
      case xls::Id(ChartRecordId::End):
        if (levels.size() == 1) throw Exception("END without BEGIN in a chart sub-stream");
        levels.pop_back();
        break;
      case xls::Id(ChartRecordId::FontX): {
        if (fonts == nullptr || h.Length < 2) {
          level.Append(std::make_unique<TChartRecord>(&level, h.Id, data));
          break;
        }
        const std::uint16_t index = Le16(buffer.data());
        // The chart's own FBI records come first, and the workbook's table is asked only when none
        // of those read so far names the index.
        TXFont* font = FindFontByIndex(index);
        if (font == nullptr) font = &fonts->GetItem(index);
        // A font a chart names is never merged away under it.
        font->SetUnique(true);
        level.Append(std::make_unique<TChartRecord>(&level, h.Id, data)).font_ = font;
        break;
      }
      case xls::Id(ChartRecordId::Fbi): {
        if (fonts == nullptr || h.Length < 10) {
          level.Append(std::make_unique<TChartRecord>(&level, h.Id, data));
          break;
        }
        TXFont* font = &fonts->GetItem(Le16(buffer.data() + 8));
        font->SetUnique(true);
        level.Append(std::make_unique<TChartRecord>(&level, h.Id, data)).font_ = font;
        break;
      }
      case xls::Id(ChartRecordId::GelFrame): {
        auto gel = std::make_unique<TChartRecordUpdate>(&level, h.Id, data);
        // Copied out before the loop, since each further piece is read into the same buffer and
        // overwrites it.
        std::vector<std::uint8_t> joined(data.begin(), data.end());
        // Peeking leaves the first record of another kind unread, for the main loop to handle.
        for (std::uint16_t next = stream.PeekRecId();
             next == xls::Id(ChartRecordId::GelFrame) || next == xls::Id(RecordId::Continue);
             next = stream.PeekRecId()) {
          TRecordHeader piece;
          stream.ReadHeader(piece);
          if (piece.Length > maxData) throw Exception("Record too long in a chart sub-stream");
          stream.ReadData(piece, buffer.data(), piece.Length);
          joined.insert(joined.end(), buffer.begin(), buffer.begin() + piece.Length);
        }
        gel->data_ = std::move(joined);
        level.Append(std::move(gel));
        break;
      }
      default:
        level.Append(std::make_unique<TChartRecord>(&level, h.Id, data));
        break;
    }
  }
}

void TChartRecord::WriteRecord(TXLSStream& stream) const {
  switch (id_) {
    case xls::Id(RecordId::MsoDrawing): {
      // Owner() climbs the tree through non-const methods, hence the cast. With no own drawing the
      // place holder writes nothing.
      TChartRecord* self = const_cast<TChartRecord*>(this);
      TChartOwner* owner = self->Owner();
      if (owner != nullptr && owner->OwnDrawing() != nullptr)
        owner->OwnDrawing()->SaveToStream(stream);
      return;
    }
    case xls::Id(ChartRecordId::FontX):
    case xls::Id(ChartRecordId::Fbi): {
      if (font_ == nullptr) break;
      // The font's index now, wherever the table has moved it.
      std::vector<std::uint8_t> data = data_;
      // The index is in bytes 8 and 9 of an FBI and in bytes 0 and 1 of a FONTX. LoadFromStream
      // attaches a font only to records long enough for that.
      PutLe16(data.data() + (id_ == xls::Id(ChartRecordId::Fbi) ? 8 : 0),
              static_cast<std::uint16_t>(font_->Index()));
      stream.WriteRecord(id_, data.data(), static_cast<std::uint16_t>(data.size()));
      return;
    }
    case xls::Id(ChartRecordId::GelFrame): {
      // The callback rebuilds the data it owns; the tree is otherwise left
      // as it is.
      if (auto* update = dynamic_cast<const TChartRecordUpdate*>(this); update && update->OnUpdate)
        update->OnUpdate(*parent_);
      // The full size is passed, not Length(): joined pieces may exceed 65535 bytes, which a
      // 16-bit length would cut off.
      stream.WriteSplitRecord(id_, data_.data(), static_cast<std::uint32_t>(data_.size()));
      return;
    }
    default:
      break;
  }
  stream.WriteHeader(id_, Length());
  if (!data_.empty()) stream.Write(data_.data(), Length());
}

void TChartRecord::SaveToStream(TXLSStream& stream) const {
  for (const auto& c : children_) {
    c->WriteRecord(stream);
    // A record without children gets a pair only if one was read after it; one with children gets
    // it in any case, including children added later by code.
    if (c->children_.empty() && !c->bracketed_) continue;
    stream.WriteHeader(xls::Id(ChartRecordId::Begin), 0);
    c->SaveToStream(stream);
    stream.WriteHeader(xls::Id(ChartRecordId::End), 0);
  }
}

}  // namespace xls
