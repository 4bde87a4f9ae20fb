// The board's texts are GBK bytes in its settings and files; on screen they are QStrings.
#pragma once

#include <QString>
#include <string>

QString FromGbk(const std::string& bytes);
std::string ToGbk(const QString& text);
