// The workbook's cell formats (XF records). A record is held as the 20-byte
// BIFF8 XF body whatever the file version; its position in the table is the
// XF index that cell, ROW and COLINFO records carry.
//
// Ownership and lifetime:
// - TCellFormats owns its records and its TNumberFormats; it refers to the
//   workbook's TXFonts, which must outlive it. Records held by pointer stay
//   valid while other records are added or deleted (their Index changes).
// - Every record of the list has a 16-bit Handle that stays the same while the
//   record lives, however the records before it are deleted (an index does not:
//   the records after a deleted one move down). Cell storage keeps handles,
//   two bytes where a pointer takes eight. A handle is reused once its record
//   is gone; at most 65,535 records live at once ("Too many cell formats").
// - A TCellFormat that is not in the list (TCellFormat::CreateCopy, scratch
//   records) is owned by its creator and must not outlive its owner table.
// - Records below DefaultCount are default records: never deleted by usage
//   counting, their counts are not consulted. User records start with count 1
//   and are deleted when their last use is given back.
//
// Errors are xls::Exception with the system's texts: "List index out of
// bounds (%d)" for a position or number format id that is not there, "Can not
// find number format# %d", "CellFormat has no parent", "Format string more
// than 255 characthers", "Add default formats when not empty.".
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/BIFFRecs2.h"
#include "workbook/NumberFormats2.h"

namespace xls {

class TXLSReader;
class TXLSStream;

class TXFont;
class TXFonts;
class TCellFormats;

// Line styles of cell borders; the ordinal is the stored value.
enum class TCellBorderStyle : std::uint8_t {
  cbsNone,
  cbsThin,
  cbsMedium,
  cbsDashed,
  cbsDotted,
  cbsThick,
  cbsDouble,
  cbsHair,
  cbsMediumDashed,
  cbsDashDot,
  cbsMediumDashDot,
  cbsDashDotDot,
  cbsMediumDashDotDot,
  cbsSlantedDashDot,
};

inline constexpr std::size_t kXF8Size = 20;
inline constexpr std::size_t kXF5Size = 16;
inline constexpr std::size_t kXF4Size = 12;
inline constexpr int kDefaultXFCount = 21;
// The record of a cell without column or row format.
inline constexpr int kDefaultCellXF = 15;
// The handle of a record that is not in a table's list; never handed out.
inline constexpr std::uint16_t kNoHandle = 0xFFFF;

// Protection set.
inline constexpr std::uint8_t kProtectionLocked = 0x01;
inline constexpr std::uint8_t kProtectionHidden = 0x02;
// FormatOptions set.
inline constexpr std::uint8_t kFormatWrapText = 0x01;
inline constexpr std::uint8_t kFormatShrinkToFit = 0x02;
// BorderDiagLines set.
inline constexpr std::uint8_t kDiagLineDown = 0x01;
inline constexpr std::uint8_t kDiagLineUp = 0x02;
// Used-attribute flags, as in body offset 9.
inline constexpr std::uint8_t kUsedNumberFormat = 0x04;
inline constexpr std::uint8_t kUsedFont = 0x08;
inline constexpr std::uint8_t kUsedAlignment = 0x10;
inline constexpr std::uint8_t kUsedBorder = 0x20;
inline constexpr std::uint8_t kUsedPattern = 0x40;
inline constexpr std::uint8_t kUsedProtection = 0x80;

class TCellFormat {
 public:
  using Body = std::array<std::uint8_t, kXF8Size>;

  // A record with the new-format body, not in any list. Owner may be null.
  explicit TCellFormat(TCellFormats* owner);
  // A record, not in the list, with the body of record Index (through Assign).
  static std::unique_ptr<TCellFormat> CreateCopy(TCellFormats& owner, int index);
  TCellFormat(const TCellFormat&) = delete;
  TCellFormat& operator=(const TCellFormat&) = delete;
  // Gives back the use of the body's number format.
  ~TCellFormat();

