/*
 * Keeps records in the order they are written and merges defaults with records read from a file.
 * AddDefault puts a record into pending_ and a slot pointing at it; StoreDefault and PlaceInternal
 * move it into records_ together with the run of defaults pending before it, so defaults the file
 * lacks still get their place. A moved entry stays in pending_ as null, which ends later runs.
 * Slots are plain pointers, so code that frees or replaces a record has to drop or repoint its
 * slot. FrameWithBofAndEof puts the frame around the finished list.
 */
#include "biff/RecordStorage2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"

namespace xls {

namespace {

[[noreturn]] void Raise(const char* format, std::uint16_t id) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(id));
  throw Exception(buf);
}

// The length in a record header is one 16-bit word.
constexpr std::size_t kMaxData = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// TStorageRecord

std::uint16_t TStorageRecord::Word(std::size_t offset, std::uint16_t fallback) const {
  // Both bytes must be there: a word at offset 2 needs 4 bytes of data, and a shorter record gives
  // the fallback.
  if (Data.size() < offset + 2) return fallback;
  return Le16(Data.data() + offset);
}

void TStorageRecord::SetWord(std::size_t offset, std::uint16_t value) {
  PutLe16At(AtLeast(offset + 2), offset, value);
}

double TStorageRecord::Double(std::size_t offset, double fallback) const {
  if (Data.size() < offset + 8) return fallback;
  return LeF64(Data.data() + offset);
}

void TStorageRecord::SetDouble(std::size_t offset, double value) {
  PutLeF64(AtLeast(offset + 8).data() + offset, value);
}

// Grows the data with zeros and never shrinks it. The span covers the whole data, which may be
// longer than length. Growing can move the bytes, so earlier pointers into Data must not be used
// afterwards.
std::span<std::uint8_t> TStorageRecord::AtLeast(std::size_t length) {
  if (length > kMaxData) throw Exception("[int] Record too long: " + std::to_string(length));
  if (Data.size() < length) Data.resize(length, 0);
  return Data;
}

// ---------------------------------------------------------------------------
// TBaseRecordStorage

TStorageRecord& TBaseRecordStorage::AddRec(std::uint16_t id, std::span<const std::uint8_t> data) {
  return AddRec(id, data.data(), data.size());
}

// The returned reference stays good while the list grows, because the list holds pointers and not
// the records themselves. With a length of 0, data is not touched.
TStorageRecord& TBaseRecordStorage::AddRec(std::uint16_t id, const void* data, std::size_t length) {
  if (length > kMaxData) throw Exception("[int] Record too long: " + std::to_string(length));
  auto rec = std::make_unique<TStorageRecord>();
  rec->Id = id;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (length > 0) rec->Data.assign(p, p + length);
  records_.push_back(std::move(rec));
  return *records_.back();
}

void TBaseRecordStorage::WriteRec(std::size_t index, TXLSStream& stream) const {
  const TStorageRecord& rec = GetRec(index);
  stream.WriteWord(rec.Id);
  stream.WriteWord(rec.Length());
  if (!rec.Data.empty()) stream.Write(rec.Data.data(), rec.Length());
}

void TBaseRecordStorage::WriteAll(TXLSStream& stream) const {
  for (std::size_t i = 0; i < records_.size(); ++i) WriteRec(i, stream);
}

std::size_t TBaseRecordStorage::DataSize() const {
  std::size_t n = 0;
  // The 4 bytes are the id and length words WriteRec puts before the data.
  for (const auto& r : records_) n += r->Data.size() + 4;
  return n;
}

// The target gets records of its own, appended after those it has. It must be another storage,
// since appending to the list being walked would invalidate the loop.
void TBaseRecordStorage::CopyTo(TBaseRecordStorage& target) const {
  for (const auto& r : records_) target.AddRec(r->Id, r->Data);
}

