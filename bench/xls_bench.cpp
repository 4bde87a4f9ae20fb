// Times the standard workloads with the engine, one child process per workload
// so that each peak memory (getrusage ru_maxrss) is that workload's alone.
//
//   xls_bench [DIR] [REPS]      all workloads; the files are left in DIR
//   xls_bench gen DIR           only writes the input files the peers read
//   xls_bench run NAME DIR REPS one workload (what the parent spawns)
//   xls_bench read FILE REPS    reads FILE, every cell's value looked at
//   xls_bench pictures FILE     reads FILE; prints its pictures and their bytes
//   xls_bench copy IN OUT       reads IN and writes it to OUT; prints the same
//
// Output: one line per workload, "name cells median_ms peak_kb".
// A sheet holds at most 65,536 rows, so the big sheet is 65,536 x 10.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/TouchCells.h"
#include "biff/SST2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

extern char** environ;

namespace {

using namespace xls;
using Clock = std::chrono::steady_clock;

constexpr int kCols = 10;
constexpr int kBigRows = 65536;
constexpr int kSmallRows = 1000;
constexpr int kDayRows = 1000;
constexpr int kDayCols = 15;

// `prefix` and the decimal digits of n >= 0, built in UTF-16 directly (as
// the peers' programs build their strings natively), so the timings are the
// engine's and not the bench's own text conversion.
std::u16string WithNumber(std::u16string_view prefix, int n) {
  char16_t digits[12];
  char16_t* end = digits + std::size(digits);
  char16_t* p = end;
  do {
    *--p = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
  } while (n > 0);
  std::u16string text(prefix.size() + static_cast<std::size_t>(end - p), u'\0');
  std::copy(prefix.begin(), prefix.end(), text.begin());
  std::copy(p, end, text.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
  return text;
}

// Even columns numbers, odd columns strings; half of the strings unique.
void FillSheet(TSheet& sheet, int rows) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (c % 2 == 0) {
        sheet.SetAsFloat(c, r, r * 0.5 + c);
      } else if ((r + c / 2) % 2 == 0) {
        sheet.SetAsString(c, r, WithNumber(u"批次", r * 10 + c));
      } else {
        sheet.SetAsString(c, r, WithNumber(u"正常", c));
      }
    }
  }
}

void WriteBook(int rows, const std::string& path) {
  TXLSWorkbook book;  // a new workbook holds one sheet
  FillSheet(book.Sheets()[0], rows);
  book.SetFilename(Utf8ToUtf16(path));
  book.Write();
}

// One run row of the board's day workbook.
void SetRunRow(TSheet& s, int row) {
  s.SetAsInteger(0, row, row);
  s.SetAsString(1, row, u"A");
  s.SetAsString(2, row, u"正常");
  s.SetAsString(3, row, WithNumber(u"PN-", row % 37));
  s.SetAsString(4, row, u"08:00-09:00");
  s.SetAsFloat(5, row, 1.0);
  s.SetAsInteger(6, row, 480);
  s.SetAsInteger(7, row, 100 + row);
  s.SetAsInteger(8, row, 98 + row);
  s.SetAsInteger(9, row, 2);
  s.SetAsFloat(10, row, 0.02);
  s.SetAsInteger(11, row, 60);
  s.SetAsInteger(12, row, 58);
  s.SetAsInteger(13, row, 60);
  s.SetAsInteger(14, row, 58);
}

void WriteDay(const std::string& path) {
  TXLSWorkbook book;
  TSheet& s = book.Sheets()[0];
  static const char16_t* kHeads[kDayCols] = {u"序号",   u"班次", u"状态",   u"品号",   u"时段",
                                             u"工时",   u"计划", u"投入",   u"良品",   u"不良",
                                             u"不良率", u"产能", u"良品数", u"投入数", u"实际产能"};
  for (int c = 0; c < kDayCols; ++c) s.SetAsString(c, 0, kHeads[c]);
  for (int r = 1; r <= kDayRows; ++r) SetRunRow(s, r);
  book.SetFilename(Utf8ToUtf16(path));
  book.Write();
}

// Every cell's value is looked at, so none is left unread; blanks are not
// counted, as no reader counts them.
struct Touch {
  long long cells = 0;
  double sum = 0;
};

void TouchAll(TXLSWorkbook& book, Touch& t) {
  for (int i = 0; i < book.Sheets().Count(); ++i) {
    t.cells += TouchCells(book.Sheets()[i].Cells(), t.sum, [](const TCellValue&) { return true; });
  }
}

std::string FileOf(const std::string& dir, int rows) {
  return dir + "/sheet" + std::to_string(rows) + "x10.xls";
}

void Generate(const std::string& dir) {
  std::filesystem::create_directories(dir);
  WriteBook(kBigRows, FileOf(dir, kBigRows));
  WriteBook(kSmallRows, FileOf(dir, kSmallRows));
  WriteDay(dir + "/day1000.xls");
}

