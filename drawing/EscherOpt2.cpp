/*
 * Keeps a list of drawing properties and converts it to and from its stored form: a table of
 * 6-byte entries (a 2-byte id word with flags, a 4-byte value), followed by the data of the
 * complex entries in the same order. For a complex entry the value is normally the size of its
 * data, so edits keep the two in step. Lookups mask the flags off the id word and take the first
 * match. The header's instance count is stored apart from the list, and adding an item does not
 * update it.
 */
#include "drawing/EscherOpt2.h"

#include "biff/LittleEndian.h"
#include "biff/XLSStream2.h"
#include "drawing/EscherBytes2.h"
#include "drawing/EscherIds.h"
#include "drawing/EscherRecords2.h"
#include "workbook/Exception.h"

#include <optional>

namespace xls {

namespace {

constexpr char kLengthError[] = "Error when reading OPT items, Length <> 0";

// Stores the text as little-endian 16-bit units with a closing zero unit, so two characters take 6
// bytes and an empty text takes 2.
std::vector<std::uint8_t> StringData(std::u16string_view text) {
  std::vector<std::uint8_t> data;
  data.reserve(2 * text.size() + 2);
  for (char16_t c : text) AppendLe16(data, c);
  AppendLe16(data, 0);
  return data;
}

}  // namespace

// Duplicates are not looked for: a second item with the same id is written out, but lookups keep
// finding the first.
void TOPT::Add(std::uint16_t id, std::uint32_t value, bool isBlipId) {
  items_.push_back({static_cast<std::uint16_t>(id | (isBlipId ? kOptBlipId : 0)), value, {}});
}

// The data starts as `size` zero bytes for the caller to fill. Use the returned reference before
// adding another item, which may move the list's storage.
std::vector<std::uint8_t>& TOPT::AddComplex(std::uint16_t id, std::uint32_t size, bool isBlipId) {
  const auto word = static_cast<std::uint16_t>(id | kOptComplex | (isBlipId ? kOptBlipId : 0));
  items_.push_back({word, size, std::vector<std::uint8_t>(size)});
  return items_.back().Data;
}

// Sets the blip flag along with the complex one, which is why GetBlipId has to pass over complex
// items.
void TOPT::AddString(std::uint16_t id, std::u16string_view text) {
  std::vector<std::uint8_t> data = StringData(text);
  const auto size = static_cast<std::uint32_t>(data.size());
  items_.push_back(
      {static_cast<std::uint16_t>(id | kOptComplex | kOptBlipId), size, std::move(data)});
}

void TOPT::CopyTo(TOPT& dest) const {
  dest.items_.insert(dest.items_.end(), items_.begin(), items_.end());
  // The count becomes the number of items copied, which matches the destination's list when that
  // starts out empty.
  dest.instanceCount_ = static_cast<std::uint16_t>(items_.size());
}

int TOPT::IndexOf(std::uint16_t id) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if ((items_[i].IdWord & kOptIdMask) == id) return static_cast<int>(i);
  }
  return -1;
}

// The wider return type keeps -1 for a missing id apart from a stored 0xFFFFFFFF. For a complex
// item the result is its data size.
std::int64_t TOPT::GetValue(std::uint16_t id) const {
  const int i = IndexOf(id);
  if (i < 0) return -1;
  return items_[static_cast<std::size_t>(i)].Value;
}

// Does nothing when the id is missing, but throws through SetItemValue when the item is complex.
void TOPT::SetValue(std::uint16_t id, std::uint32_t value) {
  const int i = IndexOf(id);
  if (i >= 0) SetItemValue(static_cast<std::size_t>(i), value);
}

std::u16string TOPT::GetString(std::uint16_t id) const {
  const int i = IndexOf(id);
  if (i < 0) return {};
  const std::vector<std::uint8_t>& d = items_[static_cast<std::size_t>(i)].Data;
  if (d.size() < 2) return {};
  // Leaves out the closing zero unit: 6 data bytes give (6 - 2) / 2 = 2 characters. Data shorter
  // than one unit has already returned an empty text.
  std::u16string text((d.size() - 2) / 2, u'\0');
  for (std::size_t k = 0; k < text.size(); ++k) text[k] = Le16(d.data() + 2 * k);
  return text;
}

