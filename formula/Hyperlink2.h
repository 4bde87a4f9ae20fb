// The hyperlinks of one worksheet (BIFF8 only): THyperlinks owns its links,
// in file order, and frees them with itself; the sheet owns the collection
// and empties it on Clear. References to a link stay valid until it is
// deleted or the collection cleared.
//
// A link read from a file keeps its HLINK body (and its HLINKTOOLTIP) and is
// written back from them, with its range as it stands now, until Address,
// Description or ToolTip is set; it is then rebuilt from its fields. A link
// whose option flags or moniker match none of the four known forms is kept
// as read (KeptAsRead), with the tool tip behind it, and takes no new text.
// A file target is written in the format's long form only: nothing here asks
// the file system about a path. A link never given an address is not written.
//
// Errors (xls::Exception): "A hyperlink kept as read takes no new
// description" from the setters of a link kept as read; "Hyperlinks can only
// be added to Excel 97 workbooks" from Add in an older book; "Hyperlink
// record too long" when a link's record would outgrow the largest record;
// "Invalid area column N (columns are 0 to 255)" when a link's range reaches
// past the last column.
// Reading raises for a body whose counts run past its end (the reader then
// keeps that record as read).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

class TSheet;
class TXLSReader;
class TXLSStream;
class THyperlinks;

enum class THyperlinkType : std::uint8_t {
  hltUnknown = 0,
  hltURL = 1,
  hltFile = 2,
  hltUNC = 3,
  hltWorkbook = 4,
};

class THyperlink {
 public:
  explicit THyperlink(THyperlinks& owner) : owner_(owner) {}
  THyperlink(const THyperlink&) = delete;
  THyperlink& operator=(const THyperlink&) = delete;

  // The cell range (plain fields).
  std::uint16_t Col1 = 0;
  std::uint16_t Col2 = 0;
  std::uint16_t Row1 = 0;
  std::uint16_t Row2 = 0;

  THyperlinkType HyperlinkType() const { return type_; }
  // 1 URL moniker, 2 file moniker, 3 UNC path, 4 location only; 0 for no
  // target (a new link, or one kept as read).
  std::uint8_t TargetForm() const { return form_; }
  std::uint32_t LinkFlags() const { return flags_; }
  bool Changed() const { return changed_; }
  bool KeptAsRead() const { return !raw_.empty(); }
  // The whole HLINK body of a link kept as read.
  std::span<const std::uint8_t> RawRecord() const { return raw_; }

  const std::u16string& Address() const { return address_; }
  // Classifies the target without changing the workbook: "http://",
  // "https://", "www.", "ftp://" and "mailto:" (any case) are web
  // addresses; "\\" starts a UNC path; "#" followed by a place, or a
  // reference whose sheet part names a sheet of this workbook, or a defined
  // name of it, is a place in the workbook (its location is stored without
  // the "#"); anything else is a file. An empty text leaves no target. A
  // web address from "www." is written with "http://" before it (and reads
  // back so), as a URL without its scheme would be relative.
  void SetAddress(std::u16string_view value);
  const std::u16string& Description() const { return description_; }
  void SetDescription(std::u16string_view value);
  const std::u16string& ToolTip() const { return toolTip_; }
  void SetToolTip(std::u16string_view value);
  const std::u16string& TargetFrame() const { return frame_; }
  // The place inside the target (a workbook link's cell or name).
  const std::u16string& LocationText() const { return location_; }

  // Reads an HLINK body: the whole body is parsed before anything is kept;
  // raises for counts past its end.
  void ReadBody(std::span<const std::uint8_t> body);
  // The HLINKTOOLTIP after it.
  void ReadToolTip(std::span<const std::uint8_t> body);
  // HLINK and, with a tool tip, HLINKTOOLTIP; nothing for a link without a
  // target.
  void WriteRecords(TXLSStream& stream) const;

 private:
  void NeedEditable() const;
  void Classify(std::span<const std::uint8_t> body);
  std::vector<std::uint8_t> BuildBody() const;
  std::vector<std::uint8_t> BuildToolTip() const;
  void PutRange(std::span<std::uint8_t> body, std::size_t at) const;

  THyperlinks& owner_;
  THyperlinkType type_ = THyperlinkType::hltUnknown;
  std::uint8_t form_ = 0;
  std::uint32_t flags_ = 0;
  bool changed_ = false;
  std::u16string description_;
  std::u16string frame_;
  std::u16string address_;
  std::u16string location_;
  std::u16string toolTip_;
  // A file moniker's parts beside the path: the up-level count, the 8-bit
  // path as read, and the URL moniker's bytes after its NUL (newer writers
  // put a GUID, a version and flags there).
  std::uint16_t upLevels_ = 0;
  std::string ansiPath_;
  std::vector<std::uint8_t> urlTail_;
  // A file moniker's 24 fixed bytes and its extended part as read, written
  // back while its address is the one read.
  std::vector<std::uint8_t> fileMiddle_;
  std::vector<std::uint8_t> fileExtended_;
  bool fileAsRead_ = false;
  // The records as read, written back while the link is unchanged.
  std::vector<std::uint8_t> original_;
  std::vector<std::uint8_t> originalTip_;
  std::vector<std::uint8_t> raw_;
};

class THyperlinks {
 public:
  explicit THyperlinks(TSheet& sheet) : sheet_(sheet) {}
  THyperlinks(const THyperlinks&) = delete;
  THyperlinks& operator=(const THyperlinks&) = delete;

  TSheet& Sheet() const { return sheet_; }
  // A new link: no target until its Address is set.
  THyperlink& Add();
  THyperlink& GetItem(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Delete(int index);
  void Clear() {
    items_.clear();
    marked_ = false;
  }

  // For the reader: takes a link read from a file (no version check).
  THyperlink& Adopt(std::unique_ptr<THyperlink> link);
  // Whether the sheet's records hold the links' mark (IR_HYPERLINKS); set by
  // the reader when it places it.
  bool& Marked() { return marked_; }

  void WriteRecords(TXLSStream& stream) const;

 private:
  TSheet& sheet_;
  std::vector<std::unique_ptr<THyperlink>> items_;
  bool marked_ = false;
};

// The HLINK handler (BIFF8 worksheets; other versions keep it as read):
// appends the link and takes the HLINKTOOLTIP that follows it.
void ReadHyperlink(TXLSReader& r);

}  // namespace xls