  // Copies the body; counts one use of the new number format (built-ins too)
  // before giving back the old one.
  void Assign(const TCellFormat& source);
  bool Equals(const TCellFormat& other) const { return body_ == other.body_; }

  TCellFormats* Owner() const { return owner_; }
  std::int32_t Index() const { return index_; }
  // Stable while the record is in its table's list (kNoHandle outside it).
  std::uint16_t Handle() const { return handle_; }
  std::int32_t UsageCount() const { return usageCount_; }
  void SetUsageCount(std::int32_t count) { usageCount_ = count; }
  const Body& GetBody() const { return body_; }

  std::uint16_t GetFontIndex() const;
  void SetFontIndex(std::uint16_t index);
  // The font at the body's font index; raises the list error when missing.
  TXFont& GetFont() const;
  std::uint16_t GetNumberFormatId() const;
  // The text of the body's number format; empty without owner.
  std::u16string GetNumberFormat() const;
  // Checks Text, counts a use of its format (adding it when new), then gives
  // back the use of the format held before. An empty text is id 0.
  void SetNumberFormat(std::u16string_view text);
  std::uint8_t GetUsedAttributes() const { return body_[9] & 0xFC; }

  TCellBorderStyle GetBorderLeftStyle() const;
  TCellBorderStyle GetBorderRightStyle() const;
  TCellBorderStyle GetBorderTopStyle() const;
  TCellBorderStyle GetBorderBottomStyle() const;
  TCellBorderStyle GetBorderDiagStyle() const;
  void SetBorderLeftStyle(TCellBorderStyle v);
  void SetBorderRightStyle(TCellBorderStyle v);
  void SetBorderTopStyle(TCellBorderStyle v);
  void SetBorderBottomStyle(TCellBorderStyle v);
  void SetBorderDiagStyle(TCellBorderStyle v);

  TExcelColor GetBorderLeftColor() const;
  TExcelColor GetBorderRightColor() const;
  TExcelColor GetBorderTopColor() const;
  TExcelColor GetBorderBottomColor() const;
  TExcelColor GetBorderDiagColor() const;
  void SetBorderLeftColor(TExcelColor v);
  void SetBorderRightColor(TExcelColor v);
  void SetBorderTopColor(TExcelColor v);
  void SetBorderBottomColor(TExcelColor v);
  void SetBorderDiagColor(TExcelColor v);

  std::uint8_t GetBorderDiagLines() const;  // kDiagLineDown | kDiagLineUp
  void SetBorderDiagLines(std::uint8_t v);

  TExcelFillPattern GetFillPattern() const;
  void SetFillPattern(TExcelFillPattern v);
  TExcelColor GetFillPatternForeColor() const;
  void SetFillPatternForeColor(TExcelColor v);
  // A stored value above 64 (the 65 of the defaults) reads as 64.
  TExcelColor GetFillPatternBackColor() const;
  void SetFillPatternBackColor(TExcelColor v);

  std::uint8_t GetHorizAlignment() const;  // 0-7
  std::uint8_t GetVertAlignment() const;   // 0-7
  void SetVertAlignment(std::uint8_t v);
  std::uint8_t GetFormatOptions() const;  // kFormatWrapText | kFormatShrinkToFit
  void SetFormatOptions(std::uint8_t v);
  // Degrees -90..90 (negative clockwise) or 255 for vertical text.
  std::int16_t GetRotation() const;
  void SetRotation(std::int16_t degrees);
  std::uint8_t GetIndent() const;  // 0-15
  void SetIndent(std::uint8_t v);
  std::uint8_t GetProtection() const;  // kProtectionLocked | kProtectionHidden
  void SetProtection(std::uint8_t v);