void TOPT::SetString(std::uint16_t id, std::u16string_view text) {
  const int i = IndexOf(id);
  if (i < 0) return;
  Item& item = items_[static_cast<std::size_t>(i)];
  item.Data = StringData(text);
  // The value has to follow the new data size, because a reader uses it to find where the next
  // item's data begins.
  item.Value = static_cast<std::uint32_t>(item.Data.size());
}

void TOPT::SetItemValue(std::size_t index, std::uint32_t value) {
  Item& item = items_.at(index);
  // A complex item's value describes its data, so overwriting it alone would make the written
  // table unreadable.
  if (Complex(item)) throw Exception("OPT value is complex");
  item.Value = value;
}

std::int64_t TOPT::GetBlipId() const {
  for (const Item& item : items_) {
    if ((item.IdWord & kOptBlipId) && !Complex(item)) return item.Value;
  }
  return -1;
}

void TOPT::SetBlipId(std::uint32_t value) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].IdWord & kOptBlipId) return SetItemValue(i, value);
  }
  throw Exception("Shape has no Blip Id");
}

std::uint32_t TOPT::GetTextId() const {
  const std::int64_t v = GetValue(kPropTextId);
  // A missing text id and a stored 0 look the same to the caller.
  return v < 0 ? 0 : static_cast<std::uint32_t>(v);
}

// Covers entries and data without the 8-byte record header, which callers add themselves.
std::uint64_t TOPT::GetDataSize() const {
  std::uint64_t size = 6 * static_cast<std::uint64_t>(items_.size());
  for (const Item& item : items_) size += item.Data.size();
  return size;
}

namespace {

// The data sizes of the complex properties of `count` entries at the start of
// `table`, when they fill the table exactly; empty otherwise. `withArrayHeaders`
// takes some writers' way with array properties: their value counts the
// elements' bytes without the array's 6-byte header (element count, count
// allocated, element size) in front of them. An array is known by that header
// alone, when its count times its element size is the value.
std::optional<std::vector<std::uint64_t>> ComplexSizes(std::span<const std::uint8_t> table,
                                                       std::size_t count, bool withArrayHeaders) {
  if (table.size() < 6 * count) return std::nullopt;
  std::vector<std::uint64_t> sizes(count, 0);
  // Data begins after the last entry, and `at` moves through it item by item. It is 64 bits wide
  // so that large 32-bit values cannot wrap it back into the table.
  std::uint64_t at = 6 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t idWord = Le16(table.data() + 6 * i);
    const std::uint32_t value = Le32(table.data() + 6 * i + 2);
    // Plain entries and complex ones with value 0 have no data, so their size stays 0.
    if ((idWord & kOptComplex) == 0 || value == 0) continue;
    std::uint64_t size = value;
    if (withArrayHeaders && at + 6 <= table.size()) {
      const std::uint8_t* header = table.data() + at;
      const std::uint32_t elements = Le16(header);
      const std::uint32_t allocated = Le16(header + 2);
      const std::uint16_t elementSize = Le16(header + 4);
      // 0xFFF0 stands for 4-byte elements.
      const std::uint32_t unit = elementSize == 0xFFF0 ? 4u : elementSize;
      // Three 4-byte elements with a value of 12 match, so the item takes 12 + 6 = 18 bytes. If
      // the value already included the header it would be 18, the product would not match, and
      // nothing would be added.
      if (elements <= allocated && elements * unit == value) size += 6;
    }
    sizes[i] = size;
    at += size;
    if (at > table.size()) return std::nullopt;
  }
  // Leftover bytes mean the sizes were misjudged, so an inexact fit is rejected as well.
  if (at != table.size()) return std::nullopt;
  return sizes;
}

}  // namespace

