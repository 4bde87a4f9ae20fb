/*
 * Converts between GBK bytes and QString by way of UTF-16.
 */
#include "app/GbkText.h"

#include "workbook/CodePage.h"
#include "workbook/Exception.h"

QString FromGbk(const std::string& bytes) { return QString::fromStdU16String(xls::GbkToUtf16(bytes)); }

std::string ToGbk(const QString& text) { return xls::Utf16ToGbk(text.toStdU16String()); }

bool GbkHolds(const QString& text) {
  try {
    // Only the exception matters here: the encoded bytes are discarded.
    xls::EncodeCodePageExact(text.toStdU16String(), xls::kCodePageGbk);
    return true;
  } catch (const xls::Exception&) {
    return false;
  }
}