std::vector<std::uint16_t> TBaseRecordStorage::Ids() const {
  std::vector<std::uint16_t> ids;
  ids.reserve(records_.size());
  for (const auto& r : records_) ids.push_back(r->Id);
  return ids;
}

// ---------------------------------------------------------------------------
// TRecordStorageDefault

namespace {
// More than the longest default list holds.
constexpr std::size_t kDefaultListRoom = 40;
}  // namespace

void TRecordStorageDefault::Clear() {
  TBaseRecordStorage::Clear();
  pending_.clear();
  slots_.clear();
}

TStorageRecord& TRecordStorageDefault::AddDefault(std::uint16_t id, std::size_t size) {
  // Room for a whole default list at once: a book of many sheets builds one
  // list per sheet.
  if (pending_.empty()) {
    pending_.reserve(kDefaultListRoom);
    slots_.reserve(kDefaultListRoom);
  }
  auto rec = std::make_unique<TStorageRecord>();
  rec->Id = id;
  rec->Data.assign(size, 0);
  // The pointer in the slot survives the later move to records_: only the ownership moves, not the
  // record.
  TStorageRecord* p = rec.get();
  pending_.push_back(std::move(rec));
  slots_.emplace_back(id, p);
  return *p;
}

TStorageRecord& TRecordStorageDefault::AddDefault(std::uint16_t id,
                                                  std::initializer_list<std::uint8_t> data) {
  TStorageRecord& rec = AddDefault(id, data.size());
  std::copy(data.begin(), data.end(), rec.Data.begin());
  return rec;
}

TStorageRecord& TRecordStorageDefault::AddDefaultWord(std::uint16_t id, std::uint16_t value) {
  TStorageRecord& rec = AddDefault(id, 2);
  rec.SetWord(0, value);
  return rec;
}

TStorageRecord* TRecordStorageDefault::Slot(std::uint16_t id) {
  for (auto& [slotId, rec] : slots_) {
    if (slotId == id) return rec;
  }
  return nullptr;
}

const TStorageRecord* TRecordStorageDefault::Slot(std::uint16_t id) const {
  for (const auto& [slotId, rec] : slots_) {
    if (slotId == id) return rec;
  }
  return nullptr;
}

// The setters come through here and raise when there is no slot, while the getters answer with a
// fallback.
TStorageRecord& TRecordStorageDefault::Need(std::uint16_t id) {
  TStorageRecord* rec = Slot(id);
  if (rec == nullptr) Raise("[int] Unknown default record %.4X", id);
  return *rec;
}

std::vector<std::uint16_t> TRecordStorageDefault::PendingIds() const {
  std::vector<std::uint16_t> ids;
  for (const auto& r : pending_) {
    if (r) ids.push_back(r->Id);
  }
  return ids;
}

// Gives -1 once the record has left pending_. rec must not be null, as it would match an entry
// already taken.
std::ptrdiff_t TRecordStorageDefault::PendingPos(const TStorageRecord* rec) const {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].get() == rec) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Searches by pointer rather than trusting ListIndex: StoreDefault and BringFollower shift records
// without renumbering them, so between renumberings only the sign of ListIndex is reliable.
std::ptrdiff_t TRecordStorageDefault::ListPos(const TStorageRecord* rec) const {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].get() == rec) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

void TRecordStorageDefault::Append(std::unique_ptr<TStorageRecord> rec) {
  rec->ListIndex = static_cast<std::int32_t>(records_.size());
  records_.push_back(std::move(rec));
}

void TRecordStorageDefault::MoveDefault(TStorageRecord* record) {
  for (auto& [slotId, rec] : slots_) {
    if (slotId == record->Id) {
      rec = record;
      return;
    }
  }
  Raise("[int] Unknown move default record %.4X", record->Id);
}

