#include "workbook/NumberFormats2.h"

#include <algorithm>

#include "biff/ByteReader.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/RecordText.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/CellFormats2.h"

#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr std::array<std::u16string_view, kBuiltInNumberFormatCount> kBuiltIn = {
    u"",
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"_($#,##0_);($#,##0)",
    u"_($#,##0_);[Red]($#,##0)",
    u"_($#,##0.00_);($#,##0.00)",
    u"_($#,##0.00_);[Red]($#,##0.00)",
    u"0%",
    u"0.00%",
    u"0.00E+00",
    u"# ?/?",
    u"# ?\?/??",
    u"m/d/yy",
    // Ids 15 and 17 as every reader takes them (a two-digit year, the
    // abbreviated month): a FORMAT record a copy writes for one must not
    // change what the file's cells on it show.
    u"d-mmm-yy",
    u"d-mmm",
    u"mmm-yy",
    u"h:mm AM/PM",
    u"h:mm:ss AM/PM",
    u"h:mm",
    u"h:mm:SS",
    u"m/d/yy h:mm",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",  // 23-36
    u"#,##0_);(#,##0)",
    u"#,##0_);[Red](#,##0)",
    u"#,##0.00_);(#,##0.00)",
    u"#,##0.00_);[Red](#,##0.00)",
    u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
    u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
    u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)",
    u"mm:ss",
    u"[h]:mm:ss",
    u"mm:ss.0",
    // Engineering notation, without a literal space, as readers take id 48.
    u"##0.0E+0",
    u"@",
};

[[noreturn]] void NotFound(std::int32_t id) {
  throw Exception("Can not find number format# " + std::to_string(id));
}

[[noreturn]] void OutOfBounds(std::int64_t index) {
  throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

bool IsBuiltInId(std::int32_t id) { return id >= 0 && id < kBuiltInNumberFormatCount; }

}  // namespace

const std::array<std::u16string_view, kBuiltInNumberFormatCount>& BuiltInNumberFormats() {
  return kBuiltIn;
}

TNumberFormat::TNumberFormat(std::u16string_view value, std::int32_t id, std::int32_t usageCount)
    : value_(value), id_(id), usageCount_(usageCount) {
  CalcHash();
}

void TNumberFormat::SetValue(std::u16string_view value) {
  value_.assign(value);
  CalcHash();
}

void TNumberFormat::CalcHash() {
  std::string bytes;
  bytes.reserve(value_.size() * 2);
  for (const char16_t c : value_) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  hash_ = HashBuffer(bytes.data(), bytes.size());
}

TNumberFormats::TNumberFormats() = default;

TNumberFormats::~TNumberFormats() = default;

void TNumberFormats::AddDefaults() {
  // Ids still in the table stay taken.
  lastId_ = items_.empty() ? 0 : items_.back()->Id();
  for (int id = 0; id < kBuiltInNumberFormatCount; ++id) {
    AddWithId(kBuiltIn[static_cast<std::size_t>(id)], id, -1);
  }
}

TNumberFormat& TNumberFormats::FindOrAdd(std::u16string_view text) {
  const int p = IndexOfText(text);
  if (p >= 0) {
    TNumberFormat& f = *items_[static_cast<std::size_t>(p)];
    f.SetUsageCount(f.UsageCount() + 1);
    return f;
  }
  // LastId only grows, so a new id is above every id in the list and an id
  // once used (even if since released) never names another text.
  // XF bodies hold 16-bit ids.
  if (lastId_ >= 0xFFFF) throw Exception("Can not add number format: no free id");
  ++lastId_;
  items_.push_back(std::make_unique<TNumberFormat>(text, lastId_, 1));
  return *items_.back();
}

TNumberFormat& TNumberFormats::AddWithId(std::u16string_view text, std::int32_t id,
                                         std::int32_t count) {
  TNumberFormat* f = nullptr;
  const int p = IndexOfId(id);
  if (p < 0) {
    // Files may list FORMAT records out of id order; keep the list sorted so
    // that the search by id stays exact.
    const auto at =
        std::lower_bound(items_.begin(), items_.end(), id,
                         [](const auto& item, std::int32_t v) { return item->Id() < v; });
    f = items_.insert(at, std::make_unique<TNumberFormat>(text, id, count))->get();
  } else {
    f = items_[static_cast<std::size_t>(p)].get();
    f->SetValue(text);
    f->SetSupplied(false);
    f->SetUsageCount(f->UsageCount() < 0 ? count : f->UsageCount() + count);
  }
  if (id > lastId_) lastId_ = id;
  return *f;
}

void TNumberFormats::AddRef(std::int32_t id) {
  if (IsBuiltInId(id)) return;
  const int p = IndexOfId(id);
  if (p < 0) NotFound(id);
  TNumberFormat& f = *items_[static_cast<std::size_t>(p)];
  f.SetUsageCount(f.UsageCount() + 1);
}

