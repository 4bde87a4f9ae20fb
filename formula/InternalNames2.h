// A workbook's defined names: one NAME record each, the position in the list
// (1-based) being the identity name tokens carry. Built-in names (print area,
// print titles ...) are known by their code alone.
//
// Positions never shift: nothing removes a name but Clear (and new print
// titles for a sheet that has them, which replace the older ones in place:
// the new name, the last of the list, leaves it), a record the reader could
// not parse stays in the list as read (and is written back as it was), and
// every name is written, so a name without a name (a new one, or one made
// built-in and then not built-in, never named since) refuses the write. A
// name read from a file is written back byte for byte until it is changed.
//
// Names are UTF-16; a one-byte stored name is widened byte for byte. A
// definition is held as its tokens (with the data of its array constants)
// and decoded or encoded whole, of any length.
//
// Owned by the formula handler, whose encoder and name callback definitions
// use. Errors: xls::Exception with "Invalid name. Must be at least 3
// characters", "Invalid name %s", "There is allready an area named", "Name
// must be set before definition.", "Name definition must be an area", "Name
// is not of requested type.", "Names can only be edited in Excel 97
// workbooks", "A defined name without a name can not be written", "List
// index out of bounds (%d)"; the encoder's errors pass through.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/NameRecords2.h"

namespace xls {

class TFormulaHandler;
class TInternalNames;
class TXLSReader;
class TXLSStream;

enum class TBuiltInName : std::uint8_t {
  bnConsolidateArea = 0,
  bnAutoOpen = 1,
  bnAutoClose = 2,
  bnExtract = 3,
  bnDatabase = 4,
  bnCriteria = 5,
  bnPrintArea = 6,
  bnPrintTitles = 7,
  bnRecorder = 8,
  bnDataForm = 9,
  bnAutoActivate = 10,
  bnAutoDeactivate = 11,
  bnSheetTitle = 12,
  bnNone = 13,
};

// The text formulas show for a built-in name ("Print_Titles").
std::u16string_view BuiltInNameText(TBuiltInName name);

inline constexpr std::uint16_t kNameBuiltIn = 0x0020;

class TInternalName {
 public:
  explicit TInternalName(TInternalNames& owner) : owner_(owner) {}
  TInternalName(const TInternalName&) = delete;
  TInternalName& operator=(const TInternalName&) = delete;

  // Empty for a built-in name and for a record that could not be parsed;
  // "_FilterDatabase" for an autofilter's built-in name (code 13, which
  // BuiltInName reports as bnNone).
  std::u16string Name() const;
  // Refused (unchanged) when shorter than 3 characters, not a name a
  // formula can hold, or held by a name of the list already (this one too).
  void SetName(std::u16string_view value);
  // Empty without tokens; decoded as seen from A1 of the first sheet.
  std::u16string Definition() const;
  void SetDefinition(std::u16string_view text);
  TBuiltInName BuiltInName() const;
  void SetBuiltInName(TBuiltInName value);
  // 1-based sheet the name is local to, 0 for a global name.
  std::uint16_t SheetIndex() const { return sheetIndex_; }
  void SetSheetIndex(std::uint16_t index) {
    sheetIndex_ = index;
    Changed();
  }
  std::uint16_t Options() const { return options_; }
  std::uint8_t Key() const { return key_; }
  bool FromFile() const { return fromFile_; }
  bool Damaged() const { return damaged_; }
  const std::vector<std::uint8_t>& StoredName() const { return storedName_; }
  // The token bytes, then the data of their array constants.
  std::span<const std::uint8_t> Tokens() const { return tokens_; }
  std::size_t TokenLength() const { return tokenLength_; }
  const std::vector<std::uint8_t>& MenuText() const { return texts_[0]; }

