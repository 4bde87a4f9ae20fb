// The drawing group in a whole workbook: read at its place and written back
// from the model, deciphered in an encrypted book, and kept as read (and
// logged) when it is damaged or when it is not the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "drawing/Escher2.h"
#include "drawing/EscherIds.h"
#include "escher_test_bytes.h"
#include "tests/support/BookStream.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::BookRecord;
using support::BookStreamRecords;
using test::Bytes;
using test::Filled;

constexpr std::uint16_t kGroup = 0x00EB;
constexpr std::uint16_t kCont = 0x003C;

using support::ReadMemory;
using support::WriteToMemory;

// A book of one sheet whose store holds a picture too large for one record.
Bytes BookWithPictures() {
  TXLSWorkbook book;
  book.MSOPictures().Add().LoadFromStream(Filled(9000, 3), u"a.png", kBlipPng);
  book.MSOPictures().Add().LoadFromStream(Filled(300, 4), u"b.jpg", kBlipJpeg);
  book.Sheets()[0].SetAsFloat(0, 0, 1.5);
  return WriteToMemory(book);
}

// Where the first drawing group starts in `records`, and its records.
struct GroupRun {
  std::size_t First = 0;
  std::size_t Count = 0;
  std::uint32_t Offset = 0;  // of its first header in the book stream
};

GroupRun FindGroup(const std::vector<BookRecord>& records, std::size_t from = 0) {
  GroupRun run;
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i >= from && records[i].Id == kGroup && run.Count == 0) {
      run.First = i;
      run.Offset = offset;
      run.Count = 1;
      while (i + run.Count < records.size() &&
             (records[i + run.Count].Id == kCont || records[i + run.Count].Id == kGroup)) {
        ++run.Count;
      }
      return run;
    }
    offset += 4 + static_cast<std::uint32_t>(records[i].Data.size());
  }
  return run;
}

std::vector<BookRecord> Slice(const std::vector<BookRecord>& records, const GroupRun& run) {
  return {records.begin() + static_cast<std::ptrdiff_t>(run.First),
          records.begin() + static_cast<std::ptrdiff_t>(run.First + run.Count)};
}

Bytes Joined(const std::vector<BookRecord>& run) {
  Bytes data;
  for (const BookRecord& r : run) data.insert(data.end(), r.Data.begin(), r.Data.end());
  return data;
}

// The globals records kept as read with these ids, in order.
std::vector<BookRecord> KeptGroupRecords(TXLSWorkbook& book) {
  std::vector<BookRecord> kept;
  const TRecordStorageGlobals& globals = book.Globals();
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    const TStorageRecord& r = globals.GetRec(i);
    if (r.Id == kGroup || (r.Id == kCont && !kept.empty())) kept.push_back({r.Id, r.Data});
  }
  return kept;
}

TEST(DrawingGroupBook, ReadsAtItsPlaceAndWritesBackFromTheModel) {
  const Bytes file = BookWithPictures();
  const std::vector<BookRecord> records = BookStreamRecords(file);
  const GroupRun run = FindGroup(records);
  ASSERT_EQ(run.Count, 2u);  // split over two records
  EXPECT_EQ(records[run.First].Data.size(), 8224u);

  TXLSWorkbook book;
  ReadMemory(book, file);
  EXPECT_TRUE(book.ReadLog().Empty());
  ASSERT_EQ(book.MSOPictures().Count(), 2u);
  EXPECT_EQ(book.MSOPictures().GetItem(0).Data(), Filled(9000, 3));
  EXPECT_EQ(book.MSOPictures().GetItem(1).Data(), Filled(300, 4));
  const std::vector<std::uint16_t> ids = book.Globals().Ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), IR_DRAWINGGROUP), ids.end());
  EXPECT_TRUE(KeptGroupRecords(book).empty());

  const std::vector<BookRecord> again = BookStreamRecords(WriteToMemory(book));
  EXPECT_EQ(Slice(again, FindGroup(again)), Slice(records, run));
  EXPECT_EQ(book.Sheets()[0].GetAsString(0, 0), u"1.5");
}

