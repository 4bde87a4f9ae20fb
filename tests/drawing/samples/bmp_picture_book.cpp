// bmp_picture_book IN OUT: reads IN, whose first picture a picture frame
// shows, puts a 16 x 16 bitmap loaded as "logo.bmp" in its place and writes
// OUT, for bmp_picture_check.py. Exit 0, or the engine's message on stderr
// and 1.

#include "biff/LittleEndian.h"
#include "drawing/EscherIds.h"
#include "tests/support/EditBook.h"
#include "workbook/XLSWorkbook.h"

namespace {

// A .bmp file: its 14-byte file header, the 40-byte info header and 16 x 16
// pixels of 24 bits.
std::vector<std::uint8_t> Bitmap() {
  constexpr int kSide = 16;
  std::vector<std::uint8_t> b(14 + 40 + kSide * kSide * 3, 0);
  b[0] = 'B';
  b[1] = 'M';
  xls::PutLe32(b.data() + 2, static_cast<std::uint32_t>(b.size()));
  xls::PutLe32(b.data() + 10, 54);
  xls::PutLe32(b.data() + 14, 40);
  xls::PutLe32(b.data() + 18, kSide);
  xls::PutLe32(b.data() + 22, kSide);
  xls::PutLe16(b.data() + 26, 1);
  xls::PutLe16(b.data() + 28, 24);
  for (int i = 0; i < kSide * kSide; ++i) {
    b[54 + 3 * i] = static_cast<std::uint8_t>(i);
    b[55 + 3 * i] = static_cast<std::uint8_t>(255 - i);
    b[56 + 3 * i] = 0x80;
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  return xls::support::EditBook(argc, argv, [](xls::TXLSWorkbook& book) {
    book.MSOPictures().GetItem(0).LoadFromStream(Bitmap(), u"logo.bmp", xls::kBlipDib);
    book.MSOPictures().GetItem(0).RefCount = 1;
  });
}
