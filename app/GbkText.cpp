#include "app/GbkText.h"

#include "workbook/CodePage.h"

QString FromGbk(const std::string& bytes) { return QString::fromStdU16String(xls::GbkToUtf16(bytes)); }

std::string ToGbk(const QString& text) { return xls::Utf16ToGbk(text.toStdU16String()); }