  // One 3D area (11 bytes, 0x3B) or one 3D cell (7 bytes, 0x3A).
  bool IsArea3D() const;
  bool IsRef3D() const;
  // Raw words of that one token; raise "Name is not of requested type." for
  // any other definition.
  std::int32_t Col1() const { return Word(7, 5); }
  std::int32_t Col2() const { return Word(9, 5); }
  std::int32_t Row1() const { return Word(3, 3); }
  std::int32_t Row2() const { return Word(5, 3); }

  // The body of a NAME record (its CONTINUE pieces joined); raises for one
  // whose lengths run past it, leaving the name unchanged.
  void ReadRecord(const TRecordPieces& record, std::uint16_t id);
  // Keeps a record that could not be parsed, as read.
  void KeepRecord(TRecordPieces record, std::uint16_t id);
  void WriteRecord(TXLSStream& stream) const;

 private:
  friend class TInternalNames;
  std::int32_t Word(std::size_t areaAt, std::size_t cellAt) const;
  void Changed() { raw_ = TRecordPieces(); }

  TInternalNames& owner_;
  std::uint16_t options_ = 0;
  std::uint8_t key_ = 0;
  std::uint16_t reserved_ = 0;
  std::uint16_t sheetIndex_ = 0;
  std::vector<std::uint8_t> storedName_;
  std::vector<std::uint8_t> tokens_;
  std::size_t tokenLength_ = 0;
  std::vector<std::uint8_t> texts_[4];  // menu, description, help topic, status bar
  std::vector<std::uint8_t> tail_;
  bool fromFile_ = false;
  bool damaged_ = false;
  std::uint16_t id_ = 0x0018;
  TRecordPieces raw_;  // the record as read while nothing changed
};

class TInternalNames {
 public:
  explicit TInternalNames(TFormulaHandler& handler) : handler_(handler) {}
  TInternalNames(const TInternalNames&) = delete;
  TInternalNames& operator=(const TInternalNames&) = delete;

  // A new, empty name at the end; only in an Excel 97 workbook.
  TInternalName& Add();
  std::size_t Count() const { return items_.size(); }
  // The name at a 0-based index; raises "List index out of bounds (%d)".
  TInternalName& GetItem(std::int32_t index);
  const TInternalName& GetItem(std::int32_t index) const;
  // The first name equal to Text ignoring case, -1 if none.
  std::int32_t FindName(std::u16string_view text) const;
  // The name Text means in a formula of the sheet SheetIndex (0-based; -1 for
  // a formula of no sheet): the one local to that sheet, else the global one,
  // else the first of that text; -1 if none. Built-in names go by the
  // texts formulas show for them (Print_Area).
  std::int32_t FindNameFor(std::u16string_view text, std::int32_t sheetIndex) const;
  // The built-in name Code local to SheetIndex (1-based), -1 if none.
  std::int32_t FindBuiltIn(TBuiltInName code, std::uint16_t sheetIndex) const;
  void Clear() {
    items_.clear();
    retired_.clear();
  }

  // The reader's NAME record (of that id); raises for one that cannot be
  // parsed, adding nothing.
  void AddFromRecord(const TRecordPieces& record, std::uint16_t id);
  // Keeps a NAME record that could not be parsed, as read, at its position.
  void KeepRecord(TRecordPieces record, std::uint16_t id);
  void WriteRecords(TXLSStream& stream) const;

  TFormulaHandler& Handler() { return handler_; }
  const TFormulaHandler& Handler() const { return handler_; }
  std::int32_t IndexOf(const TInternalName& name) const;

 private:
  friend class TInternalName;
  // A new name whose print titles replaced an older name's in place: out of
  // the list, alive for its caller.
  void Retire(std::int32_t index);

  TFormulaHandler& handler_;
  std::vector<std::unique_ptr<TInternalName>> items_;
  std::vector<std::unique_ptr<TInternalName>> retired_;
};

// The reader's handler: NAME of BIFF8 globals (other versions keep it).
void ReadName(TXLSReader& r);

}  // namespace xls
