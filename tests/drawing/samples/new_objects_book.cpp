// new_objects_book JPEG_BOOK PNG_BOOK WORKDIR OUT MACRO_BOOK MACRO_OUT: a new
// workbook with one object of each kind, for new_objects_check.py: a text
// box, a note at B2, a rectangle, an auto shape, two pictures (a JPEG loaded
// from a file, which it first takes out of JPEG_BOOK's picture store into
// WORKDIR, and a PNG taken as bytes from PNG_BOOK's, which it leaves in
// WORKDIR for the check), a list box and a combo box over A1:A6 and a button
// running the macro of the name StartRun. Then MACRO_BOOK, read, with a new
// button "Repair again" beside its own, running the macro
// Repair_Result_Formula of its macro project, written as MACRO_OUT.
// Exit 0, or the engine's message on stderr and 1.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawing/ControlObjects2.h"
#include "drawing/DrawingObjects2.h"
#include "drawing/EscherIds.h"
#include "workbook/CodePage.h"
#include "workbook/XLSWorkbook.h"

namespace {

// The bytes of the first picture of `type` in a book's picture store.
std::vector<std::uint8_t> FirstPicture(const char* path, std::uint8_t type) {
  xls::TXLSWorkbook book;
  book.SetFilename(xls::Utf8ToUtf16(path));
  book.Read();
  for (std::size_t i = 0; i < book.MSOPictures().Count(); ++i) {
    const xls::TMSOPicture& p = book.MSOPictures().GetItem(i);
    if (p.HasPicture() && p.PictureType() == type) return p.Data();
  }
  throw xls::Exception(std::string("No picture of type ") + std::to_string(type) + " in " + path);
}

void SaveFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw xls::Exception("Cannot write " + path.string());
}

void Place(xls::TDrwAnchor& item, int col1, int row1, int col2, int row2) {
  item.SetCol1(col1);
  item.SetRow1(row1);
  item.SetCol2(col2);
  item.SetRow2(row2);
}

void AddMacroButton(const char* from, const char* to) {
  xls::TXLSWorkbook book;
  book.SetFilename(xls::Utf8ToUtf16(from));
  book.Read();
  for (int i = 0; i < book.Sheets().Count(); ++i) {
    xls::TSheet& sheet = book.Sheets()[i];
    if (sheet.ControlsObjects().Buttons().Count() == 0) continue;
    xls::TControlButton& button = sheet.ControlsObjects().Buttons().Add();
    button.SetText(u"Repair again");
    button.SetMacroName(u"repair_result_formula");
    Place(button, 1, 1, 3, 3);
    book.SetFilename(xls::Utf8ToUtf16(to));
    book.Write();
    return;
  }
  throw xls::Exception(std::string("No sheet with a button in ") + from);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s JPEG_BOOK PNG_BOOK WORKDIR OUT.xls MACRO_BOOK MACRO_OUT.xls\n",
                 argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path jpeg = std::filesystem::path(argv[3]) / "belt.jpg";
    SaveFile(jpeg, FirstPicture(argv[1], xls::kBlipJpeg));
    const std::vector<std::uint8_t> png = FirstPicture(argv[2], xls::kBlipPng);
    SaveFile(std::filesystem::path(argv[3]) / "logo.png", png);

    xls::TXLSWorkbook book;
    xls::TSheet& sheet = book.Sheets()[0];
    for (int row = 0; row < 6; ++row)
      sheet.SetAsString(0, row, u"Item " + std::u16string(1, static_cast<char16_t>(u'1' + row)));
    book.MSOPictures().Add().SetFilename(jpeg.u16string());
    book.MSOPictures().Add().LoadFromStream(png, u"logo.png", xls::kBlipPng);

    xls::TDrawingObjects& objects = sheet.DrawingObjects();
    xls::TDrwText& text = objects.Texts().Add();
    text.SetText(u"Line A running");
    Place(text, 1, 8, 3, 11);
    xls::TDrwNote& note = objects.Notes().Add();
    note.SetText(u"Check the belt");
    note.SetAuthor(u"Shift lead");
    note.SetCellCol(1);
    note.SetCellRow(1);
    Place(note, 2, 0, 4, 4);
    xls::TDrwBasic& rect = objects.Basics().Add();
    rect.SetShapeType(xls::TBasicShapeType::bstRectangle);
    Place(rect, 5, 8, 7, 11);
    xls::TDrwAutoShape& sun = objects.AutoShapes().Add();
    Place(sun, 8, 8, 9, 11);
    xls::TDrwPicture& photo = objects.Pictures().Add();
    photo.SetPictureId(1);
    Place(photo, 1, 13, 3, 19);
    xls::TDrwPicture& logo = objects.Pictures().Add();
    logo.SetPictureName(u"logo.png");
    Place(logo, 5, 13, 7, 19);

    xls::TControlObjects& controls = sheet.ControlsObjects();
    controls.ListBoxes().Add();
    xls::TControlComboBox& combo = controls.ComboBoxes().Add();
    combo.SetDestCell("D7");
    Place(combo, 6, 1, 8, 2);
    book.InternalNames().Add().SetName(u"StartRun");
    xls::TControlButton& button = controls.Buttons().Add();
    button.SetText(u"Start run");
    button.SetMacroName(u"StartRun");
    Place(button, 10, 1, 11, 2);

    book.SetFilename(xls::Utf8ToUtf16(argv[4]));
    book.Write();
    AddMacroButton(argv[5], argv[6]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
