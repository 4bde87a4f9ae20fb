/*
 * Pins down the text form of the settings table: cells joined by slashes, quoted where needed, one
 * line per row, with short input filled up to kSettingsRows rows. Most tests go through Encode,
 * Decode and SplitRow in memory, and the last one goes through a file. Cells are addressed column
 * first, then row. A cell that is absent from the text reads as "", while an empty one between
 * slashes reads as a single space, and many of the expected values turn on that difference.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "app/SettingsTable.h"

namespace {

using Cells = std::vector<std::string>;

// The table's rows as the file holds them, a line per row.
std::vector<Cells> RowsOf(const TSettingsTable& t) {
  std::vector<Cells> rows;
  // RowCount can exceed kSettingsRows when the text had more lines, so the loop asks the table.
  for (int r = 0; r < t.RowCount(); ++r) {
    Cells row;
    for (int c = 0; c < kSettingsCols; ++c) row.push_back(t.Cell(c, r));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// A space, slash, tab or quote in a cell brings quotes around it, and inner quotes are doubled;
// bytes above ASCII do not. An empty cell is written as nothing and comes back as a space, so that
// case does not return its input.
TEST(SettingsFile, CellsRoundTripWithQuotingAsNeeded) {
  const struct {
    std::string cell, written, readBack;
  } cases[] = {
      {"AB C", "\"AB C\"", "AB C"},
      {"A\"B", "\"A\"\"B\"", "A\"B"},
      {"", "", " "},
      {"1/2", "\"1/2\"", "1/2"},
      {"\xD5\xFD\xB3\xA3", "\xD5\xFD\xB3\xA3", "\xD5\xFD\xB3\xA3"},  // 正常
      {"a\tb", "\"a\tb\"", "a\tb"},
      {" lead", "\" lead\"", " lead"},
      {"\"", "\"\"\"\"", "\""},
      {"plain-123", "plain-123", "plain-123"},
  };
  for (const auto& c : cases) {
    TSettingsTable table;
    table.SetCell(0, 0, c.cell);
    table.SetCell(1, 0, "x");
    const std::string bytes = table.Encode();
    const std::string firstLine = bytes.substr(0, bytes.find("\r\n"));
    // A row has 16 cells and so 15 slashes: one before the x and 14 after it.
    EXPECT_EQ(firstLine, c.written + "/x//////////////") << c.cell;
    const TSettingsTable back = TSettingsTable::Decode(bytes);
    EXPECT_EQ(back.Cell(0, 0), c.readBack) << c.cell;
    EXPECT_EQ(back.Cell(1, 0), "x") << c.cell;
  }
}

// A slash at the very end adds one more blank item, but a space after it prevents that, so "a/b/"
// gives three items and "a/b/ " two. A closing quote ends its item even with no slash behind it,
// which splits "ab"cd into ab and cd. Items past the sixteenth are dropped.
TEST(SettingsFile, SplitsLinesIntoItemsAsTheDelimitedTextRulesSay) {
  const struct {
    std::string line;
    Cells items;
  } cases[] = {
      {"a/b/", {"a", "b", " "}},
      {"a/b/ ", {"a", "b"}},
      {"\"x\"\"y", {"x\"y"}},  // no closing quote: runs to the end of the line
      {"\"abc", {"abc"}},
      {"  a  /  b  ", {"a", "b"}},
      {"a//b", {"a", " ", "b"}},
      {"/", {" ", " "}},
      {"\"\"", {" "}},
      {"\"a/b\" / \"c d\"", {"a/b", "c d"}},
      {"\"ab\"cd/e", {"ab", "cd", "e"}},
      {"", {}},
      {"   ", {}},
      {"\xD5\xFD\xB3\xA3/x", {"\xD5\xFD\xB3\xA3", "x"}},
      {"1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TSettingsTable::SplitRow(c.line), c.items) << c.line;
}

TEST(SettingsFile, SplitsAtCrLfCrOrLfAndKeepsExtraLines) {
  // CR LF counts as one break, so after d the lone CR ends its line and the CR LF that follows
  // makes row 4 empty. Row 6 lies past the text and is filler.
  const TSettingsTable mixed = TSettingsTable::Decode("a\r\nb\rc\nd\r\r\ne\r\n");
  EXPECT_EQ(mixed.RowCount(), kSettingsRows);
  const char* expected[] = {"a", "b", "c", "d", "", "e", ""};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(mixed.Cell(0, r), expected[r]) << r;

  std::string many;
  for (int i = 0; i < 25; ++i) many += std::to_string(i) + "\n";
  const TSettingsTable longer = TSettingsTable::Decode(many);
  // The newline after 24 ends the last line and does not start a 26th row.
  EXPECT_EQ(longer.RowCount(), 25);
  EXPECT_EQ(longer.Cell(0, 24), "24");
  EXPECT_EQ(TSettingsTable::Decode(longer.Encode()).RowCount(), 25);
}

TEST(SettingsFile, ShortOrDamagedFilesGiveAFullTableNeverACrash) {
  const TSettingsTable empty = TSettingsTable::Decode("");
  EXPECT_EQ(empty.RowCount(), kSettingsRows);
  EXPECT_EQ(empty.Cell(0, 17), "");

  const TSettingsTable truncated = TSettingsTable::Decode("0/0/0/1//\r\n0/0/0/3");
  EXPECT_EQ(truncated.RowCount(), kSettingsRows);
  // The second line breaks off after its fourth item, which is still kept in column 3.
  EXPECT_EQ(truncated.Cell(3, 1), "3");
  EXPECT_EQ(truncated.Cell(3, 17), "");

  // The text ends at a NUL byte.
  const TSettingsTable nul = TSettingsTable::Decode(std::string("a/b\0c\r\nd", 8));
  // The length of 8 carries the bytes behind the NUL into the string; both the c on the same line
  // and the d on the next are then ignored.
  EXPECT_EQ(nul.Cell(1, 0), "b");
  EXPECT_EQ(nul.Cell(0, 1), "");

  // Any bytes at all decode to a table that encodes back to itself, with empty
  // cells read back as a space.
  std::mt19937 random(20261219);
  // The literal is split because "\xFDab" would be read as one long hex escape. The explicit
  // length counts 11 bytes.
  const std::string alphabet = std::string(
      "\"/ \r\n\t\x01\xD5\xFD"
      "ab",
      11);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 400, '\0');
    for (char& b : bytes) {
      // A quarter of the bytes may have any value, so a NUL turns up about once in 1024 and most
      // texts are not cut short early.
      b = (random() % 4 == 0) ? static_cast<char>(random() % 256)
                              : alphabet[random() % alphabet.size()];
    }
    const TSettingsTable table = TSettingsTable::Decode(bytes);
    ASSERT_GE(table.RowCount(), kSettingsRows);
    // Encode writes all the columns, so cells that were absent at first also come back as a space.
    std::vector<Cells> expected = RowsOf(table);
    for (Cells& row : expected) {
      for (std::string& cell : row) {
        if (cell.empty()) cell.push_back(' ');
      }
    }
    EXPECT_EQ(RowsOf(TSettingsTable::Decode(table.Encode())), expected) << "round " << round;
  }
}

TEST(SettingsFile, SavesAndLoadsThroughAFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Setup.sys"));
  TSettingsTable table;
  table.SetText(0, 0, QStringLiteral("品番 \"A\""));
  table.SetCell(0, 17, "300");
  SaveGridToFile(table, path);
  TSettingsTable loaded;
  LoadGridFromFile(loaded, path);
  EXPECT_EQ(loaded.Text(0, 0), QStringLiteral("品番 \"A\""));
  EXPECT_EQ(loaded.Cell(0, 17), "300");
  // A missing file throws, unlike empty text, which decodes to a blank table.
  EXPECT_THROW(LoadGridFromFile(loaded, dir.filePath(QStringLiteral("missing.sys"))),
               std::runtime_error);
  // Saving does not create missing folders.
  EXPECT_THROW(SaveGridToFile(table, dir.filePath(QStringLiteral("no/such/dir/Setup.sys"))),
               std::runtime_error);
}
