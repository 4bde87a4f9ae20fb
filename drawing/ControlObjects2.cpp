/*
 * Reads and writes the properties of a sheet's form controls through the client object attached to
 * each control's shape. Getters ask that client and, for cells and areas, turn its column and row
 * numbers into A1 text; setters parse the text first and pass numbers on only when it is valid.
 * Shapes read from a file are sorted into the three collections by their client's class, and the
 * later casts to that class rely on this.
 */
#include "drawing/ControlObjects2.h"

#include "drawing/ShapeClients2.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

constexpr int kHostControl = 201;

// Changes only the ASCII letters a to z, whatever the locale, and passes other bytes through, so
// "b2" reaches the parser as "B2".
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

// --- List boxes and combo boxes ------------------------------------------------------

TShapeControlListBox& TControlList::List() const {
  // The collections take only shapes with a list box client.
  return dynamic_cast<TShapeControlListBox&>(*Shape().Client());
}

std::string TControlList::DestCell() const {
  int col = 0, row = 0;
  List().GetDestCell(col, row);
  return ColRowToRefStr(col, row, true, true);
}

// The parsed absolute flags are dropped, so "b2" and "$B$2" set the same link. The exception comes
// before the client is touched, which keeps the old link on bad text.
void TControlList::SetDestCell(std::string_view ref) {
  int col = 0, row = 0;
  bool absCol = false, absRow = false;
  if (!RefStrToColRow(Upper(ref), col, row, absCol, absRow))
    throw Exception("Invalid cell reference");
  List().SetDestCell(col, row);
}

std::string TControlList::SourceArea() const {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  List().GetSourceArea(col1, row1, col2, row2);
  return AreaToRefStr(col1, row1, col2, row2, true, true, true, true);
}

// The four flags say which parts were absolute and are not passed on, since SourceArea puts "$"
// before every part anyway.
void TControlList::SetSourceArea(std::string_view ref) {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  bool a1 = false, b1 = false, a2 = false, b2 = false;
  if (!AreaStrToColRow(Upper(ref), col1, row1, col2, row2, a1, b1, a2, b2))
    throw Exception("Invalid area reference");
  List().SetSourceArea(col1, row1, col2, row2);
}

TControlListBox::TControlListBox(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TControlList(drawing, shape, id) {
  displayName_ = MakeName(u"ListBox ", id);
}

TShapeClientAnchor& TControlListBox::NewShape(TEscherDrawing& drawing) {
  return drawing.AddListBoxShape();
}

TControlComboBox::TControlComboBox(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TControlList(drawing, shape, id) {
  displayName_ = MakeName(u"ComboBox ", id);
}

TShapeClientAnchor& TControlComboBox::NewShape(TEscherDrawing& drawing) {
  return drawing.AddComboBoxShape();
}

// --- Buttons -------------------------------------------------------------------

TControlButton::TControlButton(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TDrwAnchor(drawing, shape, id) {
  displayName_ = MakeName(u"Button ", id);
}

TShapeClientAnchor& TControlButton::NewShape(TEscherDrawing& drawing) {
  return drawing.AddButtonShape();
}

// The shape must have a button client: a client of another class makes the reference cast raise
// std::bad_cast. AssignShape tests for that class before it adds a shape.
TShapeControlButton& TControlButton::Button() const {
  return dynamic_cast<TShapeControlButton&>(*Shape().Client());
}

std::u16string TControlButton::Text() const { return Button().Text(); }

void TControlButton::SetText(std::u16string_view text) { Button().SetCaption(std::u16string(text)); }

std::u16string TControlButton::MacroName() const { return Button().GetMacroName(); }

void TControlButton::SetMacroName(std::u16string_view name) { Button().SetMacroName(name); }

// --- TControlObjects -----------------------------------------------------------------

void TControlObjects::Clear() {
  listBoxes_.Clear();
  comboBoxes_.Clear();
  buttons_.Clear();
}

void TControlObjects::Release() {
  listBoxes_.Release();
  comboBoxes_.Release();
  buttons_.Release();
}

bool TControlObjects::AssignShape(TShapeClientAnchor& shape) {
  if (shape.ShapeType() != kHostControl) return false;
  TShapeOutsideMso* client = shape.Client();
  // A null client makes both pointer casts give null, so such a control ends at the final false.
  // List boxes and combo boxes share one client class, and Combo() alone separates them.
  if (auto* list = dynamic_cast<TShapeControlListBox*>(client)) {
    if (list->Combo()) {
      comboBoxes_.AddFromShape(shape);
    } else {
      listBoxes_.AddFromShape(shape);
    }
    return true;
  }
  if (dynamic_cast<TShapeControlButton*>(client) != nullptr) {
    buttons_.AddFromShape(shape);
    return true;
  }
  return false;
}

}  // namespace xls
