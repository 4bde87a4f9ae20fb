// The Office drawing layer of a workbook: the drawing group with the picture
// store (TMSOPictures, EscherGroup2.h), the sheet drawings (TEscherDrawing,
// EscherDrawing2.h), their shapes (EscherShapes2.h), property tables
// (EscherOpt2.h) and OfficeArt records (EscherRecords2.h), all read through
// one bounded byte source (EscherBytes2.h).
#pragma once

#include "drawing/EscherDrawing2.h"
#include "drawing/EscherGroup2.h"