  // Loading a body counts one use of a user number format; an unknown user id
  // raises "Can not find number format# %d", leaving the body loaded. Data
  // shorter than the body raises.
  void ReadXF8(std::span<const std::uint8_t> data);
  void ReadXF5(std::span<const std::uint8_t> data);
  // The 12-byte XF of BIFF3 (Biff4 false) or BIFF4; FormatId is the number
  // format id of the FORMAT record the body counts (BIFF3 and BIFF4 XFs name
  // their format by its place among the FORMAT records).
  void ReadXF34(std::span<const std::uint8_t> data, bool biff4, std::uint16_t formatId);
  std::array<std::uint8_t, kXF8Size> WriteXF8() const { return body_; }
  // BIFF5 names the number format by its list position, the number that
  // the FORMAT records below BIFF8 carry; BIFF4 by the order of the FORMAT
  // records (TNumberFormats::Biff4FormatIndex), 0 when it is not written.
  // Both write BIFF8's newer broken lines (8 to 13) as the dashed line.
  std::array<std::uint8_t, kXF5Size> WriteXF5() const;
  std::array<std::uint8_t, kXF4Size> WriteXF4() const;

 private:
  friend class TCellFormats;

  std::uint32_t Bits(std::size_t offset, std::size_t width, int shift, int count) const;
  void SetBits(std::size_t offset, std::size_t width, int shift, int count, std::uint32_t v);
  void BorderRule();
  void ColorRule();
  void TakeNumberFormat(std::uint16_t id, bool builtInsToo);
  void ReleaseNumberFormat(std::uint16_t id) noexcept;
  // After a load: counts the body's format, then gives back the one held
  // before. A failed count leaves the body loaded with no use held.
  void CountLoadedFormat(std::uint16_t old, bool oldHeld);
  void StartBody(std::uint16_t font, std::uint16_t format, std::uint16_t kind, std::uint8_t align);

  TCellFormats* owner_;
  std::int32_t index_ = 0;
  std::int32_t usageCount_ = 0;
  std::uint16_t handle_ = 0xFFFF;
  Body body_;
  bool useHeld_ = true;  // the body's number format use was counted
};

class TCellFormats {
 public:
  // Creates the number formats and the 21 default records. Fonts is not owned
  // and must outlive the table; the table renumbers the font indices in its
  // bodies when a font is deleted.
  explicit TCellFormats(TXFonts& fonts);
  TCellFormats(const TCellFormats&) = delete;
  TCellFormats& operator=(const TCellFormats&) = delete;
  ~TCellFormats();

