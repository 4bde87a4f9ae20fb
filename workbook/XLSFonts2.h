// The workbook's font table. XF records, rich-text runs, chart texts and
// notes refer to its fonts. XF bodies store a font by its position, so
// position 4 is a placeholder the file formats skip (BIFF index 5 is
// position 5) and a deletion tells the XF table which positions moved.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "workbook/BIFFRecs2.h"

namespace xls {

class TXLSReader;
class TXLSStream;

enum class TXFontStyle : std::uint8_t { xfsBold = 0, xfsItalic = 1, xfsStrikeOut = 2 };

// Set of TXFontStyle; Bits() is the stored form (bit n = style n).
class TXFontStyles {
 public:
  constexpr TXFontStyles() = default;
  constexpr explicit TXFontStyles(std::uint8_t bits) : bits_(bits & 7) {}
  constexpr TXFontStyles(std::initializer_list<TXFontStyle> styles) {
    for (TXFontStyle s : styles) Include(s);
  }
  constexpr bool Has(TXFontStyle s) const { return (bits_ >> static_cast<int>(s)) & 1; }
  constexpr void Include(TXFontStyle s) {
    bits_ |= static_cast<std::uint8_t>(1u << static_cast<int>(s));
  }
  constexpr void Exclude(TXFontStyle s) {
    bits_ &= static_cast<std::uint8_t>(~(1u << static_cast<int>(s)));
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(TXFontStyles, TXFontStyles) = default;

 private:
  std::uint8_t bits_ = 0;
};

enum class TXSubSuperscript : std::uint8_t { xssNone, xssSuperscript, xssSubscript };
enum class TXUnderline : std::uint8_t {
  xulNone,
  xulSingle,
  xulDouble,
  xulSingleAccount,
  xulDoubleAccount,
};

class TXFonts;

// One font. A new font is Arial, 10 pt (Size20 200), colour 8, family 2,
// charset 0, no style. Index is set by the owning table.
class TXFont {
 public:
  TXFont() = default;
  TXFont(const TXFont&) = delete;
  TXFont& operator=(const TXFont&) = delete;

  // A free-standing font with the attributes of Font (Assign).
  static std::unique_ptr<TXFont> CreateCopy(const TXFont& font);
  // Copies every attribute but Index, UsageCount and Unique (the file's
  // fields too).
  void Assign(const TXFont& font);
  // False when this font is Unique; otherwise names equal ignoring case and
  // every other attribute equal. Other's Unique, Index and UsageCount are
  // not looked at.
  bool Equals(const TXFont& other) const;

  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string name) { name_ = std::move(name); }
  std::uint8_t Charset() const { return charset_; }
  void SetCharset(std::uint8_t v) { charset_ = v; }
  std::uint8_t Family() const { return family_; }
  void SetFamily(std::uint8_t v) { family_ = v; }
  TExcelColor Color() const { return color_; }
  void SetColor(TExcelColor v) { color_ = v; }
  std::int32_t Size20() const { return size20_; }
  void SetSize20(std::int32_t v) { size20_ = v; }
  // Points: Size20 / 20 truncated; setting a value <= 0 is ignored.
  std::int32_t Size() const { return size20_ / 20; }
  void SetSize(std::int32_t points);
  TXFontStyles Style() const { return style_; }
  void SetStyle(TXFontStyles v) { style_ = v; }
  TXSubSuperscript SubSuperScript() const { return subSuper_; }
  void SetSubSuperScript(TXSubSuperscript v) { subSuper_ = v; }
  TXUnderline Underline() const { return underline_; }
  void SetUnderline(TXUnderline v) { underline_ = v; }

  // What a FONT record held beyond the attributes above, so that a font read
  // goes back as it came: its option bits other than italic and struck out
  // (bold, outline, shadow, condensed, extended), its weight and its colour
  // word (0x7FFF and 64 both mean the window text colour). 0 and kNoColorWord
  // for a font never read.
  static constexpr std::uint16_t kNoColorWord = 0xFFFF;
  // The colour a FONT record's colour word names: 0x7FFF (automatic, as
  // LibreOffice writes its fonts) is the automatic colour, any other index of
  // 256 or more (the system colours) black.
  static TExcelColor ColorOfWord(std::uint16_t word);
  // The colour word to write: the one read while it still names Color, else
  // 0x7FFF for the automatic colour and the index for any other.
  std::uint16_t ColorWord() const;
  std::uint16_t FileOptions() const { return fileOptions_; }
  std::uint16_t FileWeight() const { return fileWeight_; }
  std::uint16_t FileColorWord() const { return fileColorWord_; }
  void SetFileFields(std::uint16_t options, std::uint16_t weight, std::uint16_t colorWord) {
    fileOptions_ = options;
    fileWeight_ = weight;
    fileColorWord_ = colorWord;
  }

