// Texts that fill a shared string table for its tests and the sample books:
// many short ones in both string forms, and long ones that run over many
// CONTINUE records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xls::support {

// `word`, the letter of i among the first `letters` from A, and i's digits
// from the last (none for 0); then `latin` for every third i from 1 and
// `wide` for every third from 2, so that 8- and 16-bit strings alternate.
inline std::u16string NumberedText(std::u16string_view word, int letters, int i,
                                   std::u16string_view latin, std::u16string_view wide) {
  std::u16string t(word);
  t += static_cast<char16_t>(u'A' + i % letters);
  for (int k = i; k > 0; k /= 10) t += static_cast<char16_t>(u'0' + k % 10);
  if (i % 3 == 1) t += latin;
  if (i % 3 == 2) t += wide;
  return t;
}

// Three pairs of 20000 characters and more: one of 8-bit characters, one of
// CJK characters with Latin letters between; each spans several records.
inline std::vector<std::u16string> LongTexts() {
  std::vector<std::u16string> texts;
  for (int k = 0; k < 3; ++k) {
    std::u16string latin(20000 + 1000 * k, u'x');
    for (std::size_t i = 0; i < latin.size(); i += 5)
      latin[i] = static_cast<char16_t>(0xC0 + (i + k) % 60);
    texts.push_back(latin);
    std::u16string wide(20000 + 777 * k, u'\u4E2D');
    for (std::size_t i = 0; i < wide.size(); i += 3)
      wide[i] = static_cast<char16_t>(u'a' + (i + k) % 26);
    texts.push_back(wide);
  }
  return texts;
}

}  // namespace xls::support