  // Number-format defaults, the 21 default records, DefaultCount 21.
  void AddDefaults();
  // Raises "Add default formats when not empty." on a table that is not empty.
  void AddDefaultXFs();
  // Appends a record with the new-format body; Index = its position. Raises
  // "Too many cell formats" when 65,535 records live already.
  TCellFormat& Add();
  TCellFormat& GetItem(int index);
  const TCellFormat& GetItem(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  // The live record of a handle taken from one of this table's records.
  TCellFormat& ByHandle(std::uint16_t handle) const { return *handles_[handle]; }
  // When record `index` is there and a default record (no use to count), its
  // handle; false otherwise.
  bool DefaultHandle(std::uint16_t index, std::uint16_t& handle) const {
    // The reader asks this per cell: while a file is read every record is a
    // default one whose handle is its index, told by one comparison.
    if (index < plainDefaults_) [[likely]] {
      handle = index;
      return true;
    }
    if (index >= defaultCount_ || index >= items_.size()) return false;
    handle = items_[index]->handle_;
    return true;
  }
  // ByHandle(handle).Index(): the handle itself until a deletion moves
  // records down (the value walk asks this per cell), else from a table.
  std::uint16_t IndexOfHandle(std::uint16_t handle) const {
    return handlesAreIndexes_ ? handle : handleIndex_[handle];
  }
  // The record a new cell takes for an XF index: record 15 for an index at or
  // above the count ("List index out of bounds (15)" when there is none).
  TCellFormat& ForNewCell(std::uint16_t index) {
    return index < items_.size() ? *items_[index] : GetItem(kDefaultCellXF);
  }
  // First record with an equal body, -1 when none.
  int IndexOf(const TCellFormat& format) const;
  // Frees record Index; the records after it move down by one.
  void Delete(int index);
  void FixDefaultCount() {
    defaultCount_ = Count();
    CountPlainDefaults();
  }
  // Frees every record, then clears the number formats; DefaultCount stays.
  void Clear();
  int DefaultCount() const { return defaultCount_; }
  bool IsUserRecord(const TCellFormat& format) const { return format.Index() >= defaultCount_; }

  // Before a file's XF records are loaded: clears the table, adds the
  // built-in number formats and treats every record as a default record until
  // FixDefaultCount, so no record a file names by index is deleted mid-read.
  void BeginRead();

  // Usage counting for formatted objects. Records that are not in the list
  // (copies, scratch records) are ignored by AddUse and ReleaseUse.
  // One use more of a user record.
  void AddUse(TCellFormat& format) {
    if (IsUserRecord(format) && Holds(format)) format.SetUsageCount(format.UsageCount() + 1);
  }
  // One use less of a user record; deleted at 0.
  void ReleaseUse(TCellFormat& format) {
    if (!IsUserRecord(format) || !Holds(format)) return;
    format.SetUsageCount(format.UsageCount() - 1);
    if (format.UsageCount() <= 0) Delete(format.Index());
  }
  // The record with Format's body, counted once more, or a new user record
  // with that body and count 1.
  TCellFormat& FindOrAdd(const TCellFormat& format);
  // Moves one use from Current to the record with Format's body: the new use
  // is taken before the old one is given back, so neither Format nor the
  // record returned is freed on the way.
  TCellFormat& Exchange(TCellFormat& current, const TCellFormat& format);

  TNumberFormats& NumberFormats() { return *numberFormats_; }
  const TNumberFormats& NumberFormats() const { return *numberFormats_; }
  TXFonts& Fonts() const { return fonts_; }

 private:
  friend class TCellFormat;

  // Whether `format` is the record at its index, not a copy.
  bool Holds(const TCellFormat& format) const {
    const auto i = static_cast<std::size_t>(format.Index());
    return format.Index() >= 0 && i < items_.size() && items_[i].get() == &format;
  }
  void FontDeleted(int position);
  void Renumber(std::size_t from);
  // Appends a record to the list with a handle of its own.
  TCellFormat& Append(std::unique_ptr<TCellFormat> format);
  // The number a BIFF5 body carries for a format: its list position.
  std::uint16_t FormatReference(std::uint16_t id) const;

  TXFonts& fonts_;
  std::unique_ptr<TNumberFormats> numberFormats_;
  std::vector<std::unique_ptr<TCellFormat>> items_;
  // Handle -> record; a freed handle holds null and waits in freeHandles_.
  std::vector<TCellFormat*> handles_;
  std::vector<std::uint16_t> handleIndex_;
  std::vector<std::uint16_t> freeHandles_;
  // Every live record's handle equals its index.
  bool handlesAreIndexes_ = true;
  int defaultCount_ = 0;
  // The records from the first on that are default ones with their index
  // as their handle; brought up to date by CountPlainDefaults wherever the
  // list, the default count or handlesAreIndexes_ change.
  std::size_t plainDefaults_ = 0;
  void CountPlainDefaults() noexcept {
    plainDefaults_ =
        handlesAreIndexes_ && defaultCount_ > 0
            ? std::min(static_cast<std::size_t>(defaultCount_), items_.size())
            : 0;
  }
};

// The XF handler: one cell format more, from the BIFF8 or BIFF5 body (a
// default one for BIFF3 and BIFF4).
void ReadXF(TXLSReader& r);
// One XF per cell format, in table order.
void WriteXFs(TXLSStream& stream, TExcelVersion version, const TCellFormats& xfs);

}  // namespace xls