TEST(DrawingGroupBook, AnEncryptedBooksPicturesAreDeciphered) {
  TXLSWorkbook plain;
  ReadMemory(plain, BookWithPictures());
  plain.WritePassword = u"secret";
  const Bytes encrypted = WriteToMemory(plain);
  TXLSWorkbook book;
  book.OnPassword = [](TXLSWorkbook&, std::u16string& pw) { pw = u"secret"; };
  ReadMemory(book, encrypted);
  ASSERT_EQ(book.MSOPictures().Count(), 2u);
  EXPECT_EQ(book.MSOPictures().GetItem(0).Data(), Filled(9000, 3));
}

// A damaged group is kept as read with every record that continues it (a
// further MSODRAWINGGROUP among them), the read log says why, and the read
// goes on; the copy holds the same records, in clear or enciphered.
TEST(DrawingGroupBook, ADamagedGroupIsKeptAsReadAndLogged) {
  const std::vector<BookRecord> records = BookStreamRecords(BookWithPictures());
  const GroupRun run = FindGroup(records);
  const Bytes data = Joined(Slice(records, run));
  struct Case {
    const char* name;
    std::size_t at;  // a 16-bit record type in the joined data
    std::uint16_t type;
    std::string reason;
  };
  const Case cases[] = {
      {"no DggContainer", 2, 0xF002, "Expected record missing: DGGContainer"},
      {"a store entry that is no BSE", 42, 0xF00B, "Expected record missing: BSE"},
      {"a CLSID", 10, 0xF016, "CLSID in MSODRAWINGGROUP"},
  };
  for (const Case& c : cases) {
    Bytes damaged = data;
    damaged[c.at] = static_cast<std::uint8_t>(c.type);
    damaged[c.at + 1] = static_cast<std::uint8_t>(c.type >> 8);
    // Cut as other writers cut it: a further MSODRAWINGGROUP, then CONTINUE.
    const std::vector<BookRecord> pieces = {
        {kGroup, Bytes(damaged.begin(), damaged.begin() + 100)},
        {kGroup, Bytes(damaged.begin() + 100, damaged.begin() + 5100)},
        {kCont, Bytes(damaged.begin() + 5100, damaged.end())}};
    std::vector<BookRecord> book = records;
    book.erase(book.begin() + static_cast<std::ptrdiff_t>(run.First),
               book.begin() + static_cast<std::ptrdiff_t>(run.First + run.Count));
    book.insert(book.begin() + static_cast<std::ptrdiff_t>(run.First), pieces.begin(),
                pieces.end());

    TXLSWorkbook read;
    ReadMemory(read, support::BookDocument(book));
    ASSERT_EQ(read.ReadLog().Entries().size(), 1u) << c.name;
    const TReadLogEntry& entry = read.ReadLog().Entries()[0];
    EXPECT_EQ(entry.Id, kGroup) << c.name;
    EXPECT_EQ(entry.Offset, run.Offset) << c.name;
    EXPECT_EQ(entry.RecordNumber, static_cast<std::int32_t>(run.First)) << c.name;
    EXPECT_EQ(entry.Reason, c.reason) << c.name;
    EXPECT_FALSE(read.MSOPictures().HasDrawings()) << c.name;
    EXPECT_EQ(KeptGroupRecords(read), pieces) << c.name;
    EXPECT_EQ(read.Sheets()[0].GetAsString(0, 0), u"1.5") << c.name;

    std::vector<BookRecord> copy = BookStreamRecords(WriteToMemory(read));
    EXPECT_EQ(Slice(copy, FindGroup(copy)), pieces) << c.name;

    read.WritePassword = u"pw";
    const Bytes encrypted = WriteToMemory(read);
    TXLSWorkbook deciphered;
    deciphered.OnPassword = [](TXLSWorkbook&, std::u16string& pw) { pw = u"pw"; };
    ReadMemory(deciphered, encrypted);
    ASSERT_EQ(deciphered.ReadLog().Entries().size(), 1u) << c.name;
    EXPECT_EQ(deciphered.ReadLog().Entries()[0].Reason, c.reason) << c.name;
    EXPECT_EQ(KeptGroupRecords(deciphered), pieces) << c.name;
  }
}

