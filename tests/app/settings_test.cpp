#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "app/BoardText.h"
#include "app/Settings.h"

namespace {

std::string DefaultSetupFile() {
  std::string file = "0/0/0/1////////////\r\n";
  for (int i = 1; i < 16; ++i) file += "0/0/0/32////////////\r\n";
  file += "-1///////////////\r\n";
  file += "0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0\r\n";
  file += "///////////////\r\n///////////////\r\n";
  return file;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString Path() const { return dir_.filePath(QStringLiteral("Setup.sys")); }
  std::string ReadFile() const {
    QFile f(Path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }
  void WriteFile(const std::string& bytes) const {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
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
  EXPECT_EQ(file.size(), 1154u);
  std::string line1 = "0/0/0/1";
  for (int i = 0; i < 12; ++i) line1 += "/\" \"";
  EXPECT_EQ(file.substr(0, file.find("\r\n")), line1);
}

TEST_F(SettingsTest, PartNumbersWithSpacesQuotesAndChineseRoundTrip) {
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
  EXPECT_NE(file.find("\r\n\"A\"\"B\"/"), std::string::npos);
  EXPECT_NE(file.find("\r\n\xD5\xFD\xB3\xA3/0/0/32/"), std::string::npos);
  auto s = Make();
  s->FormCreate();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->Controls().Lines[i].Part, parts[i]);
  EXPECT_EQ(s->Controls().Lines[4].Part, QStringLiteral("x?"));
}

TEST_F(SettingsTest, ApplyResetsChangedLinesAndMovesTheirCounterOnByTwoAboveTwo) {
  const struct {
    int counter;
    bool changePart;
    int expectedCounter;
  } cases[] = {{5, true, 7}, {2, true, 2}, {0, true, 0}, {5, false, 5}, {255, true, 257}};
  for (const auto& c : cases) {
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
  file.replace(file.find("0/0/0/0/0/0/0/0"), 1, "300");
  WriteFile(file);
  auto s = Make();
  s->FormCreate();
  EXPECT_EQ(s->NextRow(0), 300);
  s->SetNextRow(0, s->NextRow(0) + 1);
  s->btn1Click();
  EXPECT_EQ(TSettingsTable::LoadFromFile(Path()).Cell(0, 17), "301");
}

TEST_F(SettingsTest, DamagedFilesGiveTheConversionErrorNeverACrash) {
  std::string badCounter = DefaultSetupFile();
  badCounter.replace(badCounter.find("0/0/0/0/0/0/0/0"), 1, "x");
  std::string badHost = DefaultSetupFile();
  badHost.replace(badHost.find("-1/"), 2, "COM");
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"truncated", "0/0/0/1////////////\r\n0/0/0/3", "'' is not a valid integer value"},
      {"empty", "", "'' is not a valid integer value"},
      {"counter", badCounter, "'x' is not a valid integer value"},
      {"host port", badHost, "'COM' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    WriteFile(c.bytes);
    auto s = Make();
    QSignalSpy changed(s.get(), &TSettings::controlsChanged);
    try {
      s->FormCreate();
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const TConvertError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(changed.count(), 1) << c.name << ": the window shows what was set";
  }
  // The counter error comes after every line's controls were set.
  WriteFile(badCounter);
  auto s = Make();
  EXPECT_THROW(s->FormCreate(), TConvertError);
  EXPECT_EQ(s->Controls().Lines[15].AddressIndex, kAddressDisabled);

  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 600, '\0');
    for (char& b : bytes) b = "0123/\" \r\n-x\xD5"[random() % 13];
    WriteFile(bytes);
    auto g = Make();
    try {
      g->FormCreate();
    } catch (const TConvertError&) {
    }
  }
}

TEST_F(SettingsTest, MissingCountersReadAsZero) {
  std::string file = DefaultSetupFile();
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
  file.replace(file.find("-1/"), 2, "1");
  WriteFile(file);
  auto s = Make({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
  s->FormCreate();
  EXPECT_EQ(s->Controls().HostPortIndex, 1);
  EXPECT_EQ(s->Controls().HostPortText, QStringLiteral("ttyUSB0"));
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
  s->HostPortCloseUp();
  EXPECT_EQ(s->Controls().HostPortIndex, -1);
  EXPECT_EQ(s->Controls().HostPortText, QString());
}

TEST(SerialPortList, IsSortedByName) {
  const QStringList ports = AvailableSerialPorts();
  QStringList sorted = ports;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ports, sorted);
}
