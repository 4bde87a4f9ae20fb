// A sheet's form controls: list boxes, combo boxes and buttons, items over
// the host-control shapes (type 201) of the sheet's drawing in the manner of
// the drawing objects (DrawingObjects2.h).
//
// A list box or combo box links a cell, which receives the number of the
// entry chosen, and a source range, whose cells fill the list; both read as
// absolute A1 texts and are set from any A1 text. A button has its caption
// and the macro it runs, by the defined name that stands for it.
//
// Errors: xls::Exception with "Invalid cell reference", "Invalid area
// reference", the clients' "Unknown SBS formula." and "Unknown LBS formula."
// for links of a file that are no single cell or area, "Can not find Name "
// for a macro name the workbook does not define, and those of the drawing.
#pragma once

#include <string>
#include <string_view>

#include "drawing/DrawingObjects2.h"

namespace xls {

class TShapeControlButton;
class TShapeControlListBox;

class TControlList : public TDrwAnchor {
 public:
  using TDrwAnchor::TDrwAnchor;
  // The linked cell, as $B$2.
  std::string DestCell() const;
  // A cell's text, "$" signs optional, in any letter case; else "Invalid
  // cell reference" and the link stays.
  void SetDestCell(std::string_view ref);
  // The source range, as $A$1:$A$6.
  std::string SourceArea() const;
  // An area's text; else "Invalid area reference" and the range stays.
  void SetSourceArea(std::string_view ref);

 private:
  TShapeControlListBox& List() const;
};

class TControlListBox : public TControlList {
 public:
  TControlListBox(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);
};

class TControlComboBox : public TControlList {
 public:
  TControlComboBox(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);
};

class TControlButton : public TDrwAnchor {
 public:
  TControlButton(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);

  // The caption, never cut.
  std::u16string Text() const;
  void SetText(std::u16string_view text);
  // The defined name of the macro the button runs; empty for none.
  std::u16string MacroName() const;
  // A defined name of the workbook, found ignoring case; else "Can not find
  // Name " + Name and the macro stays.
  void SetMacroName(std::u16string_view name);

 private:
  TShapeControlButton& Button() const;
};

using TControlListBoxes = TDrwItems<TControlListBox>;
using TControlComboBoxes = TDrwItems<TControlComboBox>;
using TControlButtons = TDrwItems<TControlButton>;

class TControlObjects {
 public:
  explicit TControlObjects(TEscherDrawing& drawing)
      : listBoxes_(drawing), comboBoxes_(drawing), buttons_(drawing) {}

  TControlListBoxes& ListBoxes() { return listBoxes_; }
  TControlComboBoxes& ComboBoxes() { return comboBoxes_; }
  TControlButtons& Buttons() { return buttons_; }

  // Every item with its shape: list boxes, combo boxes, buttons.
  void Clear();
  // Every item; the shapes stay with the drawing.
  void Release();
  // Takes a host-control shape read from a file by its client; false for
  // one no collection here takes (a chart, a control without client).
  bool AssignShape(TShapeClientAnchor& shape);

 private:
  TControlListBoxes listBoxes_;
  TControlComboBoxes comboBoxes_;
  TControlButtons buttons_;
};

}  // namespace xls
