// A workbook's references to sheets and names outside a formula's own sheet:
// the supporting books (SUPBOOK: this workbook, the add-in functions, another
// workbook, a DDE or OLE link) with their external names (EXTERNNAME) and
// cached cell values (XCT with its CRN records), and the EXTERNSHEET list
// whose positions 3D tokens carry.
//
// Positions are identities: nothing here removes or reorders a book, a name
// or an entry except Clear, and a record the reader could not parse stays in
// its list as read, written back unchanged. Lookups never change anything;
// an entry is added only by the calls that say so (Add*), once the formula
// that needs it has been encoded whole.
//
// Texts of references into other books: "[Book.xls]Sheet1!", and quoted
// wherever a path or the sheet name asks for it, "'C:\dir\[Book.xls]Sheet 1'!";
// a name of another book is "Book.xls!Name", an add-in function its name.
//
// Owned by the formula handler. Errors: xls::Exception with "Invalid sheet
// index in EXTSHEET", "No SUPBOOK for CRN", "Invalid SUPBOOK Sheet Index" and
// the texts of damaged records (which the reader keeps as read).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/NameRecords2.h"

namespace xls {

class TXLSReader;
class TXLSStream;

inline constexpr std::uint16_t kSupBookSelf = 0x0401;
inline constexpr std::uint16_t kSupBookAddIn = 0x3A01;
inline constexpr std::uint16_t kSupBookExternal = 0;
// The sheet position of an entry that names a book rather than its sheets
// (for its names).
inline constexpr std::uint16_t kSheetOfBook = 0xFFFE;

// One EXTERNNAME: a defined name of the other book (an add-in function name
// too), a DDE link or an OLE link. Every byte of the record is kept: the
// four bytes after the options (the sheet of a sheet-level name, or the OLE
// storage id) and what follows a link's name (its cached values).
struct TExtName {
  enum class TKind : std::uint8_t { ekName, ekDDE, ekOLE };

  std::uint16_t Options = 0;
  std::uint32_t Scope = 0;  // the OLE storage id, or the sheet of a sheet-level name
  std::vector<std::uint8_t> StoredName;
  std::vector<std::uint8_t> Tokens;  // a defined name's definition
  std::vector<std::uint8_t> Tail;    // after the name (or the definition)
  TRecordPieces Raw;                 // the record as read, written back as it was
  bool Damaged = false;              // Raw could not be parsed: nothing else is set

  TKind Kind() const;
  std::u16string Text() const { return StoredText(StoredName); }
};

// The cached values of one sheet of another book: the XCT record and its CRN
// records, as read.
struct TXct {
  std::vector<std::uint8_t> Body;
  std::vector<std::vector<std::uint8_t>> CRNs;
  std::uint16_t SheetIndex() const;
};

struct TSupBook {
  std::uint16_t SheetCount = 0;
  std::uint16_t BookKind = kSupBookExternal;
  std::vector<std::uint8_t> FileName;                 // record form, encoded
  std::vector<std::vector<std::uint8_t>> SheetNames;  // record form
  std::vector<std::uint8_t> Tail;                     // bytes after the sheet names
  std::vector<std::unique_ptr<TExtName>> ExtNames;
  std::vector<TXct> Caches;  // in file order
  // Another book's record as read, written back as it was (this workbook's
  // and the add-ins' are made from the fields: the sheet count changes).
  TRecordPieces Raw;
  bool Damaged = false;  // Raw could not be parsed: nothing else is set

  // The file name as a path: the encoding flag dropped, drives, network,
  // parent and separator codes written out.
  std::u16string DecodedFileName() const;
  std::u16string SheetName(std::size_t index) const { return StoredText(SheetNames[index]); }
};

struct TExtSheet {
  std::uint16_t SupBook = 0;
  std::uint16_t First = 0;
  std::uint16_t Last = 0;
};

class TExternalNames {
 public:
  TExternalNames() = default;
  TExternalNames(const TExternalNames&) = delete;
  TExternalNames& operator=(const TExternalNames&) = delete;

  void Clear();

