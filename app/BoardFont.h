// The board's type: bold SimSun where it exists, else the installed CJK faces.
#pragma once

#include <QFont>

QFont BoardFont(int pixelSize, bool bold = true);