// Moves the pending defaults before position n (back to the nearest empty
// entry) into the record list, in pending order. Position n itself is left
// to the caller, which has taken it out already.
void TRecordStorageDefault::MoveRunBefore(std::size_t n) {
  // With pending A B C D E, storing C moves A and B ahead of it. Storing E next stops at C's empty
  // entry and moves only D.
  std::size_t first = n;
  while (first > 0 && pending_[first - 1]) --first;
  for (std::size_t i = first; i < n; ++i) {
    TStorageRecord* p = pending_[i].get();
    p->Supplied = true;
    Append(std::move(pending_[i]));
    MoveDefault(p);
  }
}

// There are three cases. A default still pending takes the data and enters the list behind its
// run; one already listed takes the data and moves to the end unless it belongs to the head;
// otherwise a new record is appended and the slot repointed.
void TRecordStorageDefault::StoreDefault(std::uint16_t id, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxData)
    throw Exception("[int] Record too long: " + std::to_string(data.size()));
  std::uint16_t slotId = id;
  if (IsPlaceholder(id) || Slot(id) == nullptr) {
    // A placeholder or an id without a slot raises, except that an id with low byte 0x09, such as
    // 0x0409, falls back to the BOF slot. The record then keeps the slot's id, not the one passed
    // in.
    if ((id & 0xFF) != 0x09 || Slot(Id(RecordId::Bof)) == nullptr) {
      Raise("[int] Unknown default record %.4X", id);
    }
    slotId = Id(RecordId::Bof);
  }
  TStorageRecord* old = Slot(slotId);
  // The default's own record takes the data: a book of many sheets replaces
  // a default per record read, and nothing that holds the slot's record
  // loses it.
  const auto take = [&data](TStorageRecord& rec) {
    const std::uint8_t* begin = rec.Data.data();
    // The data may be a view into this very record. Assigning a vector from its own elements is
    // not allowed, so a separate copy is built first.
    if (data.data() >= begin && data.data() < begin + rec.Data.size()) {
      rec.Data = std::vector<std::uint8_t>(data.begin(), data.end());
    } else {
      rec.Data.assign(data.begin(), data.end());
    }
  };
  if (const std::ptrdiff_t pend = PendingPos(old); pend >= 0) {
    std::unique_ptr<TStorageRecord> rec = std::move(pending_[static_cast<std::size_t>(pend)]);
    take(*rec);
    // The run goes in before the record itself, which keeps the pending order in the list.
    MoveRunBefore(static_cast<std::size_t>(pend));
    Append(std::move(rec));
    return;
  }
  if (const std::ptrdiff_t at = ListPos(old); at >= 0) {
    take(*old);
    if (StaysInHead(at)) return;
    // The record moves to the end, where the file has it now. The slot needs no change, as it is
    // still the same record.
    std::unique_ptr<TStorageRecord> rec = std::move(records_[static_cast<std::size_t>(at)]);
    records_.erase(records_.begin() + at);
    Append(std::move(rec));
    BringFollower(old->Id);
    return;
  }
  auto rec = std::make_unique<TStorageRecord>();
  rec->Id = old->Id;
  rec->Data.assign(data.begin(), data.end());
  TStorageRecord* p = rec.get();
  Append(std::move(rec));
  MoveDefault(p);
}

// A slot that must stand right after another one (SELECTION after WINDOW2)
// follows it when it moves to the end of the list; once read from the file,
// the follower takes its own place again.
void TRecordStorageDefault::BringFollower(std::uint16_t id) {
  const std::uint16_t follower = FollowerOf(id);
  if (follower == 0) return;
  // A follower without a slot gives a null pointer, which matches no record, and one still pending
  // is not in the list; both yield -1 and are left alone.
  const std::ptrdiff_t at = ListPos(Slot(follower));
  if (at < 0) return;
  std::unique_ptr<TStorageRecord> moved = std::move(records_[static_cast<std::size_t>(at)]);
  records_.erase(records_.begin() + at);
  records_.push_back(std::move(moved));
}

