// Encrypted book streams through the record stream and the component: the
// records kept in clear, the keystream across 1024-byte blocks, and a
// password-protected write read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/WorkbookCipher.h"
#include "biff/XLSStream2.h"
#include "drawing/DrwCharts2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One record before encryption; its header is made from `id` and the size of `data`.
struct Rec {
  std::uint16_t id;
  Bytes data;
};

// Byte i is seed + 7 * i modulo 256: seed 1 gives 1, 8, 15. As 7 is odd, 256 bytes in a row all
// differ, so data read from a shifted place does not match.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// Salt and verifier are fixed, so the same password gives the same body on every call. The tests
// rely on that when they compare records or derive the key a second time.
Bytes FilePass(const std::u16string& password) {
  const std::array<std::uint8_t, 16> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::array<std::uint8_t, 16> verifier = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  const auto body = TWorkbookCipher::MakeFilePass(password, salt, verifier);
  return {body.begin(), body.end()};
}

// BOF at 0, FILEPASS at 20, INTERFACEHDR at 78, BOUNDSHEET at 84; then a
// record whose data ends exactly at 1024, one whose successor's header
// straddles 2048, and 3000 data bytes over blocks 2 to 4.
std::vector<Rec> Book(const std::u16string& password) {
  // The sizes make the layout: 98 + 4 + 922 = 1024 for the next header, 1024 + 4 + 1018 = 2046 for
  // the one after, whose data then runs from 2050 to 5050. The password goes only into FILEPASS
  // and must be the one given to Encrypted.
  return {{0x0809, Pattern(16, 1)},   {0x002F, FilePass(password)},
          {0x00E1, {0xB0, 0x04}},     {0x0085, Pattern(10, 3)},
          {0x0203, Pattern(922, 5)},  {0x0203, Pattern(1018, 6)},
          {0x00FC, Pattern(3000, 7)}, {0x000A, {}}};
}

// Writes the records in clear, sets the key and returns the finished stream. FILEPASS must be the
// second of `recs`, or PrepareWriteKey raises.
Bytes Encrypted(const std::vector<Rec>& recs, const std::u16string& password) {
  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  for (const Rec& r : recs) {
    s.WriteHeader(r.id, static_cast<std::uint16_t>(r.data.size()));
    s.Write(r.data.data(), static_cast<std::uint32_t>(r.data.size()));
  }
  // The key is set after the last record, and the bytes are taken only once the stream is closed.
  s.PrepareWriteKey(password);
  s.Close();
  return mem.TakeBytes();
}

TEST(WorkbookEncryption, ClearRecordsStayClearAndTheRestIsEnciphered) {
  const auto recs = Book(u"abc");
  const Bytes bytes = Encrypted(recs, u"abc");
  std::size_t pos = 0;
  for (const Rec& r : recs) {
    ASSERT_LE(pos + 4 + r.data.size(), bytes.size());
    // Only the low byte of the id, which is stored first.
    EXPECT_EQ(bytes[pos], r.id & 0xFF) << "headers pass in clear";
    const Bytes got(bytes.begin() + pos + 4, bytes.begin() + pos + 4 + r.data.size());
    // Counts the leading bytes that equal the plain ones; for a record in clear that is all of
    // them, and for the empty EOF 0 of 0.
    std::size_t clear = 0;
    while (clear < got.size() && got[clear] == r.data[clear]) ++clear;
    switch (r.id) {
      case 0x0809:
      case 0x002F:
      case 0x00E1:
      case 0x000A:
        EXPECT_EQ(clear, r.data.size()) << r.id;
        break;
      case 0x0085:  // the sheet's stream position, then enciphered
        // At least 4, not exactly 4: an enciphered byte can equal the plain one when its keystream
        // byte is 0. For the same reason the rest is compared as a whole and not byte by byte.
        EXPECT_GE(clear, 4u);
        EXPECT_NE(Bytes(got.begin() + 4, got.end()), Bytes(r.data.begin() + 4, r.data.end()));
        break;
      default:
        EXPECT_NE(got, r.data) << r.id;
    }
    pos += 4 + r.data.size();
  }
}

