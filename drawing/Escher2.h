// The drawing objects of a workbook: the picture store of the drawing group
// (TMSOPictures) and a sheet's drawing (TEscherDrawing). They start empty;
// what a file holds of them is kept by the record storages until the drawing
// code reads it into them.
//
// Each is owned by the component or its sheet and emptied by Clear. Nothing
// here raises.
#pragma once

namespace xls {

class TMSOPictures {
 public:
  TMSOPictures() = default;
  TMSOPictures(const TMSOPictures&) = delete;
  TMSOPictures& operator=(const TMSOPictures&) = delete;
  int Count() const { return 0; }
  void Clear() {}
};

class TEscherDrawing {
 public:
  TEscherDrawing() = default;
  TEscherDrawing(const TEscherDrawing&) = delete;
  TEscherDrawing& operator=(const TEscherDrawing&) = delete;
  void Clear() {}
};

}  // namespace xls