long long ReadAndTouch(const std::string& path) {
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(path));
  book.Read();
  Touch t;
  TouchAll(book, t);
  if (t.sum < 0) std::puts("");
  return t.cells;
}

// Sets and walks `cells` cells of a sheet in memory: 250 columns wide.
long long InMemory(int cells) {
  TXLSWorkbook book;
  TSheet& s = book.Sheets()[0];
  const int cols = 250;
  for (int n = 0; n < cells; ++n) {
    const int r = n / cols, c = n % cols;
    if (c % 2 == 0) {
      s.SetAsFloat(c, r, n * 0.5);
    } else {
      s.SetAsString(c, r, WithNumber(r % 2 ? u"批次" : u"正常", c));
    }
  }
  Touch t;
  TouchAll(book, t);
  return t.cells;
}

int Measure(const std::string& name, const std::function<long long()>& work, int reps);

// The pictures of the book's picture store and their bytes, as one line.
void PrintPictures(TXLSWorkbook& book) {
  const TMSOPictures& store = book.MSOPictures();
  std::size_t count = 0;
  unsigned long long bytes = 0;
  for (std::size_t i = 0; i < store.Count(); ++i) {
    if (!store.GetItem(i).HasPicture()) continue;
    ++count;
    bytes += store.GetItem(i).Size();
  }
  std::printf("%zu %llu\n", count, bytes);
}

// Reads `in`, and writes it to `out` when one is given.
int Pictures(const char* in, const char* out) {
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(in));
  book.Read();
  if (out != nullptr) {
    book.SetFilename(Utf8ToUtf16(out));
    book.Write();
  }
  PrintPictures(book);
  return 0;
}

// Runs one workload REPS times in this process; prints its line.
int RunOne(const std::string& name, const std::string& dir, int reps) {
  std::function<long long()> work;
  if (name == "write10k" || name == "write655k") {
    const int rows = name == "write10k" ? kSmallRows : kBigRows;
    const std::string out = dir + "/out-" + name + ".xls";
    work = [rows, out] {
      WriteBook(rows, out);
      return static_cast<long long>(rows) * kCols;
    };
  } else if (name == "read10k" || name == "read655k") {
    const std::string in = FileOf(dir, name == "read10k" ? kSmallRows : kBigRows);
    work = [in] { return ReadAndTouch(in); };
  } else if (name == "save1000") {
    const std::string day = dir + "/day-save.xls";
    std::filesystem::copy_file(dir + "/day1000.xls", day,
                               std::filesystem::copy_options::overwrite_existing);
    work = [day] {
      TXLSWorkbook book;
      book.SetFilename(Utf8ToUtf16(day));
      book.Read();
      SetRunRow(book.Sheets()[0], kDayRows + 1);
      book.Write();
      return static_cast<long long>(kDayRows) * kDayCols;
    };
  } else if (name == "mem10k" || name == "mem1m") {
    const int cells = name == "mem10k" ? 10000 : 1000000;
    work = [cells] { return InMemory(cells); };
  } else {
    std::fprintf(stderr, "unknown workload %s\n", name.c_str());
    return 2;
  }
  return Measure(name, work, reps);
}

// Runs `work` REPS times in this process; prints its line.
int Measure(const std::string& name, const std::function<long long()>& work, int reps) {
  std::vector<double> ms;
  long long cells = 0;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    cells = work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%s %lld %.2f %ld\n", name.c_str(), cells, ms[ms.size() / 2], ru.ru_maxrss);
  std::fflush(stdout);
  return 0;
}

int Spawn(const char* self, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(self)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::strcmp(argv[1], "gen") == 0) {
      Generate(argv[2]);
      return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "run") == 0) {
      return RunOne(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
    }
    if (argc >= 3 && std::strcmp(argv[1], "pictures") == 0) return Pictures(argv[2], nullptr);
    if (argc >= 4 && std::strcmp(argv[1], "copy") == 0) return Pictures(argv[2], argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "read") == 0) {
      const std::string in = argv[2];
      return Measure(
          "read", [in] { return ReadAndTouch(in); }, std::max(1, std::atoi(argv[3])));
    }
    const std::string dir = argc >= 2 ? argv[1] : "/tmp/xls-bench";
    const std::string reps = argc >= 3 ? argv[2] : "5";
    if (Spawn(argv[0], {"gen", dir}) != 0) return 1;
    int rc = 0;
    for (const char* name :
         {"write10k", "write655k", "read10k", "read655k", "save1000", "mem10k", "mem1m"}) {
      rc |= Spawn(argv[0], {"run", name, dir, reps});
    }
    return rc;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xls_bench: %s\n", e.what());
    return 1;
  }
}
