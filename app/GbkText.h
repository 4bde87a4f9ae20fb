// The board's texts are GBK bytes in its settings and files; on screen they are QStrings.
#pragma once

#include <QString>
#include <string>

QString FromGbk(const std::string& bytes);
// A character GBK cannot hold becomes '?'.
std::string ToGbk(const QString& text);
// Whether every character of the text has a GBK form.
bool GbkHolds(const QString& text);