// Only the first drawing group of the globals is the book's; a later one,
// and one in a sheet, stay as read.
TEST(DrawingGroupBook, ALaterDrawingGroupIsKeptAsRead) {
  const std::vector<BookRecord> records = BookStreamRecords(BookWithPictures());
  const GroupRun run = FindGroup(records);
  const std::vector<BookRecord> group = Slice(records, run);
  std::vector<BookRecord> book = records;
  const auto after = book.begin() + static_cast<std::ptrdiff_t>(run.First + run.Count);
  std::vector<BookRecord> more = {{Id(RecordId::BookExt), Bytes(20, 0)}};
  more.insert(more.end(), group.begin(), group.end());
  book.insert(after, more.begin(), more.end());

  TXLSWorkbook read;
  ReadMemory(read, support::BookDocument(book));
  EXPECT_TRUE(read.ReadLog().Empty());
  EXPECT_EQ(read.MSOPictures().Count(), 2u);
  EXPECT_EQ(KeptGroupRecords(read), group);
  const std::vector<BookRecord> copy = BookStreamRecords(WriteToMemory(read));
  const GroupRun first = FindGroup(copy);
  EXPECT_EQ(Slice(copy, first), group);
  EXPECT_EQ(Slice(copy, FindGroup(copy, first.First + first.Count)), group);

  // Moved from the globals into the sheet, before its EOF.
  std::vector<BookRecord> inSheet = records;
  inSheet.erase(inSheet.begin() + static_cast<std::ptrdiff_t>(run.First),
                inSheet.begin() + static_cast<std::ptrdiff_t>(run.First + run.Count));
  inSheet.insert(inSheet.end() - 1, group.begin(), group.end());
  TXLSWorkbook sheetRead;
  ReadMemory(sheetRead, support::BookDocument(inSheet));
  EXPECT_TRUE(sheetRead.ReadLog().Empty());
  EXPECT_FALSE(sheetRead.MSOPictures().HasDrawings());
  const std::vector<BookRecord> sheetCopy = BookStreamRecords(WriteToMemory(sheetRead));
  EXPECT_EQ(Slice(sheetCopy, FindGroup(sheetCopy)), group);
}

// Some writers give every sheet's drawing the id 1 while the group lists a
// cluster for each. The second drawing takes the cluster its shape ids lie
// in, so a copy lists the clusters as read, and a copy of the copy is the
// same again rather than one more cluster each time.
TEST(DrawingGroupBook, DrawingsSharingAnIdTakeTheClustersOfTheirShapes) {
  TXLSWorkbook made;
  made.Sheets().Add();
  for (int s = 0; s < 2; ++s) made.Sheets()[s].Drawing().AddBasicShape();
  std::vector<BookRecord> records = BookStreamRecords(WriteToMemory(made));
  int drawings = 0;
  for (BookRecord& r : records) {
    // The FDG's instance (its drawing id) in the first piece of a drawing.
    if (r.Id == Id(RecordId::MsoDrawing) && r.Data.size() > 12 && r.Data[2] == 0x02 &&
        r.Data[3] == 0xF0) {
      ++drawings;
      ASSERT_EQ(r.Data[8] >> 4, drawings);
      r.Data[8] = 0x10;
    }
  }
  ASSERT_EQ(drawings, 2);
  const std::vector<BookRecord> group = Slice(records, FindGroup(records));

  TXLSWorkbook read;
  ReadMemory(read, support::BookDocument(records));
  EXPECT_TRUE(read.ReadLog().Empty());
  EXPECT_EQ(read.Sheets()[0].Drawing().DrawingId(), 1);
  EXPECT_EQ(read.Sheets()[1].Drawing().DrawingId(), 2);
  const Bytes copy = WriteToMemory(read);
  const std::vector<BookRecord> copied = BookStreamRecords(copy);
  EXPECT_EQ(Slice(copied, FindGroup(copied)), group);
  TXLSWorkbook again;
  ReadMemory(again, copy);
  EXPECT_EQ(WriteToMemory(again), copy);

  // With no free cluster left for it, it gets an id of its own.
  TEscherGroup& g = again.MSOPictures();
  TEscherDrawing third(&g);
  third.SetDrawingId(1);
  g.RegisterDrawing(third, 1025);
  EXPECT_EQ(third.DrawingId(), 3);
  EXPECT_EQ(g.DGG().Count(), 3u);
}

}  // namespace
}  // namespace xls