// Reads the book in order, as a reader must: BOF, then FILEPASS, whose data gives the key for
// everything behind it.
TEST(WorkbookEncryption, RecordsReadBackAcrossBlockBoundaries) {
  const auto recs = Book(u"abc");
  MemoryRawStream mem(Encrypted(recs, u"abc"));
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  std::vector<std::uint32_t> headerPos;
  for (const Rec& r : recs) {
    headerPos.push_back(s.Position());
    TRecordHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4u);
    ASSERT_EQ(h.Id, r.id);
    Bytes got(h.Length);
    if (h.Id == 0x0809) {
      // No key is set yet at this point; the BOF is data that stays in clear.
      s.ReadUnencrypted(got.data(), h.Length);
    } else {
      s.ReadData(h, got.data(), h.Length);
    }
    EXPECT_EQ(got, r.data) << r.id;
    // The key has to be in place before the next record's data is read. The static check with a
    // password one letter off does not touch the stream, so the right one can still be set after
    // it.
    if (h.Id == 0x002F) {
      EXPECT_FALSE(TXLSStream::CheckPassword(got, u"abd"));
      ASSERT_TRUE(s.SetReadPassword(got, u"abc"));
    }
  }
  // The layout the cases above are about.
  EXPECT_EQ(headerPos[5], 1024u);
  EXPECT_EQ(headerPos[6], 2046u);
}

TEST(WorkbookEncryption, SeekingPastARecordKeepsTheKeystreamInStep) {
  const auto recs = Book(u"abc");
  MemoryRawStream mem(Encrypted(recs, u"abc"));
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader h;
  // One buffer serves all the reads and is larger than any record here, so only the first h.Length
  // bytes are meaningful after each.
  Bytes data(8224);
  s.ReadHeader(h);
  s.ReadUnencrypted(data.data(), h.Length);
  s.ReadHeader(h);
  s.ReadData(h, data.data(), h.Length);
  ASSERT_TRUE(s.SetReadPassword({data.data(), h.Length}, u"abc"));
  // Four records with 2 + 10 + 922 + 1018 data bytes are passed over without being deciphered. The
  // next data starts at 2050, two bytes into block 2, and must get the keystream of that place.
  for (int i = 0; i < 4; ++i) {  // INTERFACEHDR to the second 0x0203, skipped
    s.ReadHeader(h);
    // The 1 makes the offset relative to the current position, just behind the header.
    s.Seek(h.Length, 1);
  }
  s.ReadHeader(h);
  ASSERT_EQ(h.Id, 0x00FC);
  s.ReadData(h, data.data(), h.Length);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + h.Length), recs[6].data);
}

TEST(WorkbookEncryption, WriteKeyNeedsFilePassSecond) {
  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  s.WriteHeader(0x0809, 16);
  s.Write(Pattern(16, 1).data(), 16);
  // The second record is INTERFACEHDR, where PrepareWriteKey needs FILEPASS. 1200 is 0x04B0, the
  // same two bytes as in Book.
  s.WriteHeader(0x00E1, 2);
  s.WriteWord(1200);
  try {
    s.PrepareWriteKey(u"abc");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Record FILEPASS missing");
  }
}