  std::int32_t Index() const { return index_; }
  std::int32_t UsageCount() const { return usageCount_; }
  void SetUsageCount(std::int32_t v) { usageCount_ = v; }
  void AddUse() { ++usageCount_; }
  // Never merged with an equal font and never released by formatted objects.
  bool Unique() const { return unique_; }
  void SetUnique(bool v) { unique_ = v; }

 private:
  friend class TXFonts;

  std::u16string name_ = u"Arial";
  std::uint8_t charset_ = 0;
  std::uint8_t family_ = 2;
  TExcelColor color_ = TExcelColor::xcBlack;
  std::int32_t size20_ = 200;
  TXFontStyles style_;
  TXSubSuperscript subSuper_ = TXSubSuperscript::xssNone;
  TXUnderline underline_ = TXUnderline::xulNone;
  std::uint16_t fileOptions_ = 0;
  std::uint16_t fileWeight_ = 0;
  std::uint16_t fileColorWord_ = kNoColorWord;
  std::int32_t index_ = 0;
  std::int32_t usageCount_ = 0;
  bool unique_ = false;
};

// The position of the font no file holds: the reader puts an empty font there
// after the fourth one read, and the writers skip it, so that file indices
// 0-3, 5, 6 ... name the same positions.
inline constexpr int kFontPlaceholder = 4;

// Owns its fonts; a font lives until it is deleted or the table is cleared
// or destroyed. Fonts held by pointer stay valid across deletions of others.
class TXFonts {
 public:
  // Called after the font at Position was removed, before anything else
  // happens: the fonts that were at Position + 1 .. are now one lower. The XF
  // table installs it to renumber the font indices its bodies store.
  using DeleteHook = std::function<void(int position)>;

  TXFonts();  // five default fonts, DefaultCount 5
  TXFonts(const TXFonts&) = delete;
  TXFonts& operator=(const TXFonts&) = delete;
  ~TXFonts();

  void AddDefaults();
  TXFont& Add();
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises "List index out of bounds (%d)" for a position outside the table.
  TXFont& GetItem(int index);
  const TXFont& GetItem(int index) const;
  // First equal font (defaults and placeholder included), -1 when none.
  int IndexOf(const TXFont& font) const;
  // First equal font, else a new one with Font's attributes. Counts no use.
  TXFont& FindOrAdd(const TXFont& font);
  // Frees the font at a position; the later fonts move down by one and the
  // delete hook is told. Raises like GetItem.
  void Delete(int index);
  void FixDefaultCount() { defaultCount_ = Count(); }
  // After a read of fewer than four fonts: default fonts up to and including
  // the placeholder at position 4, which the writers skip, so that no font
  // added later takes that place.
  void FillToPlaceholder();
  void Clear();  // frees every font; DefaultCount 0
  int DefaultCount() const { return defaultCount_; }

  void SetDeleteHook(DeleteHook hook) { deleteHook_ = std::move(hook); }
  // The position a stored font index names after Deleted was removed: later
  // positions move down, the deleted one falls back to font 0.
  static int IndexAfterDelete(int stored, int deleted);

 private:
  std::vector<std::unique_ptr<TXFont>> items_;
  int defaultCount_ = 0;
  DeleteHook deleteHook_;
};

// The FONT handler (0x0031, and 0x0231 of BIFF3 and BIFF4): one font more;
// after the fourth, the empty font 4 that files never store.
void ReadFont(TXLSReader& r);
// FONTCOLOR of BIFF2: the colour of the font before it.
void ReadFontColor2(TXLSReader& r);
// The font fields of a FONT body (BIFF5/BIFF8 layout; Id 0x0231 of BIFF3
// and BIFF4, and BIFF2's 0x0031, have their own shorter layouts). Raises for
// a body too short.
void ReadFontBody(std::span<const std::uint8_t> body, std::uint16_t id, TExcelVersion version,
                  int codePage, TXFont& font);
// One FONT per font of the list, the font at index 4 left out so that the
// fonts after it keep their numbers in the file.
void WriteFonts(TXLSStream& stream, TExcelVersion version, const TXFonts& fonts);

}  // namespace xls