// Once the body's placeholder is in the list, a record read for a slot ahead
// of it (the file had it after its cells or after WINDOW2) keeps that slot's
// place: appended, it would follow the body.
bool TRecordStorageDefault::StaysInHead(std::ptrdiff_t at) const {
  const std::uint16_t body = BodyPlaceholder();
  if (body == 0) return false;
  const std::ptrdiff_t bodyAt = ListPos(Slot(body));
  // With the body at position 5, a record at 2 stays where it is, while one at 7 may move to the
  // end.
  return bodyAt >= 0 && at < bodyAt;
}

// Puts a placeholder at the present end of the list, behind the defaults pending before it, so
// records appended later follow it. Asking again changes nothing.
void TRecordStorageDefault::PlaceInternal(std::uint16_t id) {
  TStorageRecord* rec = IsPlaceholder(id) ? Slot(id) : nullptr;
  if (rec == nullptr) Raise("[int] Unknown int. default record %.4X", id);
  // Placed already (the common case: every cell record asks): only pending
  // records have no list index.
  if (rec->ListIndex >= 0) return;
  const std::ptrdiff_t pend = PendingPos(rec);
  if (pend < 0) return;
  std::unique_ptr<TStorageRecord> owned = std::move(pending_[static_cast<std::size_t>(pend)]);
  MoveRunBefore(static_cast<std::size_t>(pend));
  Append(std::move(owned));
}

void TRecordStorageDefault::FrameWithBofAndEof() {
  const std::uint16_t eofId = Id(RecordId::Eof);
  if (const TStorageRecord* eof = Slot(eofId); eof != nullptr && eof->ListIndex < 0) {
    const std::vector<std::uint8_t> data = eof->Data;
    // Storing EOF with its own bytes leaves its data as it was, but brings in the run of defaults
    // still pending before it.
    StoreDefault(eofId, data);
  }
  TStorageRecord* bof = Slot(Id(RecordId::Bof));
  if (bof == nullptr) return;
  if (const std::ptrdiff_t at = ListPos(bof); at > 0) {
    // Only BOF changes its relative place: A B BOF C becomes BOF A B C.
    std::rotate(records_.begin(), records_.begin() + at, records_.begin() + at + 1);
  } else if (at < 0) {
    const std::ptrdiff_t pend = PendingPos(bof);
    if (pend < 0) return;
    // BOF was never stored, so its default goes straight to the front. This bypasses Append, and
    // the loop below gives it its list index.
    records_.insert(records_.begin(), std::move(pending_[static_cast<std::size_t>(pend)]));
  } else {
    return;
  }
  // Everything behind the new front has shifted, so each ListIndex is set to the true position
  // again.
  for (std::size_t i = 0; i < records_.size(); ++i)
    records_[i]->ListIndex = static_cast<std::int32_t>(i);
}

// Leaves just the defaults still pending, in their order. The slots are sorted out before the list
// is cleared, because ListPos can find only records that are still in it.
void TRecordStorageDefault::FlushDefaults() {
  // Records already in the list are freed; a slot that stood for one of them
  // is dropped rather than left pointing at freed memory.
  std::erase_if(slots_, [this](const auto& slot) { return ListPos(slot.second) >= 0; });
  records_.clear();
  for (auto& r : pending_) {
    if (r) Append(std::move(r));
  }
}

bool TRecordStorageDefault::GetBool(std::uint16_t id) const {
  const TStorageRecord* rec = Slot(id);
  // Only a word of exactly 1 is true; 2, a record shorter than a word and a missing slot all give
  // false.
  return rec != nullptr && rec->Word(0, 0) == 1;
}

void TRecordStorageDefault::SetBool(std::uint16_t id, bool value) {
  Need(id).SetWord(0, static_cast<std::uint16_t>(value ? 1 : 0) & 0x7F);
}

std::uint16_t TRecordStorageDefault::GetWord(std::uint16_t id, std::uint16_t fallback) const {
  const TStorageRecord* rec = Slot(id);
  // The fallback serves both a missing slot and a record too short for a word.
  return rec == nullptr ? fallback : rec->Word(0, fallback);
}

