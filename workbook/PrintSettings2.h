// A worksheet's page setup. Paper, scaling, first page number, copies,
// resolution, header and footer margins and the print flags live in the
// sheet's records (SETUP, PRINTHEADERS, PRINTGRIDLINES, HCENTER, VCENTER) and
// are read and changed there; header and footer texts, page margins and the
// manual page breaks are held here and turned into records by the writer.
//
// Owned by its sheet; refers to the sheet's record storage, which must
// outlive it. Owns both page-break collections, which own their breaks: a
// break handed out stays valid until its collection is cleared or destroyed.
// Reads of a field a short record does not hold give 0, writes to it change
// nothing (see StoredFields.h). Writes raise the storage's
// "[int] Unknown default record" when the storage holds no such record.
// Reading a page-break record raises for a count its data cannot hold;
// building one raises "Too many page breaks: N" past what one record holds
// and "Page break row N out of range" (and so on for each field) for a
// break whose field does not fit the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "workbook/BIFFRecs2.h"
#include "workbook/EnumSet.h"

namespace xls {

class TRecordStorageSheet;
class TXLSReader;
class TXLSStream;

// The SETUP paper-size codes. Files may hold codes above psA3ExtraTransverse;
// they are kept as they are.
enum class TPaperSize : std::uint8_t {
  psNone,
  psLetter,
  psLetterSmall,
  psTabloid,
  psLedger,
  psLegal,
  psStatement,
  psExecutive,
  psA3,
  psA4,
  psA4Small,
  psA5,
  psB4,
  psB5,
  psFolio,
  psQuarto,
  ps10X14,
  ps11X17,
  psNote,
  psEnv9,
  psEnv10,
  psEnv11,
  psEnv12,
  psEnv14,
  psCSheet,
  psDSheet,
  psESheet,
  psEnvDL,
  psEnvC5,
  psEnvC3,
  psEnvC4,
  psEnvC6,
  psEnvC65,
  psEnvB4,
  psEnvB5,
  psEnvB6,
  psEnvItaly,
  psEnvMonarch,
  psEnvPersonal,
  psFanfoldUS,
  psFanfoldStdGerman,
  psFanfoldLglGerman,
  psISO_B4,
  psJapanesePostcard,
  ps9X11,
  ps10X11,
  ps15X11,
  psEnvInvite,
  psReserved48,
  psReserved49,
  psLetterExtra,
  psLegalExtra,
  psTabloidExtra,
  psA4Extra,
  psLetterTransverse,
  psA4Transverse,
  psLetterExtraTransverse,
  psAPlus,
  psBPlus,
  psLetterPlus,
  psA4Plus,
  psA5Transverse,
  psB5transverse,
  psA3Extra,
  psA5Extra,
  psB5Extra,
  psA2,
  psA3Transverse,
  psA3ExtraTransverse,
};

enum class TPrintSetupOption : std::uint8_t {
  psoRowColHeading,  // PRINTHEADERS
  psoGridlines,      // PRINTGRIDLINES
  psoHorizCenter,    // HCENTER
  psoVertCenter,     // VCENTER
  psoLeftToRight,    // SETUP option flags from here on
  psoPortrait,
  psoNoColor,
  psoDraftQuality,
  psoNotes,
};
using TPrintSetupOptions = TEnumSet<TPrintSetupOption>;

// The SETUP option word of a set (the four record-backed options give no
// flag), and the options a word reports.
std::uint16_t SetupFlags(TPrintSetupOptions options);
TPrintSetupOptions SetupOptionsOf(std::uint16_t flags);

// A manual break above row Row + 1, spanning columns Col1 to Col2. Row is the
// record's row less 1; the span is the record's as it stands, so a new break
// (Col1 0, Col2 255) covers every column when written.
struct THorizPagebreak {
  std::int32_t Row = 0;
  std::int32_t Col1 = 0;
  std::int32_t Col2 = 255;

  // The entry's fields in record order: row, first column, last column.
  // Raises for a value outside 16 bits.
  std::array<std::uint16_t, 3> RecordFields() const;
  void SetFromRecord(std::uint16_t row, std::uint16_t col1, std::uint16_t col2);
};

// A manual break left of column Col + 1, spanning rows Row1 to Row2; Col is
// the record's column less 1, the span the record's as it stands.
struct TVertPagebreak {
  std::int32_t Col = 0;
  std::int32_t Row1 = 0;
  std::int32_t Row2 = 65535;

  // The entry's fields in record order: column, first row, last row.
  std::array<std::uint16_t, 3> RecordFields() const;
  void SetFromRecord(std::uint16_t col, std::uint16_t row1, std::uint16_t row2);
};

// Checks that a page-break record body holds its entries: raises for a count
// that needs more bytes than the body has.
void CheckPagebreakCount(std::size_t count, std::size_t entrySize, std::size_t bytesLeft);
// Raises for more breaks than one record of the version holds.
std::uint16_t PagebreakCount(std::size_t count, bool biff8);

template <typename Break>
class TPagebreaks {
 public:
  TPagebreaks() = default;
  TPagebreaks(const TPagebreaks&) = delete;
  TPagebreaks& operator=(const TPagebreaks&) = delete;

  // Appends a break with the creation values.
  Break& Add() { return *items_.emplace_back(std::make_unique<Break>()); }
  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // Raises std::out_of_range for an index past the end.
  Break& GetItem(std::size_t index) { return *items_.at(index); }
  const Break& GetItem(std::size_t index) const { return *items_.at(index); }
  void Clear() { items_.clear(); }