  // --- Reading (each record's body, CONTINUE pieces included) ---
  // A SUPBOOK; raises for one that cannot be parsed, adding nothing.
  void AddSupBook(TRecordPieces record);
  // Keeps a SUPBOOK that could not be parsed as read, at its position.
  void KeepSupBook(TRecordPieces record);
  // An EXTERNNAME of the last SUPBOOK; raises when there is none or it
  // cannot be parsed, adding nothing.
  void AddExternName(TRecordPieces record);
  // Keeps an EXTERNNAME of the last SUPBOOK that could not be parsed.
  void KeepExternName(TRecordPieces record);
  // An XCT of the last SUPBOOK; raises for a sheet it does not have.
  void AddXct(std::span<const std::uint8_t> body);
  // A CRN of the last XCT.
  void AddCRN(std::span<const std::uint8_t> body);
  // Raises for an entry naming a SUPBOOK not read; then nothing is added.
  void ReadExternSheet(std::span<const std::uint8_t> body);

  // This workbook's own SUPBOOK says Count sheets.
  void SetSheetCount(std::uint16_t count);
  // Every SUPBOOK with its names and caches, then EXTERNSHEET.
  void WriteRecords(TXLSStream& stream) const;

  // --- Lookups; -1 where there is nothing ---
  // The entry {this workbook, First, Last}.
  std::int32_t FindInternalSheets(std::int32_t first, std::int32_t last) const;
  // The entry for sheets First..Last of the book named Path + FileName
  // (compared without case), and the positions of those sheets in book
  // order, whichever is named first; false when the book or a sheet is
  // unknown. Ext is -1 while the entry is missing.
  bool FindExternSheets(std::u16string_view book, std::u16string_view firstSheet,
                        std::u16string_view lastSheet, std::int32_t& ext, std::int32_t& first,
                        std::int32_t& last) const;
  // The entry and the 0-based position of external name Name of the book
  // named Book (whole path or as the decoded file name ends); false when
  // either is unknown. Ext is -1 while the book has no entry.
  bool FindExternName(std::u16string_view book, std::u16string_view name, std::int32_t& ext,
                      std::int32_t& index) const;

  // --- Adding, for a formula encoded whole ---
  // The entry {this workbook, First, Last}, made (with this workbook's
  // SUPBOOK, SheetCount sheets) when missing.
  std::int32_t AddInternalSheets(std::int32_t first, std::int32_t last, std::int32_t sheetCount);
  // The entry {SupBook, First, Last}, made when missing.
  std::int32_t AddEntry(std::uint16_t supBook, std::uint16_t first, std::uint16_t last);
  // For a single sheet: AddInternalSheets(SheetIndex, SheetIndex, SheetCount).
  std::int32_t GetInternalSheetRef(std::int32_t sheetIndex, std::int32_t sheetCount) {
    return AddInternalSheets(sheetIndex, sheetIndex, sheetCount);
  }

  // --- For the decoder ---
  // The entry, or nullptr outside the list.
  const TExtSheet* Entry(std::int32_t ext) const;
  // The SUPBOOK of an entry, or nullptr.
  const TSupBook* BookOf(std::int32_t ext) const;
  // The first sheet of this workbook an entry points at, or -1.
  std::int32_t InternalSheetIndex(std::int32_t ext) const;
  // The prefix of a reference into another book (ending in "!"), or with
  // NameIndex (1-based) the text of that external name; "#REF!" for what is
  // not there.
  std::u16string GetExternText(std::int32_t ext, std::int32_t nameIndex) const;

  const std::vector<std::unique_ptr<TSupBook>>& SupBooks() const { return books_; }
  const std::vector<TExtSheet>& ExtSheets() const { return sheets_; }

  // The SUPBOOK of another workbook named Name (compared without case), or -1.
  std::int32_t FindBook(std::u16string_view name) const;

  // The sheets of this workbook have new tabs: the sheet at tab t before is at
  // NewTab[t] now (-1: gone). Its entries follow their sheets; a tab the
  // list does not cover stays as it is.
  void MoveInternalSheets(const std::vector<std::int32_t>& newTab);

 private:
  std::int32_t SelfBook() const;

  std::vector<std::unique_ptr<TSupBook>> books_;
  std::vector<TExtSheet> sheets_;
  bool externSheetRead_ = false;
};

// The reader's handlers (BIFF8 globals; other versions keep these records).
void ReadSupBook(TXLSReader& r);
void ReadExternName(TXLSReader& r);
void ReadExternSheet(TXLSReader& r);
void ReadXct(TXLSReader& r);

}  // namespace xls
