// Number texts of the board, made and read without the process locale (Qt sets
// it from the environment at start-up, after which printf and strtod follow it).
#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// A text that should hold a number and does not. what() is the message the
// error box shows (UTF-8).
class TConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decimal 32-bit integer with an optional sign, nothing else: "", " " and
// "12a" throw TConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);
// The same for a settings cell of GBK bytes.
int StrToGbkInt(const std::string& gbk);

// Digits only, at most 2147483647: a count a person types ("500"; not "",
// "2,000", "-5" or " 5").
bool IsWholeNumber(const QString& text);

// General float text with up to 15 significant digits and no trailing zeros
// ("25", "33.3333343267441"); exponent form "1E20", "1.5E-6" outside
// 1E-5 <= |x| < 1E15.
QString FloatToStr(double value);

// Fixed-point text with two decimals, rounded half away from zero on the
// exact binary value (0.125 gives "0.13"); '.' separator, no grouping.
QString FormatFixed2(double value);

// Reads a decimal number written by FormatFixed2 or FloatToStr (surrounding
// blanks allowed); anything else throws TConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(const QString& text);