// Loads `file` with a handler that answers `password` and returns the engine's message, or "" when
// the load succeeds. An empty `password` acts as a handler that gives none.
std::string ReadError(const std::vector<std::uint8_t>& file, const std::u16string& password) {
  TXLSWorkbook book;
  book.OnPassword = [&](TXLSWorkbook&, std::u16string& pw) { pw = password; };
  MemoryRawStream in(file);
  try {
    book.LoadFromStream(&in);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// A 20-character password, and a book larger than a few blocks.
TEST(WorkbookEncryption, ComponentWritesWithAPasswordAndReadsItBack) {
  const std::u16string password = u"twenty-characters-pw";
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  for (int r = 0; r < 200; ++r) {
    // Column first, then row.
    sheet.SetAsFloat(0, r, r * 0.5);
    sheet.SetAsString(1, r, u"row " + std::u16string(1, static_cast<char16_t>(u'A' + r % 26)));
  }
  book.WritePassword = password;
  MemoryRawStream out;
  book.SaveToStream(&out);
  const std::vector<std::uint8_t> file = out.TakeBytes();
  const std::string plainText = "row A";
  // Rows 0, 26, 52 and so on hold this text, so it would turn up if the strings were stored in
  // clear as 8-bit text.
  EXPECT_EQ(std::search(file.begin(), file.end(), plainText.begin(), plainText.end()), file.end());

  // The first 19 of the 20 characters: a password cut short must not open the file.
  EXPECT_NE(ReadError(file, password.substr(0, 19)).find("Invalid password"), std::string::npos);
  TXLSWorkbook back;
  back.OnPassword = [&](TXLSWorkbook&, std::u16string& pw) { pw = password; };
  MemoryRawStream in(file);
  back.LoadFromStream(&in);
  TSheet& read = back.Sheets()[0];
  // Row 199 holds 199 * 0.5 = 99.5, and row 27 the letter 'A' + 27 % 26, which is B. Both lie well
  // behind the start of the book, so the keystream has to stay right over many blocks.
  EXPECT_EQ(read.GetAsString(0, 199), u"99.5");
  EXPECT_EQ(read.GetAsString(1, 27), u"row B");
}

// The password spreadsheets encrypt with when the book is only protected
// against writing is tried before any is asked for; any other still is.
TEST(WorkbookEncryption, TheDefaultPasswordOpensABookWithoutAsking) {
  struct Case {
    std::u16string written;
    // Whether the reading book gets an OnPassword handler.
    bool handler;
    // Text the error must contain; empty when the book must open.
    std::string error;
  };
  // The third password differs from the default only in case, so the default does not fit, and
  // without a handler the read has to fail.
  const std::vector<Case> cases = {
      {u"VelvetSweatshop", false, ""},
      {u"VelvetSweatshop", true, ""},
      {u"velvetsweatshop", false, "File is encrypted. Password required."},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    book.Sheets()[0].SetAsString(0, 0, u"kept");
    book.WritePassword = c.written;
    MemoryRawStream out;
    book.SaveToStream(&out);
    TXLSWorkbook back;
    int asked = 0;
    // Only counts the calls and gives no password, so the second case can open only by the
    // default.
    if (c.handler) back.OnPassword = [&](TXLSWorkbook&, std::u16string&) { ++asked; };
    MemoryRawStream in(out.TakeBytes());
    std::string error;
    try {
      back.LoadFromStream(&in);
    } catch (const Exception& e) {
      error = e.what();
    }
    // Finding an empty string succeeds in any text, so for the cases that must open, the next
    // check is the one that counts.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.empty(), c.error.empty()) << error;
    EXPECT_EQ(asked, 0);
    if (error.empty()) {
      EXPECT_EQ(back.Sheets()[0].GetAsString(0, 0), u"kept");
    }
  }
}

// Our encrypted file with its FILEPASS altered in place.
TEST(WorkbookEncryption, HostileFilePassGivesAClearError) {
  TXLSWorkbook book;
  book.Sheets()[0].SetAsFloat(0, 0, 1);
  book.WritePassword = u"abc";
  MemoryRawStream out;
  book.SaveToStream(&out);
  const std::vector<std::uint8_t> file = out.TakeBytes();
  // The FILEPASS header, id 0x002F and length 0x0036 = 54, with the first two words of its data.
  // Eight bytes are searched for because the file is a whole compound document, in which the book
  // stream starts at an unknown offset.
  const std::uint8_t head[] = {0x2F, 0x00, 0x36, 0x00, 0x01, 0x00, 0x01, 0x00};
  const auto at = std::search(file.begin(), file.end(), std::begin(head), std::end(head));
  ASSERT_NE(at, file.end());
  const auto offset = static_cast<std::size_t>(at - file.begin());
  struct Case {
    // 2 is the low byte of the record's length, and 4 and 6 are the low bytes of the first two
    // data words. The salt takes bytes 10 to 25, as it begins at byte 6 of the data.
    std::size_t byte;  // from the FILEPASS header
    std::uint8_t value;
    std::string message;
    bool flip = false;  // the byte's bits flipped by `value`, not set to it
  };
  const std::vector<Case> cases = {
      {2, 20, "FILEPASS record too short: 20 bytes"},
      {6, 9, "Can not read file, unknown type of encryption."},
      {6, 3, "Can not read file: CryptoAPI encryption is not supported."},
      {4, 0, "File encrypted with non-standard key. French?"},
      // A byte of the salt, which is random: changed whatever it was, the
      // verifier fails.
      {20, 0xFF, "Invalid password", true},
  };
  for (const Case& c : cases) {
    // Each case alters its own copy, so the changes do not add up.
    std::vector<std::uint8_t> bad = file;
    std::uint8_t& b = bad[offset + c.byte];
    // Flipping with 0xFF changes the byte whatever it holds, while a fixed value could happen to
    // equal the random one.
    b = c.flip ? static_cast<std::uint8_t>(b ^ c.value) : c.value;
    const std::string got = ReadError(bad, u"abc");
    EXPECT_NE(got.find(c.message), std::string::npos) << got;
  }
  // A handler that leaves the password empty.
  EXPECT_NE(ReadError(file, u"").find("Password is missing."), std::string::npos);
  // The untouched file still opens, so the errors above come from the altered bytes.
  EXPECT_EQ(ReadError(file, u"abc"), "");
}

// A worksheet with an embedded chart between its two cells, as LibreOffice
// encrypts it: every record's data enciphered but the BOFs of the globals and
// the worksheet, the chart's own BOF enciphered too. Both forms read, and our
// copy (encrypted or not) keeps every BOF in clear.
TEST(WorkbookEncryption, AChartBofEncipheredAsLibreOfficeDoesReads) {
  const std::u16string password = u"libre";
  // Bytes 2 and 3 are the kind of substream: 0x0020 for a chart, 0x0010 for a worksheet, 0x0005
  // for the globals. The three BOFs differ in byte 2 alone.
  const Bytes chartBof = {0x00, 0x06, 0x20, 0x00, 0xAF, 0x18, 0xCD, 0x07,
                          0xC9, 0x80, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00};
  Bytes sheetBof = chartBof;
  sheetBof[2] = 0x10;
  Bytes globalsBof = chartBof;
  globalsBof[2] = 0x05;
  // The data of a NUMBER record: row, column 0, cell format 15, then the eight bytes of the
  // double. The row is kept in one byte, so it must stay below 256.
  const auto number = [](int row, double value) {
    Bytes d = {static_cast<std::uint8_t>(row), 0, 0, 0, 15, 0};
    std::uint8_t bits[8];
    std::memcpy(bits, &value, 8);
    d.insert(d.end(), bits, bits + 8);
    return d;
  };
  std::vector<Rec> recs = {{0x0809, globalsBof}, {0x002F, FilePass(password)}};
  for (int i = 0; i < 4; ++i) {
    recs.push_back(
        {0x0031, {200, 0, 0, 0, 8, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 5, 0, 'A', 'r', 'i', 'a', 'l'}});
  }
  // Sixteen cell formats, 0 to 15, so that the 15 used by the cells exists.
  for (int i = 0; i < 16; ++i) recs.push_back({0x00E0, Bytes(20, 0)});
  recs.push_back({0x0085, {0, 0, 0, 0, 0, 0, 5, 0, 'S', 'h', 'e', 'e', 't'}});
  recs.push_back({0x000A, {}});
  recs.push_back({0x0809, sheetBof});
  recs.push_back({0x0203, number(0, 1.5)});
  // Kept to work out below where the chart's BOF lies in the stream.
  const std::size_t chartAt = recs.size();
  recs.push_back({0x0809, chartBof});
  recs.push_back({0x1002, Bytes(16, 0)});  // CHART
  recs.push_back({0x000A, {}});
  // A cell behind the chart's EOF: it reads back only if the reader returns to the worksheet once
  // the chart is over.
  recs.push_back({0x0203, number(1, 2.5)});
  recs.push_back({0x000A, {}});

  Bytes stream = Encrypted(recs, password);
  std::size_t pos = 0;
  // Adds up header and data of every record before the chart, which gives the offset of its BOF
  // header.
  for (std::size_t i = 0; i < chartAt; ++i) pos += 4 + recs[i].data.size();
  TWorkbookCipher cipher;
  const Bytes filePass = FilePass(password);
  // The salt is the 16 bytes from byte 6 of the FILEPASS data. With the same salt and password
  // this is the key that Encrypted used.
  cipher.DeriveKey(std::span<const std::uint8_t, 16>(filePass.data() + 6, 16), password);
  // Applying the keystream to clear bytes enciphers them. Encrypted leaves every BOF in clear, so
  // this turns the stream into the other form.
  cipher.Apply(pos + 4, std::span<std::uint8_t>(stream.data() + pos + 4, chartBof.size()));
  ASSERT_NE(Bytes(stream.begin() + pos + 4, stream.begin() + pos + 20), chartBof);

  // Wraps a bare book stream in a compound document, the form that is loaded below.
  const auto document = [](const Bytes& book) {
    auto doc = CompoundDocument::CreateInMemory();
    doc->Root().CreateStream(u"Workbook")->Write(book.data(), book.size());
    return doc->Serialize();
  };
  // Finds the chart's BOF by its header and the first four bytes of its data, and returns its 16
  // data bytes. An enciphered BOF does not match the search, so the result is empty and the
  // comparison with chartBof fails.
  const auto chartBofOf = [&](const Bytes& file) {
    auto doc = CompoundDocument::OpenBytes(file);
    auto book = doc->Root().OpenStream(u"Workbook");
    Bytes bytes(book->Size());
    book->Read(bytes.data(), bytes.size());
    const Bytes head = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x20, 0x00};
    const auto at = std::search(bytes.begin(), bytes.end(), head.begin(), head.end());
    return at == bytes.end() ? Bytes{} : Bytes(at + 4, at + 20);
  };
  // The first file has the chart's BOF in clear, the second has it enciphered; both must give the
  // same book.
  for (const Bytes& file : {document(Encrypted(recs, password)), document(stream)}) {
    EXPECT_EQ(ReadError(file, password), "");
    TXLSWorkbook back;
    back.OnPassword = [&](TXLSWorkbook&, std::u16string& pw) { pw = password; };
    MemoryRawStream in(file);
    back.LoadFromStream(&in);
    ASSERT_EQ(back.Sheets().Count(), 1);
    EXPECT_EQ(back.Sheets()[0].GetAsString(0, 0), u"1.5");
    EXPECT_EQ(back.Sheets()[0].GetAsString(0, 1), u"2.5");
    // An empty password writes the copy without encryption.
    for (const std::u16string& writePassword : {std::u16string(), password}) {
      back.WritePassword = writePassword;
      MemoryRawStream out;
      back.SaveToStream(&out);
      EXPECT_EQ(chartBofOf(out.Bytes()), chartBof);
    }
  }
}

// A chart on a worksheet's drawing, read by the drawing itself after its OBJ:
// its BOF enciphered (as LibreOffice writes it) reads as the clear one does,
// the chart bound and nothing kept as read.
TEST(WorkbookEncryption, AnEmbeddedChartWhoseBofIsEncipheredReadsAsAChart) {
  const std::u16string password = u"libre";
  TXLSWorkbook book;
  book.Sheets()[0].SetAsFloat(0, 0, 1.5);
  book.Sheets()[0].Charts().Add();
  book.WritePassword = password;
  MemoryRawStream out;
  book.SaveToStream(&out);
  Bytes stream;
  {
    auto doc = CompoundDocument::OpenBytes(out.Bytes());
    auto in = doc->Root().OpenStream(u"Workbook");
    stream.resize(in->Size());
    in->Read(stream.data(), stream.size());
  }
  std::size_t chartBof = 0;
  Bytes filePass;
  // Steps from header to header, which works without the key as headers are in clear.
  for (std::size_t pos = 0; pos + 4 <= stream.size();) {
    const std::uint16_t id = static_cast<std::uint16_t>(stream[pos] | stream[pos + 1] << 8);
    const std::size_t length = stream[pos + 2] | stream[pos + 3] << 8;
    if (id == 0x002F) filePass.assign(stream.begin() + pos + 4, stream.begin() + pos + 4 + length);
    // The data starts at pos + 4, so pos + 6 is the kind of substream, 0x20 for a chart. It can be
    // read here because our writer leaves BOF data in clear.
    if (id == 0x0809 && stream[pos + 6] == 0x20) chartBof = pos;
    pos += 4 + length;
  }
  // 0 means no chart was found: the BOF at offset 0 is that of the globals.
  ASSERT_NE(chartBof, 0u);
  // The salt is taken from fixed offsets just below, so the size has to be right first.
  ASSERT_EQ(filePass.size(), kFilePassSize);
  Bytes enciphered = stream;
  TWorkbookCipher cipher;
  cipher.DeriveKey(std::span<const std::uint8_t, 16>(filePass.data() + 6, 16), password);
  // Enciphers the 16 data bytes of the chart's BOF in the copy, with the key made from the file's
  // own salt; its header and every other record stay as written.
  cipher.Apply(chartBof + 4, std::span<std::uint8_t>(enciphered.data() + chartBof + 4, 16));

  for (const bool bofEnciphered : {false, true}) {
    const Bytes& bytes = bofEnciphered ? enciphered : stream;
    auto doc = CompoundDocument::CreateInMemory();
    doc->Root().CreateStream(u"Workbook")->Write(bytes.data(), bytes.size());
    MemoryRawStream in(doc->Serialize());
    TXLSWorkbook back;
    back.OnPassword = [&](TXLSWorkbook&, std::u16string& pw) { pw = password; };
    back.LoadFromStream(&in);
    EXPECT_EQ(back.Sheets()[0].Charts().Count(), 1u) << bofEnciphered;
    // An entry in the log would mean that some part was not understood; its text is shown on
    // failure.
    EXPECT_TRUE(back.ReadLog().Empty())
        << (back.ReadLog().Empty() ? "" : back.ReadLog().Entries()[0].Text());
    EXPECT_EQ(back.Sheets()[0].GetAsString(0, 0), u"1.5");
  }
}

}  // namespace
}  // namespace xls
