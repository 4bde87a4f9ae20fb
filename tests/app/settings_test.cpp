/*
 * Runs TSettings against real files in a temporary directory and checks what it shows, applies and
 * saves. A test usually writes a file, builds the object with Make and calls FormCreate, which
 * loads the file into the controls; setters then edit the controls, and btn1Click or ApplyWindow
 * carries them to the table and the file. FormCreate reports damage by throwing TSettingsError,
 * yet the object stays usable with what it could read. btn1Click applies what it can, as at a run
 * end, while ApplyWindow refuses the whole window over one bad field. Cells are addressed column
 * first, then row, from 0.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/BoardText.h"
#include "app/Settings.h"
#include "support/FullDisk.h"

namespace {

// Spells the bytes out without TSettingsTable, so a change in how the table is encoded shows up as
// a difference. A row is 16 cells split by 15 slashes: 16 line rows (part, plan, capacity,
// address), the host port row, the counter row and two empty rows.
std::string DefaultSetupFile() {
  std::string file = "0/0/0/1////////////\r\n";
  for (int i = 1; i < 16; ++i) file += "0/0/0/32////////////\r\n";
  file += "-1///////////////\r\n";
  file += "0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0\r\n";
  file += "///////////////\r\n///////////////\r\n";
  return file;
}

// Each test gets its own directory, so no "Setup.sys" carries over from one test to the next.
// Within a test the file does persist, and a second Make on it acts as the next program start.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString Path() const { return dir_.filePath(QStringLiteral("Setup.sys")); }
  // Gives an empty string when the file cannot be opened, so a missing file and an empty one look
  // alike to the caller.
  std::string ReadFile() const {
    QFile f(Path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }
  // ASSERT_TRUE needs a void function, and on failure it leaves this helper only, not the calling
  // test. The QFile closes when it goes out of scope, so the bytes are in the file before a later
  // FormCreate opens it.
  void WriteFile(const std::string& bytes) const {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  // The port list is captured by value, so the callback stays valid after the caller's list is
  // gone. Nothing is loaded yet: the test calls FormCreate itself, which lets it attach a signal
  // spy or catch the error first.
  std::unique_ptr<TSettings> Make(QStringList ports = {}) {
    return std::make_unique<TSettings>(dir_.path(), [ports] { return ports; });
  }

  QTemporaryDir dir_;
};

}  // namespace

TEST_F(SettingsTest, FirstStartWritesTheDefaultFileFromTheWindowsInitialValues) {
  auto s = Make();
  s->FormCreate();
  const std::string file = ReadFile();
  // 21 bytes for the first line row, 15 times 22 for the others, 19 for the host port, 33 for the
  // counters and twice 17 for the empty rows: 21 + 330 + 19 + 33 + 34 = 437.
  EXPECT_EQ(file.size(), 437u);
  EXPECT_EQ(file, DefaultSetupFile());
  EXPECT_EQ(s->Controls().Lines[0].AddressIndex, 1);
  EXPECT_EQ(s->Controls().Lines[15].AddressIndex, kAddressDisabled);
  EXPECT_EQ(s->Controls().Lines[3].Part, QStringLiteral("0"));
  EXPECT_EQ(s->Controls().HostPortIndex, -1);
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("0"));
  EXPECT_EQ(s->NextRow(0), 0);
}

TEST_F(SettingsTest, LoadingAndSavingTheDefaultFileQuotesEveryUnusedCell) {
  WriteFile(DefaultSetupFile());
  auto s = Make();
  s->FormCreate();
  s->btn1Click();
  const std::string file = ReadFile();
  // An empty cell is written back as a quoted space, three bytes more. There are 12 such cells in
  // each of the 16 line rows, 15 in the host port row and 32 in the last two rows, 239 in all: 437
  // + 3 * 239 = 1154.
  EXPECT_EQ(file.size(), 1154u);
  std::string line1 = "0/0/0/1";
  for (int i = 0; i < 12; ++i) line1 += "/\" \"";
  EXPECT_EQ(file.substr(0, file.find("\r\n")), line1);
}

TEST_F(SettingsTest, PartNumbersWithSpacesQuotesAndChineseRoundTrip) {
  // One part for each hard case of the format: a space, a quote, the cell separator itself and
  // text outside ASCII.
  const QString parts[] = {QStringLiteral("AB C"), QStringLiteral("A\"B"), QStringLiteral("1/2"),
                           QStringLiteral("正常")};
  {
    auto s = Make();
    s->FormCreate();
    for (int i = 0; i < 4; ++i) s->SetPartText(i, parts[i]);
    s->SetPartText(4, QStringLiteral("x\u0E01"));  // not in GBK
    s->btn1Click();
  }
  const std::string file = ReadFile();
  EXPECT_EQ(file.substr(0, file.find('/')), "\"AB C\"");
  // A quote inside a quoted cell is doubled, so A"B is stored as "A""B". The next check looks for
  // 正常 as its four GBK bytes, which need no quotes.
  EXPECT_NE(file.find("\r\n\"A\"\"B\"/"), std::string::npos);
  EXPECT_NE(file.find("\r\n\xD5\xFD\xB3\xA3/0/0/32/"), std::string::npos);
  auto s = Make();
  s->FormCreate();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->Controls().Lines[i].Part, parts[i]);
  EXPECT_EQ(s->Controls().Lines[4].Part, QStringLiteral("x?"));
}

TEST_F(SettingsTest, ApplyResetsChangedLinesAndMovesTheirCounterOnByTwoAboveTwo) {
  // A changed part moves a counter above 2 on by two (5 to 7), while 2 and 0 stay as they are. 255
  // becomes 257, so the counter must not be held in one byte. With the part unchanged, 5 stays 5
  // although the plan was edited.
  const struct {
    int counter;
    bool changePart;
    int expectedCounter;
  } cases[] = {{5, true, 7}, {2, true, 2}, {0, true, 0}, {5, false, 5}, {255, true, 257}};
  for (const auto& c : cases) {
    // Without a file, FormCreate writes the default one again, so each case starts with part "0"
    // and does not see the "P-100" saved by the case before.
    QFile::remove(Path());
    auto s = Make();
    s->FormCreate();
    std::vector<int> reset;
    s->SetLineResetHandler([&reset](int line) { reset.push_back(line); });
    s->SetNextRow(0, c.counter);
    if (c.changePart) s->SetPartText(0, QStringLiteral("P-100"));
    s->SetPlanText(0, QStringLiteral("500"));
    s->btn1Click();
    EXPECT_EQ(s->NextRow(0), c.expectedCounter) << c.counter;
    EXPECT_EQ(reset, c.changePart ? std::vector<int>{0} : std::vector<int>{}) << c.counter;
    EXPECT_FALSE(s->PartChanged(0));
    const TSettingsTable saved = TSettingsTable::LoadFromFile(Path());
    EXPECT_EQ(saved.Cell(1, 0), "500") << "the file is saved either way";
    EXPECT_EQ(saved.Cell(0, 17), std::to_string(c.expectedCounter));
  }
}

TEST_F(SettingsTest, CountersCountOnPast255) {
  std::string file = DefaultSetupFile();
  // Eight zeros in a row first occur in the counter row, because a line row has just three before
  // its address. Replacing one character there turns the counter of line A into 300.
  file.replace(file.find("0/0/0/0/0/0/0/0"), 1, "300");
  WriteFile(file);
  auto s = Make();
  s->FormCreate();
  EXPECT_EQ(s->NextRow(0), 300);
  s->SetNextRow(0, s->NextRow(0) + 1);
  s->btn1Click();
  EXPECT_EQ(TSettingsTable::LoadFromFile(Path()).Cell(0, 17), "301");
}

// A file with a value of its own in every cell the board reads: line k has part
// "P-<letter>", plan 100 + k, capacity 10 + k and an address; the host port is
// ttyUSB0 (index 1 and name); counters 2 + k.
TSettingsTable GoodTable() {
  TSettingsTable t;
  for (int i = 0; i < kLineCount; ++i) {
    t.SetText(0, i, QStringLiteral("P-") + QChar(u'A' + i));
    t.SetCell(1, i, std::to_string(100 + i));
    t.SetCell(2, i, std::to_string(10 + i));
    // Line A gets address 1, odd indices get 32 and the other even ones their own index. An even
    // line from C on therefore differs from its default, which shows whether its cell was really
    // read.
    t.SetCell(3, i, i == 0 ? "1" : i % 2 ? "32" : std::to_string(i));
    t.SetCell(i, SettingsRowNextRow, std::to_string(2 + i));
  }
  t.SetCell(0, SettingsRowHostPort, "1");
  t.SetCell(1, SettingsRowHostPort, "ttyUSB0");
  return t;
}

// The order matters: ttyUSB0 is at index 1, which agrees with both host port cells of GoodTable.
const QStringList kPorts = {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};

std::string Damage(const char* col, const char* row, const char* text) {
  TSettingsTable t = GoodTable();
  t.SetCell(std::stoi(col), std::stoi(row), text);
  return t.Encode();
}

TEST_F(SettingsTest, ADamagedFileShowsOneErrorNamingItsLinesAndKeepsEveryGoodCell) {
  const std::string good = GoodTable().Encode();
  // Lines 1 to 15 whole, line 16 cut after its plan.
  const std::string truncated = good.substr(0, good.find("P-P/115") + 7);
  const struct {
    const char* name;
    std::string bytes;
    std::string lines;                        // as the message names them
    std::string reason;                       // the first unreadable cell's
    std::vector<std::pair<int, int>> unread;  // (column, row) that take their defaults
  } cases[] = {
      {"truncated",
       truncated,
       "lines 16 and 17",
       "'' is not a valid integer value",
       {{2, 15}, {3, 15}, {0, 16}}},
      {"one bad address",
       Damage("3", "2", "x"),
       "line 3",
       "'x' is not a valid integer value",
       {{3, 2}}},
      {"a plan with a comma",
       Damage("1", "0", "2,000"),
       "line 1",
       "'2,000' is not a valid integer value",
       {{1, 0}}},
      {"a bad counter",
       Damage("2", "17", "x3"),
       "line 18",
       "'x3' is not a valid integer value",
       {{2, 17}}},
      {"a bad host index",
       Damage("0", "16", "COM"),
       "line 17",
       "'COM' is not a valid integer value",
       {{0, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.bytes);
    auto s = Make(kPorts);
    // The spy has to be connected before FormCreate, because the signal is expected from that call
    // even though it ends in an exception.
    QSignalSpy changed(s.get(), &TSettings::controlsChanged);
    try {
      s->FormCreate();
      ADD_FAILURE() << "accepted";
    } catch (const TSettingsError& e) {
      EXPECT_EQ(std::string(e.what()), "The settings file \"" + Path().toStdString() +
                                           "\" is damaged at " + c.lines + ": " + c.reason +
                                           ". The settings that could not be read take their "
                                           "defaults.");
    }
    EXPECT_EQ(changed.count(), 1) << "the window shows what was read";
    const auto unread = [&](int col, int row) {
      return std::find(c.unread.begin(), c.unread.end(), std::pair(col, row)) != c.unread.end();
    };
    // The truncated file lost its counters' line: they read as 0, as a missing counter does.
    const bool truncatedFile = c.name == std::string("truncated");
    const TSetupControls& got = s->Controls();
    // Line P is left out of the loop, as the truncated file ends inside it; its cells are checked
    // one by one below.
    for (int i = 0; i < 15; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got.Lines[i].Part, QStringLiteral("P-") + QChar(u'A' + i));
      EXPECT_EQ(got.Lines[i].Plan, unread(1, i) ? "0" : QString::number(100 + i));
      EXPECT_EQ(got.Lines[i].Capacity, QString::number(10 + i));
      EXPECT_EQ(got.Lines[i].AddressIndex, unread(3, i) ? DefaultAddressIndex(i)
                                           : i == 0     ? 1
                                           : i % 2      ? 32
                                                        : i);
      // In the counter row the column is the line. With "x3" at column 2, line C reads 0 while
      // line D still reads 2 + 3 = 5.
      EXPECT_EQ(s->NextRow(i), unread(i, SettingsRowNextRow) || truncatedFile ? 0 : 2 + i);
    }
    EXPECT_EQ(got.Lines[15].Plan, QStringLiteral("115"));
    EXPECT_EQ(got.Lines[15].Capacity, unread(2, 15) ? QStringLiteral("0") : QStringLiteral("25"));
    EXPECT_EQ(got.Lines[15].AddressIndex, 32);
    // The port by its name, also when its index cannot be read; with neither, none.
    EXPECT_EQ(got.HostPortIndex, truncatedFile ? -1 : 1);
    EXPECT_EQ(got.HostPortText, truncatedFile ? QStringLiteral("0") : QStringLiteral("ttyUSB0"));
  }
}

TEST_F(SettingsTest, EmptyAndJunkFilesGiveDefaultsAndAnErrorNeverACrash) {
  WriteFile("");
  auto empty = Make(kPorts);
  try {
    empty->FormCreate();
    ADD_FAILURE() << "an empty file was accepted";
  } catch (const TSettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("\" is damaged at lines 1 to 17: '' is not"),
              std::string::npos)
        << e.what();
  }
  const TSetupControls defaults;
  for (int i = 0; i < kLineCount; ++i) {
    EXPECT_EQ(empty->Controls().Lines[i].Plan, defaults.Lines[i].Plan);
    EXPECT_EQ(empty->Controls().Lines[i].AddressIndex, defaults.Lines[i].AddressIndex);
    EXPECT_EQ(empty->NextRow(i), 0);
  }
  EXPECT_EQ(empty->Controls().HostPortIndex, -1);

  // The fixed seed gives the same 200 files on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 600, '\0');
    // The literal has 14 characters, and index 14 picks its closing NUL, so zero bytes turn up in
    // the files as well. Separators, quotes, line ends and stray GBK lead bytes are mixed with
    // digits.
    for (char& b : bytes) b = "0123/\" \r\n-x\xD5\xFF\x01"[random() % 15];
    WriteFile(bytes);
    auto g = Make(kPorts);
    try {
      g->FormCreate();
    } catch (const TSettingsError&) {
    }
    // Whatever was read, the next save gives a file that reads back the same.
    g->btn1Click();
    // Loading the saved file may throw again, since btn1Click keeps the text of cells it could not
    // read. The check is that both loads arrive at the same values, not that the damage is gone.
    auto h = Make(kPorts);
    try {
      h->FormCreate();
    } catch (const TSettingsError&) {
    }
    for (int i = 0; i < kLineCount; ++i) {
      EXPECT_EQ(h->Controls().Lines[i].Plan, g->Controls().Lines[i].Plan);
      EXPECT_EQ(h->Controls().Lines[i].Capacity, g->Controls().Lines[i].Capacity);
      EXPECT_EQ(h->Controls().Lines[i].AddressIndex, g->Controls().Lines[i].AddressIndex);
      EXPECT_EQ(h->NextRow(i), g->NextRow(i));
    }
    EXPECT_EQ(h->Controls().HostPortIndex, g->Controls().HostPortIndex);
  }
}

TEST_F(SettingsTest, AnOverlongFileIsReadToItsBoundAndTheNextSaveIsWhole) {
  // Millions of short lines would take gigabytes as a table; a file past the
  // bound keeps its good head, says so, and the next save writes the head only.
  const std::string good = GoodTable().Encode();
  // Each case passes one of the two limits: the first by line count with few bytes, the second by
  // bytes in one very long last line. Both have the whole good table in front, so its values must
  // all survive.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"too many lines", good + std::string(3 * kSettingsMaxLines, '\n')},
      {"too many bytes", good + std::string(kSettingsMaxBytes, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.bytes);
    auto s = Make(kPorts);
    try {
      s->FormCreate();
      ADD_FAILURE() << "accepted";
    } catch (const TSettingsError& e) {
      EXPECT_EQ(std::string(e.what()), "The settings file \"" + Path().toStdString() +
                                           "\" is damaged: it holds more than 1024 lines or "
                                           "16777216 bytes, and the rest was not read.");
    }
    for (int i = 0; i < kLineCount; ++i) {
      EXPECT_EQ(s->Controls().Lines[i].Plan, QString::number(100 + i));
      EXPECT_EQ(s->NextRow(i), 2 + i);
    }
    s->btn1Click();
    EXPECT_LE(ReadFile().size(), kSettingsMaxBytes);
    // It starts as false, so the check below passes only if LoadFromFile sets it to true for the
    // file just saved.
    bool whole = false;
    const TSettingsTable saved = TSettingsTable::LoadFromFile(Path(), &whole);
    EXPECT_TRUE(whole);
    EXPECT_LE(saved.RowCount(), kSettingsMaxLines);
    EXPECT_EQ(saved.Cell(1, 15), "115");
  }
}

TEST_F(SettingsTest, AnApplyAfterADamagedFileKeepsEveryCellItCouldNotRead) {
  // The unreadable cells are the address of line C, the plan of line A and the host port index.
  // The port's name in the next column stays good.
  TSettingsTable damaged = GoodTable();
  damaged.SetCell(3, 2, "x");
  damaged.SetCell(1, 0, "2,000");
  damaged.SetCell(0, SettingsRowHostPort, "COM");
  WriteFile(damaged.Encode());
  auto s = Make({QStringLiteral("ttyS0")});  // ttyUSB0 is not plugged in
  EXPECT_THROW(s->FormCreate(), TSettingsError);
  // The damaged file as a table, taken before the apply, is what the saved file is compared with.
  const TSettingsTable read = TSettingsTable::LoadFromFile(Path());

  // A run end or a new day: what was read stays, and so does the text of every
  // cell that could not be read; the counter set since is stored.
  s->SetNextRow(0, 9);
  s->btn1Click();
  TSettingsTable saved = TSettingsTable::LoadFromFile(Path());
  EXPECT_EQ(saved.Cell(0, 17), "9");
  // With the old counter put back, the two tables must encode to the same bytes. That proves the
  // apply changed the counter of line A and nothing else.
  saved.SetCell(0, 17, read.Cell(0, 17));
  EXPECT_EQ(saved.Encode(), read.Encode());

  // "变更" stores what the window shows, defaults included.
  s->ApplyWindow();
  saved = TSettingsTable::LoadFromFile(Path());
  EXPECT_EQ(saved.Cell(3, 2), "32");
  EXPECT_EQ(saved.Cell(1, 0), "0");
  EXPECT_EQ(saved.Cell(3, 4), "4");
  EXPECT_EQ(saved.Cell(1, 5), "105");
  EXPECT_EQ(saved.Cell(0, 16), "-1");
  EXPECT_EQ(saved.Text(1, 16), QStringLiteral("ttyUSB0"));  // the port is away, not gone
}

TEST_F(SettingsTest, AnApplyAfterATruncatedFileFillsTheMissingCellsWithDefaults) {
  const std::string good = GoodTable().Encode();
  WriteFile(good.substr(0, good.find("P-P/115") + 7));
  auto s = Make(kPorts);
  EXPECT_THROW(s->FormCreate(), TSettingsError);
  // A cell that is missing has no text to keep, unlike one with unreadable text, so this apply
  // writes the defaults and the next start finds a whole file.
  s->btn1Click();
  auto again = Make(kPorts);
  EXPECT_NO_THROW(again->FormCreate());
  EXPECT_EQ(again->Controls().Lines[15].Capacity, QStringLiteral("0"));
  EXPECT_EQ(again->Controls().Lines[15].AddressIndex, 32);
  EXPECT_EQ(again->Controls().Lines[14].Capacity, QStringLiteral("24"));
  EXPECT_EQ(again->Table().Cell(0, 16), "-1");
}

TEST_F(SettingsTest, ChangeRefusesAPlanOrCapacityThatIsNotAWholeNumber) {
  WriteFile(GoodTable().Encode());
  auto s = Make(kPorts);
  s->FormCreate();
  const std::string before = ReadFile();
  // Not only letters and commas are refused: so are an empty field, a leading space, a minus sign,
  // a decimal point, a number beyond 32 bits and a digit that is not ASCII.
  const struct {
    int line;
    bool plan;
    const char* text;
  } refused[] = {{0, true, "2,000"}, {1, true, ""},    {2, false, " 5"},
                 {3, false, "-5"},   {4, true, "1.5"}, {5, false, "9999999999"},
                 {6, true, "五"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.text);
    auto t = Make(kPorts);
    t->FormCreate();
    // A valid edit on line J goes along with the bad field. It must not reach the table or the
    // file either, because ApplyWindow applies the whole window or nothing.
    t->SetPartText(9, QStringLiteral("NEW"));
    const QString text = QString::fromUtf8(r.text);
    r.plan ? t->SetPlanText(r.line, text) : t->SetCapacityText(r.line, text);
    try {
      t->ApplyWindow();
      ADD_FAILURE() << "accepted";
    } catch (const TSettingsError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()),
                QStringLiteral("Line %1 %2: '%3' is not a whole number\nNothing was saved.")
                    .arg(QChar(u'A' + r.line))
                    .arg(r.plan ? QStringLiteral("计划数量") : QStringLiteral("计划产能"))
                    .arg(text));
    }
    EXPECT_EQ(ReadFile(), before);
    EXPECT_EQ(t->Table().Text(0, 9), QStringLiteral("P-J")) << "nothing is applied";
  }
  // Every refused field is named.
  s->SetPlanText(0, QStringLiteral("2,000"));
  s->SetCapacityText(15, QString());
  try {
    s->ApplyWindow();
    ADD_FAILURE() << "accepted";
  } catch (const TSettingsError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("Line A 计划数量: '2,000' is not a whole number\n"
                             "Line P 计划产能: '' is not a whole number\nNothing was saved."));
  }
  // A run end applies what it may and keeps the stored plan and capacity.
  s->SetPartText(0, QStringLiteral("NEW-A"));
  s->btn1Click();
  // The refused texts "2,000" and "" do not overwrite the stored 100 and 25, while the new part of
  // the same line A is taken.
  EXPECT_EQ(s->Table().Cell(1, 0), "100");
  EXPECT_EQ(s->Table().Cell(2, 15), "25");
  EXPECT_EQ(s->Table().Text(0, 0), QStringLiteral("NEW-A"));
  s->SetPlanText(0, QStringLiteral("2000"));
  // Both fields need valid text again before ApplyWindow, since one bad field is enough to refuse
  // the rest. Zero counts as a whole number.
  s->SetCapacityText(15, QStringLiteral("0"));
  s->ApplyWindow();
  EXPECT_EQ(TSettingsTable::LoadFromFile(Path()).Cell(1, 0), "2000");
}

TEST_F(SettingsTest, TheHostPortIsKeptByNameAndAnAbsentPortIsNeverSavedOver) {
  // A file of the old form: the index alone. Its port is taken, and its name saved.
  TSettingsTable old = GoodTable();
  old.SetCell(1, SettingsRowHostPort, "");
  WriteFile(old.Encode());
  {
    auto s = Make(kPorts);
    s->FormCreate();
    EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("ttyUSB0"));
    s->btn1Click();
    EXPECT_EQ(s->Table().Text(1, 16), QStringLiteral("ttyUSB0"));
  }
  // The cases share one file and depend on their order. "moved" saves index 2, which "absent" and
  // "no ports" must leave alone as their list lacks the port; "back" finds the name at index 1 and
  // saves that.
  const struct {
    const char* name;
    QStringList ports;
    int index;     // as the window selects it
    QString text;  // the combo's text, the port the link test opens
    std::string savedIndex;
  } cases[] = {
      // Another port listed before it: the name wins and the index moves.
      {"moved", {"ttyACM0", "ttyS0", "ttyUSB0"}, 2, "ttyUSB0", "2"},
      // Not plugged in at start: its name stays, and so does its index.
      {"absent", {"ttyS0"}, -1, "ttyUSB0", "2"},
      {"no ports", {}, -1, "ttyUSB0", "2"},
      {"back", kPorts, 1, "ttyUSB0", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Make(c.ports);
    s->FormCreate();
    EXPECT_EQ(s->Controls().HostPortIndex, c.index);
    EXPECT_EQ(s->Controls().HostPortText, c.text);
    s->SetNextRow(0, 2);  // a new day's apply
    s->btn1Click();
    const TSettingsTable saved = TSettingsTable::LoadFromFile(Path());
    EXPECT_EQ(saved.Cell(0, 16), c.savedIndex);
    EXPECT_EQ(saved.Text(1, 16), QStringLiteral("ttyUSB0"));
  }
  // A typed name is kept at every start, whatever the list holds.
  {
    auto s = Make(kPorts);
    s->FormCreate();
    s->SetHostPortText(QStringLiteral("/dev/ttyACM0"));
    s->ApplyWindow();
  }
  // The stored index is still 1 and this list has ttyS1 there, yet nothing is selected: a stored
  // name that matches no port must not fall back to the index.
  auto s = Make({QStringLiteral("ttyS0"), QStringLiteral("ttyS1")});
  s->FormCreate();
  EXPECT_EQ(s->Controls().HostPortIndex, -1);
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("/dev/ttyACM0"));
  // The list opened and closed without a choice gives the saved name again.
  s->HostPortDropDown();
  s->HostPortCloseUp();
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("/dev/ttyACM0"));
  EXPECT_EQ(TSettingsTable::LoadFromFile(Path()).Cell(0, 16), "1");
}

TEST_F(SettingsTest, ASaveOnAFullDiskLeavesTheOldFileWhole) {
  FullDisk disk;
  ASSERT_TRUE(disk.Prepare(dir_.filePath(QStringLiteral("disk")), 256 * 1024));
  auto s = std::make_unique<TSettings>(disk.Path(), [] { return kPorts; });
  s->FormCreate();
  s->SetPartText(0, QStringLiteral("KB-1"));
  s->btn1Click();
  const QString path = QDir(disk.Path()).filePath(QStringLiteral("Setup.sys"));
  // Gives empty bytes if the file cannot be opened, so a lost file shows as a difference from the
  // bytes read before the disk was filled.
  const auto read = [&path] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = read();
  ASSERT_TRUE(disk.Fill());
  // All 16 parts grow, so the file to be saved is larger than the one already on the disk.
  for (int line = 0; line < kLineCount; ++line)
    s->SetPartText(line, QStringLiteral("a longer part number"));
  try {
    s->btn1Click();
    ADD_FAILURE() << "the save on a full disk succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("Cannot write file \"%1\": %2").arg(path, disk.Reason()));
  }
  ASSERT_TRUE(disk.Free());
  EXPECT_EQ(read(), before);
  // The failed save may not leave a temporary file next to "Setup.sys". The edits are still in the
  // object, so the same apply succeeds once there is room.
  EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Setup.sys")});
  s->btn1Click();
  EXPECT_EQ(TSettingsTable::LoadFromFile(path).Text(0, 3), QStringLiteral("a longer part number"));
}

TEST_F(SettingsTest, APartWhoseBytesAreNoGbkTextIsNotAChangeAndKeepsItsBytes) {
  TSettingsTable t = GoodTable();
  // 0xFF cannot start a GBK character, so the text shown for this part does not encode back to the
  // stored bytes. Comparing the two naively would see a new part at each apply and reset the line.
  t.SetCell(0, 0, "\xFF\xFE-1");
  WriteFile(t.Encode());
  auto s = Make(kPorts);
  s->FormCreate();
  std::vector<int> reset;
  s->SetLineResetHandler([&reset](int line) { reset.push_back(line); });
  for (int apply = 0; apply < 3; ++apply) s->btn1Click();
  // The empty list is what proves that no reset happened: a counter of 2 would stay at 2 even if
  // the part had changed.
  EXPECT_TRUE(reset.empty());
  EXPECT_EQ(s->NextRow(0), 2);
  EXPECT_EQ(TSettingsTable::LoadFromFile(Path()).Cell(0, 0), "\xFF\xFE-1");
}

// GBK has no µ, ™ or ñ: the file keeps '?' in their place. Every later apply (each run
// end) must see that stored part as the one typed, not as a new part each time.
TEST_F(SettingsTest, APartGbkCannotHoldIsOneChangeAndChangeRefusesIt) {
  WriteFile(GoodTable().Encode());
  for (const char* typed : {"10µF-CAP", "KB™", "Piñata 2"}) {
    SCOPED_TRACE(typed);
    const QString part = QString::fromUtf8(typed);
    auto s = Make(kPorts);
    s->FormCreate();
    std::vector<int> reset;
    s->SetLineResetHandler([&reset](int line) { reset.push_back(line); });
    // The file is shared by the three parts and holds 7 after the first one, so the counter is set
    // back to 5. One change gives 7; a change seen at each of the three applies would give 5, 7,
    // 9, 11.
    s->SetNextRow(0, 5);
    s->SetPartText(0, part);
    const std::string before = ReadFile();
    try {
      s->ApplyWindow();
      ADD_FAILURE() << "accepted";
    } catch (const TSettingsError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()),
                QStringLiteral("Line A 品番: '%1' holds a character that \"Setup.sys\" cannot "
                               "keep\nNothing was saved.")
                    .arg(part));
    }
    EXPECT_EQ(ReadFile(), before);
    // A run end applies it all the same, once.
    for (int apply = 0; apply < 3; ++apply) s->btn1Click();
    EXPECT_EQ(reset, std::vector<int>{0});
    EXPECT_EQ(s->NextRow(0), 7);
    EXPECT_EQ(TSettingsTable::LoadFromFile(Path()).Cell(0, 17), "7");
  }
}

TEST_F(SettingsTest, MissingCountersReadAsZero) {
  std::string file = DefaultSetupFile();
  // The 31 characters are 16 zeros and 15 slashes, the whole counter row, which shrinks to two
  // cells. The other 14 read as 0, and the table gets that "0" too.
  file.replace(file.find("0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0"), 31, "7/0");
  WriteFile(file);
  auto s = Make();
  s->FormCreate();
  EXPECT_EQ(s->NextRow(0), 7);
  EXPECT_EQ(s->NextRow(5), 0);
  EXPECT_EQ(s->Table().Cell(5, 17), "0");
}

TEST_F(SettingsTest, ControlsToSettingsWritesIndicesAndAddressesOutOfRangeSelectNothing) {
  auto s = Make();
  s->FormCreate();
  // Table() hands out the live table, so these edits skip the file and need SettingsToControls to
  // be seen. Address indices end at 32: 40 selects nothing and is written back as -1, while 31 is
  // kept.
  s->Table().SetCell(3, 2, "40");
  s->Table().SetCell(3, 3, "31");
  s->SettingsToControls();
  EXPECT_EQ(s->Controls().Lines[2].AddressIndex, -1);
  EXPECT_EQ(s->Controls().Lines[3].AddressIndex, 31);
  s->ControlsToSettings();
  EXPECT_EQ(s->Table().Cell(3, 2), "-1");
  EXPECT_EQ(s->Table().Cell(0, 16), "-1");
}

TEST_F(SettingsTest, HostPortListReopenedWithoutAChoiceSelectsTheSavedPortAgain) {
  std::string file = DefaultSetupFile();
  // "-1/" first occurs at the start of the host port row. Replacing its two characters by "1"
  // gives a row with an index and no name, so the port is taken from the list by position.
  file.replace(file.find("-1/"), 2, "1");
  WriteFile(file);
  auto s = Make({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
  s->FormCreate();
  EXPECT_EQ(s->Controls().HostPortIndex, 1);
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("ttyUSB0"));
  // Connected after FormCreate, so it counts just the opening and the closing of the list, one
  // signal each.
  QSignalSpy changed(s.get(), &TSettings::controlsChanged);
  s->HostPortDropDown();
  EXPECT_EQ(s->Controls().HostPortText, QString());
  EXPECT_EQ(s->Controls().HostPorts.size(), 2);
  s->HostPortCloseUp();
  EXPECT_EQ(s->Controls().HostPortIndex, 1);
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("ttyUSB0"));
  EXPECT_EQ(changed.count(), 2);
  // A choice stays chosen when the list closes.
  s->HostPortDropDown();
  s->SetHostPortIndex(0);
  s->HostPortCloseUp();
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("ttyS0"));
}

TEST_F(SettingsTest, NoSavedPortKeepsTheComboTextZero) {
  auto s = Make({QStringLiteral("ttyS0")});
  s->FormCreate();
  EXPECT_EQ(s->Controls().HostPortIndex, -1);
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("0"));
  EXPECT_EQ(s->Controls().HostPorts, QStringList{QStringLiteral("ttyS0")});
  s->SetHostPortText(QStringLiteral("/dev/ttyACM0"));
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("/dev/ttyACM0"));
  s->HostPortDropDown();
  // The typed name was never applied, so there is no saved port to go back to. Closing the list
  // leaves the text empty rather than restoring the name or the initial "0".
  s->HostPortCloseUp();
  EXPECT_EQ(s->Controls().HostPortIndex, -1);
  EXPECT_EQ(s->Controls().HostPortText, QString());
}

// Needs no fixture and no certain hardware: the machine's own list is compared with a sorted copy,
// which also holds when it has no ports.
TEST(SerialPortList, IsSortedByName) {
  const QStringList ports = AvailableSerialPorts();
  QStringList sorted = ports;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ports, sorted);
}
