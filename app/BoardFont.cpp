/*
 * Builds a font sized in pixels, so text keeps its proportions in fixed pixel layouts at any DPI.
 */
#include "app/BoardFont.h"

#include <QStringList>

QFont BoardFont(int pixelSize, bool bold) {
  QFont font;
  font.setFamilies(QStringList{QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}