void TNumberFormats::Release(std::int32_t id) {
  if (IsBuiltInId(id)) return;
  const int p = IndexOfId(id);
  if (p < 0) NotFound(id);
  TNumberFormat& f = *items_[static_cast<std::size_t>(p)];
  if (f.UsageCount() < 0) return;
  f.SetUsageCount(f.UsageCount() - 1);
  if (f.UsageCount() <= 0) items_.erase(items_.begin() + p);
}

int TNumberFormats::IndexOfId(std::int32_t id) const {
  if (id < 0) return -1;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const std::int32_t v = items_[static_cast<std::size_t>(middle)]->Id();
    if (v < id) {
      low = middle + 1;
    } else if (v > id) {
      high = middle - 1;
    } else {
      return middle;
    }
  }
  return -1;
}

int TNumberFormats::IndexOfText(std::u16string_view text) const {
  if (text.empty()) return items_.empty() ? -1 : 0;
  const TNumberFormat probe(text, 0, 0);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Hash() == probe.Hash() && items_[i]->Value() == text) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TNumberFormat& TNumberFormats::GetById(std::int32_t id) {
  const int p = IndexOfId(id);
  if (p < 0) OutOfBounds(id);
  return *items_[static_cast<std::size_t>(p)];
}

const TNumberFormat& TNumberFormats::GetById(std::int32_t id) const {
  return const_cast<TNumberFormats*>(this)->GetById(id);
}

TNumberFormat& TNumberFormats::GetItem(int position) {
  if (position < 0 || position >= Count()) OutOfBounds(position);
  return *items_[static_cast<std::size_t>(position)];
}

const TNumberFormat& TNumberFormats::GetItem(int position) const {
  return const_cast<TNumberFormats*>(this)->GetItem(position);
}

bool TNumberFormats::IsWritten(int position) const {
  return position >= 1 && position < Count() &&
         !items_[static_cast<std::size_t>(position)]->IsUnusedBuiltIn() &&
         !items_[static_cast<std::size_t>(position)]->Supplied();
}

int TNumberFormats::Biff4FormatIndex(std::int32_t id) const {
  const int p = IndexOfId(id);
  if (p == 0) return 0;
  if (!IsWritten(p)) return -1;
  int ordinal = 1;
  for (int q = 1; q < p; ++q) ordinal += IsWritten(q) ? 1 : 0;
  return ordinal;
}

void TNumberFormats::Clear() {
  items_.clear();
  readPlaces_.clear();
}

// ---------------------------------------------------------------------------
// FORMAT, at IR_FORMATS

void ReadFormat(TXLSReader& r) {
  const bool plain = r.Version() < TExcelVersion::xvExcel50;
  // BIFF2 and BIFF3's id means nothing in later files: kept as read there.
  if (r.Header().Id == Id(RecordId::Format2) && !plain) return;
  r.SetKeep(false);
  ByteReader body = r.Body();
  TNumberFormats& formats = r.Workbook().XFTable().NumberFormats();
  if (plain) {
    // BIFF2 to BIFF4 number their formats by their place among the FORMAT
    // records (BIFF4's leading word is not used): the first is General, one
    // equal to a built-in format is that one, any other a format of its own.
    if (r.Header().Id == Id(RecordId::Format)) body.Skip(2);
    const std::u16string text = Text8(body.Bytes(body.U8()), r.Version(), r.FileCodePage());
    std::int32_t id = 0;
    if (!text.empty() && text != u"General") {
      // A built-in one named here is written back as well.
      const int known = formats.IndexOfText(text);
      id = formats
               .AddWithId(text, known >= 0 ? formats.GetItem(known).Id() : formats.LastId() + 1, 0)
               .Id();
    }
    formats.NoteReadPlace(id);
    return;
  }
  const std::uint16_t id = body.U16();
  const int countBytes = r.Version() == TExcelVersion::xvExcel97 ? 2 : 1;
  const std::u16string text = ReadCountedText(body, countBytes, r.Version(), r.FileCodePage());
  formats.AddWithId(text, id, 0);
}

void WriteFormats(TXLSStream& stream, TExcelVersion version, const TNumberFormats& formats) {
  const bool biff4 = version < TExcelVersion::xvExcel50;
  for (int p = biff4 ? 0 : 1; p < formats.Count(); ++p) {
    const TNumberFormat& f = formats.GetItem(p);
    // BIFF5 XFs name a format by its position: a supplied one away from the
    // place of its id is written, so that the number its XFs carry is its own.
    const bool placed = version == TExcelVersion::xvExcel50 && f.Supplied() && f.Id() != p;
    if (p > 0 && !formats.IsWritten(p) && !placed) continue;
    TRecordData d;
    if (version == TExcelVersion::xvExcel97) {
      const auto text = CutText(f.Value());
      d.U16(static_cast<std::uint16_t>(f.Id()));
      d.U16(static_cast<std::uint16_t>(text.size()));
      d.U8(1);
      d.Wide(text);
    } else {
      const std::string text = SystemTextUpTo(p == 0 && f.Value().empty() ? u"General" : f.Value());
      d.U16(static_cast<std::uint16_t>(p));
      d.U8(static_cast<std::uint8_t>(text.size()));
      d.Bytes(text);
    }
    d.WriteTo(stream, Id(RecordId::Format));
  }
}

}  // namespace xls