void TRecordStorageDefault::SetWord(std::uint16_t id, std::uint16_t value) {
  Need(id).SetWord(0, value);
}

// ---------------------------------------------------------------------------
// Accessors

std::string TRecordStorageGlobals::GetUserName() const {
  const TStorageRecord* rec = Slot(Id(RecordId::WriteAccess));
  // The text starts at byte 3, so a record of 3 bytes or fewer holds no name.
  if (rec == nullptr || rec->Data.size() <= 3) return {};
  // At most 112 bytes count, which leaves 109 for the name. The length in byte 0 is not consulted;
  // trimming finds the end.
  const std::size_t end = std::min<std::size_t>(rec->Data.size(), 112);
  std::string name(rec->Data.begin() + 3, rec->Data.begin() + static_cast<std::ptrdiff_t>(end));
  // Strips NULs and control characters as well as spaces. Taking the byte as unsigned keeps
  // characters from 0x80 up from comparing as negative and being stripped.
  auto blank = [](unsigned char c) { return c <= 0x20; };
  while (!name.empty() && blank(static_cast<unsigned char>(name.back()))) name.pop_back();
  std::size_t lead = 0;
  while (lead < name.size() && blank(static_cast<unsigned char>(name[lead]))) ++lead;
  return name.substr(lead);
}

void TRecordStorageGlobals::SetUserName(const std::string& name) {
  TStorageRecord& rec = Need(Id(RecordId::WriteAccess));
  // 109 is the 112 bytes less the 3 before the text; a longer name is cut. For "ABC", byte 0 is 3,
  // bytes 3 to 5 hold the letters and the rest stays 0x20, which GetUserName trims off.
  const std::size_t n = std::min<std::size_t>(name.size(), 109);
  rec.Data.assign(112, 0x20);
  rec.Data[0] = static_cast<std::uint8_t>(n);
  rec.Data[1] = 0;
  rec.Data[2] = 0;
  std::memcpy(rec.Data.data() + 3, name.data(), n);
}

double TRecordStorageSheet::GetDelta() const {
  const TStorageRecord* rec = Slot(Id(RecordId::Delta));
  return rec == nullptr ? 0.001 : rec->Double(0, 0.001);
}

void TRecordStorageSheet::SetDelta(double v) { Need(Id(RecordId::Delta)).SetDouble(0, v); }

void TRecordStorageSheet::SetDimensions(std::uint32_t firstRow, std::uint32_t lastRowPlus1,
                                        std::uint16_t firstCol, std::uint16_t lastColPlus1) {
  TStorageRecord& rec = Need(Id(RecordId::Dimensions));
  auto put16 = [&rec](std::size_t at, std::uint32_t v) {
    PutLe16At(rec.Data, at, static_cast<std::uint16_t>(v));
  };
  // The length of the record already in the slot decides the form.
  if (rec.Data.size() == 10) {
    // BIFF5 form: rows are 16-bit.
    put16(0, std::min<std::uint32_t>(firstRow, 0xFFFF));
    // Clamped rather than cut: 0x10000 becomes 0xFFFF, where the plain cast would store 0.
    put16(2, std::min<std::uint32_t>(lastRowPlus1, 0xFFFF));
    put16(4, firstCol);
    put16(6, lastColPlus1);
    return;
  }
  // A shorter record grows to 14 bytes; the last two are not set here.
  rec.AtLeast(14);
  put16(0, firstRow);
  put16(2, firstRow >> 16);
  put16(4, lastRowPlus1);
  // Rows are 32-bit here, written as two words with the low one first: 0x10000 puts 0 at offset 4
  // and 1 at offset 6.
  put16(6, lastRowPlus1 >> 16);
  put16(8, firstCol);
  put16(10, lastColPlus1);
}

}  // namespace xls