  // Adds the breaks of a HORIZONTALPAGEBREAKS (VERTICALPAGEBREAKS) body: a
  // 16-bit count, then per break three 16-bit fields in BIFF8, the position
  // alone before (such a break keeps the creation span). A body too short
  // for its count raises and adds nothing.
  void ReadRecord(std::span<const std::uint8_t> data, bool biff8);
  // The body written for the breaks; empty without breaks, when no record
  // is written.
  std::vector<std::uint8_t> RecordData(bool biff8) const;

 private:
  std::vector<std::unique_ptr<Break>> items_;
};

template <typename Break>
void TPagebreaks<Break>::ReadRecord(std::span<const std::uint8_t> data, bool biff8) {
  ByteReader r(data);
  const std::size_t count = r.U16();
  const std::size_t entry = biff8 ? 6 : 2;
  CheckPagebreakCount(count, entry, r.Remaining());
  for (std::size_t i = 0; i < count; ++i) {
    Break& item = Add();
    const std::uint16_t pos = r.U16();
    if (biff8) {
      const std::uint16_t first = r.U16();
      item.SetFromRecord(pos, first, r.U16());
    } else {
      const auto span = item.RecordFields();
      item.SetFromRecord(pos, span[1], span[2]);
    }
  }
}

template <typename Break>
std::vector<std::uint8_t> TPagebreaks<Break>::RecordData(bool biff8) const {
  std::vector<std::uint8_t> out;
  if (items_.empty()) return out;
  AppendLe16(out, PagebreakCount(items_.size(), biff8));
  for (const auto& item : items_) {
    const auto fields = item->RecordFields();
    AppendLe16(out, fields[0]);
    if (biff8) {
      AppendLe16(out, fields[1]);
      AppendLe16(out, fields[2]);
    }
  }
  return out;
}

using THorizPagebreaks = TPagebreaks<THorizPagebreak>;
using TVertPagebreaks = TPagebreaks<TVertPagebreak>;

class TPrintSettings {
 public:
  // No margins, no breaks, and when the records hold their defaults already,
  // StartingPage 1 and Options [psoPortrait] written into them. A sheet that
  // gives its records their defaults later calls Clear then. The sheet then
  // sets the workbook's paper size.
  explicit TPrintSettings(TRecordStorageSheet& records);
  TPrintSettings(const TPrintSettings&) = delete;
  TPrintSettings& operator=(const TPrintSettings&) = delete;

  // As a new object, after the sheet reset its records; the paper size is
  // left to the records.
  void Clear();

  // Page margins in inches; a negative margin is not set and not written.
  double MarginLeft = -1.0;
  double MarginRight = -1.0;
  double MarginTop = -1.0;
  double MarginBottom = -1.0;
  std::u16string Header;
  std::u16string Footer;

  // The margins in centimetres, with no rule for "not set": -1 inch reads
  // as -2.54 cm.
  double GetMarginLeftCm() const;
  void SetMarginLeftCm(double cm);
  double GetMarginRightCm() const;
  void SetMarginRightCm(double cm);
  double GetMarginTopCm() const;
  void SetMarginTopCm(double cm);
  double GetMarginBottomCm() const;
  void SetMarginBottomCm(double cm);

  // The low byte of the SETUP paper field; written with the high byte 0.
  TPaperSize GetPaperSize() const;
  void SetPaperSize(TPaperSize size);
  std::uint16_t GetScalingFactor() const;
  void SetScalingFactor(std::uint16_t percent);
  std::uint16_t GetStartingPage() const;
  // Also sets the SETUP flag that puts the number in force; a new or
  // cleared sheet numbers its pages on from the sheet before.
  void SetStartingPage(std::uint16_t page);
  std::uint16_t GetCopies() const;
  void SetCopies(std::uint16_t copies);
  // Inches.
  double GetHeaderMargin() const;
  void SetHeaderMargin(double inches);
  double GetFooterMargin() const;
  void SetFooterMargin(double inches);
  // Horizontal dots per inch, a 16-bit field: writing keeps the low 16 bits.
  std::int32_t GetResolution() const;
  void SetResolution(std::int32_t dpi);

  // Reports each option whose record is 1 or whose SETUP flag is set.
  // Writing sets the four Boolean records and replaces the SETUP option
  // word, clearing its other flags ("no printer settings" among them) except
  // the one StartingPage sets.
  TPrintSetupOptions GetOptions() const;
  void SetOptions(TPrintSetupOptions options);

  THorizPagebreaks& HorizPagebreaks() { return horiz_; }
  const THorizPagebreaks& HorizPagebreaks() const { return horiz_; }
  TVertPagebreaks& VertPagebreaks() { return vert_; }
  const TVertPagebreaks& VertPagebreaks() const { return vert_; }

 private:
  std::uint16_t SetupWord(std::size_t offset) const;
  void SetSetupWord(std::size_t offset, std::uint16_t value);

  TRecordStorageSheet& records_;
  THorizPagebreaks horiz_;
  TVertPagebreaks vert_;
};

// --- The records (handlers and writers) ---

// LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN: the margin from the
// double at offset 0.
void ReadMargin(TXLSReader& r);
// Each margin that is not negative.
void WriteMargins(TXLSStream& stream, const TPrintSettings& print);
// HEADER and FOOTER: the text; an empty record clears it.
void ReadPageHeader(TXLSReader& r);
void ReadPageFooter(TXLSReader& r);
void WritePageHeader(TXLSStream& stream, TExcelVersion version, std::u16string_view text);
void WritePageFooter(TXLSStream& stream, TExcelVersion version, std::u16string_view text);
// HORIZONTALPAGEBREAKS, VERTICALPAGEBREAKS: the breaks. Written each only
// when it has breaks; more than one record holds raise.
void ReadHorizontalPageBreaks(TXLSReader& r);
void ReadVerticalPageBreaks(TXLSReader& r);
void WritePageBreaks(TXLSStream& stream, TExcelVersion version, const TPrintSettings& print);

}  // namespace xls
