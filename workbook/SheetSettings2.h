// A worksheet's view and layout settings: the default row height and column
// width, the sheet window's flags and zooms, the workspace flags. They live in
// the sheet's records (DEFAULTROWHEIGHT, DEFCOLWIDTH, WINDOW2, WSBOOL), so a
// setting read from a file is written back unchanged unless it is changed.
//
// TSheetSettings is a view: it owns nothing and refers to its sheet's record
// storage, which must outlive it. Reads of a missing or short record give 0
// (see StoredFields.h); writes to a field a short record does not hold change
// nothing. Writes raise the storage's "[int] Unknown default record" when the
// storage holds no such record.
#pragma once

#include <cstdint>

#include "workbook/EnumSet.h"

namespace xls {

class TRecordStorageSheet;
class TXLSReader;

enum class TSheetOption : std::uint8_t {
  soShowFormulas,
  soGridlines,
  soRowColHeadings,
  soFrozenPanes,
  soShowZeros,
  // No WINDOW2 flag: never reported, ignored when set.
  soProtected,
  soR1C1Mode,
  soIteration,
};
using TSheetOptions = TEnumSet<TSheetOption>;

enum class TWorkspaceOption : std::uint8_t {
  woShowAutoBreaks,
  woApplyStyles,
  woRowSumsBelow,
  woColSumsRight,
  woFitToPage,
  woOutlineSymbols,
};
using TWorkspaceOptions = TEnumSet<TWorkspaceOption>;

// WINDOW2 option word bits.
inline constexpr std::uint16_t kWindow2ShowFormulas = 0x0001;
inline constexpr std::uint16_t kWindow2Gridlines = 0x0002;
inline constexpr std::uint16_t kWindow2Headings = 0x0004;
inline constexpr std::uint16_t kWindow2Frozen = 0x0008;
inline constexpr std::uint16_t kWindow2ShowZeros = 0x0010;
inline constexpr std::uint16_t kWindow2DefaultGridColor = 0x0020;
inline constexpr std::uint16_t kWindow2OutlineSymbols = 0x0080;
inline constexpr std::uint16_t kWindow2Selected = 0x0200;
inline constexpr std::uint16_t kWindow2Shown = 0x0400;

// The WINDOW2 option word written for a set of options, and the options a
// word reports.
std::uint16_t Window2Flags(TSheetOptions options);
TSheetOptions SheetOptionsOf(std::uint16_t flags);
// The WSBOOL word of a set of workspace options, and the options a word
// reports.
std::uint16_t WsBoolFlags(TWorkspaceOptions options);
TWorkspaceOptions WorkspaceOptionsOf(std::uint16_t flags);

class TSheetSettings {
 public:
  explicit TSheetSettings(TRecordStorageSheet& records) : records_(records) {}
  TSheetSettings(const TSheetSettings&) = delete;
  TSheetSettings& operator=(const TSheetSettings&) = delete;

  // Twips; the second word of DEFAULTROWHEIGHT (the first holds its flags).
  std::uint16_t GetDefaultRowHeight() const;
  void SetDefaultRowHeight(std::uint16_t twips);
  // Characters.
  std::uint16_t GetDefaultColWidth() const;
  void SetDefaultColWidth(std::uint16_t chars);
  // The WINDOW2 flags. Writing replaces the whole word with the default
  // grid colour, outline symbols and shown flags plus the options' flags,
  // keeping only the sheet's selected flag as it was.
  TSheetOptions GetOptions() const;
  void SetOptions(TSheetOptions options);
  // Percent, 0 for the default magnification: WINDOW2 normal view (offset
  // 12) and page-break preview (offset 10). Setting the normal view's zoom
  // also sets an SCL the sheet kept from its file.
  std::uint16_t GetZoom() const;
  void SetZoom(std::uint16_t percent);
  std::uint16_t GetZoomPreview() const;
  void SetZoomPreview(std::uint16_t percent);
  // Writing replaces the whole WSBOOL word, so flags of no option are lost.
  TWorkspaceOptions GetWorkspaceOptions() const;
  void SetWorkspaceOptions(TWorkspaceOptions options);

 private:
  TRecordStorageSheet& records_;
};

// The WINDOW2 handler: a record shorter than the BIFF8 form (BIFF5) is
// widened to its 18 bytes, then stored in its default's place.
void ReadWindow2(TXLSReader& r);

}  // namespace xls