void TOPT::LoadFromStream(TEscherBytes& bytes, std::uint32_t length, std::uint16_t instanceCount) {
  instanceCount_ = instanceCount;
  if (length <= bytes.Left()) {
    const std::vector<std::uint8_t> table = bytes.Take(length);
    // The entries run as long as the table does, each complex one taking its
    // value in data bytes. When that does not give the header's count of
    // entries, that count with the arrays' headers outside their values is
    // tried first: reading on by the length would take array data for entries.
    std::size_t count = 0;
    std::int64_t remaining = length;
    // An entry is read while 6 bytes remain, and a complex one also uses up its value. A plain
    // entry and a complex one with 8 bytes make a table of 20, which goes 20, 14, 0 and gives a
    // count of 2.
    for (std::uint64_t at = 0; remaining >= 6; at += 6, ++count) {
      remaining -= 6;
      const std::uint16_t idWord = Le16(table.data() + at);
      if (idWord & kOptComplex) remaining -= Le32(table.data() + at + 2);
    }
    auto sizes = remaining == 0 ? ComplexSizes(table, count, false) : std::nullopt;
    // A table can fit exactly and still be misread. A plain entry and an array of value 12 with 18
    // bytes of data make 30 bytes; the walk leaves 6 and takes the array's header for a third
    // entry. With an instance count of 2 the retry sizes the array at 18 and fills the table. If
    // the retry fails, an exact fit found by length is kept.
    if (!sizes || count != instanceCount) {
      if (auto counted = ComplexSizes(table, instanceCount, true)) {
        count = instanceCount;
        sizes = std::move(counted);
      }
    }
    // Thrown before any item is added, so a bad table leaves the existing list as it was.
    if (!sizes) throw Exception(kLengthError);
    std::uint64_t at = 6 * count;
    for (std::size_t i = 0; i < count; ++i) {
      Item item;
      item.IdWord = Le16(table.data() + 6 * i);
      item.Value = Le32(table.data() + 6 * i + 2);
      const std::uint64_t size = (*sizes)[i];
      item.Data.assign(table.begin() + static_cast<std::ptrdiff_t>(at),
                       table.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
      items_.push_back(std::move(item));
    }
    return;
  }
  // A length the source cannot hold: the entries as far as they go, so that
  // the fault is the one they show.
  std::int64_t remaining = length;
  // Items loaded earlier already have their data, so the second pass starts at the first one added
  // here.
  const std::size_t first = items_.size();
  while (remaining > 0) {
    if (remaining < 6) throw Exception(kLengthError);
    Item item;
    item.IdWord = bytes.U16();
    item.Value = bytes.U32();
    remaining -= 6;
    // An oversized value drives this below 0, which ends the loop and fails the check after it.
    if (Complex(item)) remaining -= item.Value;
    items_.push_back(std::move(item));
  }
  if (remaining != 0) throw Exception(kLengthError);
  // Data follows the whole table of entries, so it cannot be read while the entries are.
  for (std::size_t i = first; i < items_.size(); ++i) {
    if (Complex(items_[i]) && items_[i].Value > 0) items_[i].Data = bytes.Take(items_[i].Value);
  }
}

void TOPT::LoadFromBuffer(std::span<const std::uint8_t> data, std::uint16_t instanceCount) {
  // The length is passed on as 32 bits, so a larger buffer would be cut short by the cast.
  if (data.size() > 0xFFFFFFFFu) throw Exception(kLengthError);
  TEscherBytes bytes(data);
  LoadFromStream(bytes, static_cast<std::uint32_t>(data.size()), instanceCount);
}

// Writes in two passes, entries first and data second, in the order LoadFromStream expects. The
// header takes the stored instance count, so callers that added items need to have updated it.
void TOPT::AppendTo(std::vector<std::uint8_t>& out, bool withHeader) const {
  const std::uint64_t size = GetDataSize();
  if (withHeader) {
    // Kept as an offset because resizing can move the buffer.
    const std::size_t at = out.size();
    out.resize(at + TMsoHeader::kSize);
    TMsoHeader{3, instanceCount_, Type(MsoType::Opt), static_cast<std::uint32_t>(size)}.Put(
        out.data() + at);
  }
  for (const Item& item : items_) {
    const std::size_t at = out.size();
    out.resize(at + 6);
    PutLe16(out.data() + at, item.IdWord);
    PutLe32(out.data() + at + 2, item.Value);
  }
  for (const Item& item : items_) out.insert(out.end(), item.Data.begin(), item.Data.end());
}

// Builds the record in memory and hands it to the stream in a single write.
void TOPT::SaveToStream(TXLSStream& stream) const {
  std::vector<std::uint8_t> out;
  out.reserve(TMsoHeader::kSize + static_cast<std::size_t>(GetDataSize()));
  AppendTo(out, true);
  stream.Write(out.data(), static_cast<std::uint32_t>(out.size()));
}

std::vector<std::uint8_t> TOPT::SaveToBuffer(bool withHeader) const {
  std::vector<std::uint8_t> out;
  AppendTo(out, withHeader);
  return out;
}

}  // namespace xls
