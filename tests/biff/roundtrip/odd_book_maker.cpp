// odd_book_maker DIR: writes into DIR the books of tests/support/OddBooks.h
// (sub-streams that end oddly, error codes no error names, BIFF5 books in Mac
// code pages) as their files, and a book of 4,113 sheets written by the
// engine, whose TABID goes on in a CONTINUE record. odd_books_check.py has
// each copied and read by the outside readers.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/OddBooks.h"
#include "tests/support/SampleBooks.h"
#include "workbook/CodePage.h"
#include "workbook/XLSWorkbook.h"

namespace {

void Save(const std::filesystem::path& path, const xls::support::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("Cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  return xls::support::RunSampleTool(argc, argv, "DIR", [](const char* dir) {
    using namespace xls::support;
    const std::filesystem::path folder(dir);
    std::filesystem::create_directories(folder);
    std::vector<TOddBook> books = OddlyFramedBooks();
    books.push_back(ErrorCodeBook());
    for (int codePage : {10029, 10006, 10081}) books.push_back(CodePageBook(codePage));
    for (const TOddBook& book : books)
      Save(folder / book.Name, Document(book.Version, book.Records));
    xls::TXLSWorkbook many;
    for (int i = 1; i < 4113; ++i) many.Sheets().Add();
    many.Sheets()[4112].SetAsInteger(0, 0, 4113);
    many.SetFilename(xls::Utf8ToUtf16((folder / "tabid_4113.xls").string()));
    many.Write();
  });
}
