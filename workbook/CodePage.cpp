#include "workbook/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "workbook/Exception.h"
#include "workbook/MacCodePages.h"

namespace xls {
namespace {

// A byte that is no character of its code page, kept in a text: U+DC00 plus
// the byte. Lone low surrogates are no characters, so no real text holds one.
constexpr char16_t kEscapeBase = 0xDC00;
bool IsEscape(char16_t c) { return (c & 0xFF00) == kEscapeBase; }
char16_t Escape(char byte) {
  return static_cast<char16_t>(kEscapeBase | static_cast<unsigned char>(byte));
}

// Windows 1252 with the five bytes it leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) read as the C1 controls of the same code: every byte is a
// character of its own, so a code page nobody knows reads as this and writes
// back byte for byte.
constexpr TUpperHalf MakeWindows1252() {
  constexpr char16_t c1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  TUpperHalf half{};
  for (std::size_t i = 0; i < half.size(); ++i) {
    half[i] = i < 32 ? c1[i] : static_cast<char16_t>(0x80 + i);
  }
  return half;
}
constexpr TUpperHalf kWindows1252 = MakeWindows1252();

std::string IconvName(int codePage) {
  switch (codePage) {
    case kCodePageGbk:
      return "CP936";
    case kCodePageUtf8:
      return "UTF-8";
    case 367:
      return "ASCII";
    case 1200:
      return "UTF-16LE";
    case 32769:  // BIFF's "ANSI Latin I" for Windows 1252
      return "CP1252";
    // The Mac OS code pages of more than one byte, as their nearest common
    // forms.
    case 10001:
      return "SHIFT_JIS";
    case 10002:
      return "BIG5";
    case 10003:
      return "EUC-KR";
    case 10008:
      return "GB2312";
    default:
      return "CP" + std::to_string(codePage);
  }
}

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

// Opening a converter costs far more than most conversions, so each thread
// keeps the ones it has opened. A code page iconv does not know is kept as
// the invalid descriptor.
class ConverterCache {
 public:
  ConverterCache() = default;
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;
  ~ConverterCache() {
    for (const Converter& c : converters_) {
      if (c.cd != kInvalid) iconv_close(c.cd);
    }
  }

  // Ready to convert from its initial state, or kInvalid.
  iconv_t Get(int codePage, bool decode) {
    for (const Converter& c : converters_) {
      if (c.codePage == codePage && c.decode == decode) {
        if (c.cd != kInvalid) iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        return c.cd;
      }
    }
    const std::string name = IconvName(codePage);
    const std::string to = decode ? "UTF-16LE" : name;
    const std::string from = decode ? name : "UTF-16LE";
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    converters_.push_back({codePage, decode, cd});
    return cd;
  }

 private:
  struct Converter {
    int codePage;
    bool decode;
    iconv_t cd;
  };
  std::vector<Converter> converters_;
};

iconv_t Converter(int codePage, bool decode) {
  thread_local ConverterCache cache;
  return cache.Get(codePage, decode);
}

// How a code page is converted: one of the engine's one-byte tables, or iconv.
struct TPage {
  const TUpperHalf* table = nullptr;
  iconv_t cd = kInvalid;
};

TPage Page(int codePage, bool decode) {
  if (const TUpperHalf* mac = MacUpperHalf(codePage)) return {mac, kInvalid};
  const iconv_t cd = Converter(codePage, decode);
  if (cd == kInvalid) return {&kWindows1252, kInvalid};
  return {nullptr, cd};
}

// Code pages whose bytes 0x00-0x7F are the ASCII characters, so that a text
// of those alone converts without iconv.
bool AsciiCompatible(int codePage) {
  switch (codePage) {
    case kCodePageGbk:
    case kCodePageUtf8:
    case kCodePageWindows1252:
    case 367:
    case 32769:
      return true;
    default:
      return MacUpperHalf(codePage) != nullptr;
  }
}

bool IsAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

bool IsAscii(std::u16string_view text) {
  char16_t any = 0;
  for (char16_t c : text) any |= c;
  return any < 0x80;
}

bool HasSurrogate(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= 0xD800 && c < 0xE000; });
}

std::u16string FromUtf16LeBytes(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

std::string ToUtf16LeBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

// --- One-byte tables ---------------------------------------------------------

std::u16string TableDecode(std::string_view bytes, const TUpperHalf& half) {
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    text[i] = b < 0x80 ? b : half[b - 0x80];
  }
  return text;
}

std::optional<char> TableByte(char16_t c, const TUpperHalf& half) {
  if (c < 0x80) return static_cast<char>(c);
  const auto at = std::find(half.begin(), half.end(), c);
  if (at == half.end()) return std::nullopt;
  return static_cast<char>(0x80 + (at - half.begin()));
}

// --- iconv -------------------------------------------------------------------

// Runs iconv over `input` into `out`. On input it cannot convert, `onBad`
// gets the offset of the unit and returns how many input bytes to step over
// (having written what stands for them), or 0 to stop; the result is false
// then.
template <typename OnBad>
bool RunIconv(iconv_t cd, std::string_view input, std::string& out, OnBad onBad) {
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[4096];
  while (true) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = inLeft > 0 ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                      : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc != static_cast<std::size_t>(-1)) {
      if (inLeft == 0 && outPtr == buffer) return true;  // flushed
      continue;
    }
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a truncated sequence at the end).
    const std::size_t step = onBad(static_cast<std::size_t>(in - input.data()));
    if (step == 0) return false;
    in += std::min(step, inLeft);
    inLeft -= std::min(step, inLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

void AppendUnit(std::string& utf16le, char16_t unit) {
  utf16le += static_cast<char>(unit & 0xFF);
  utf16le += static_cast<char>(unit >> 8);
}

// Bytes iconv cannot read become `replacement`, or each its escape.
std::u16string IconvDecode(iconv_t cd, std::string_view bytes, bool escape) {
  std::string out;
  out.reserve(bytes.size() * 2 + 8);
  RunIconv(cd, bytes, out, [&](std::size_t at) {
    AppendUnit(out, escape ? Escape(bytes[at]) : u'\uFFFD');
    return std::size_t{1};
  });
  return FromUtf16LeBytes(out);
}

// Exactly `bytes` as one or more characters, or nothing.
std::optional<std::u16string> IconvDecodeStrict(iconv_t cd, std::string_view bytes) {
  std::string out;
  if (!RunIconv(cd, bytes, out, [](std::size_t) { return std::size_t{0}; }) || out.empty())
    return std::nullopt;
  return FromUtf16LeBytes(out);
}

// --- Encoding ----------------------------------------------------------------

// `text` in the code page; escapes go back as their bytes. A character the
// code page cannot hold becomes '?', or, when `refused` is given, stops the
// conversion with its position there.
std::string Encode(std::u16string_view text, int codePage, std::size_t* refused) {
  if (AsciiCompatible(codePage) && IsAscii(text)) return std::string(text.begin(), text.end());
  if (codePage == 1200 && !HasSurrogate(text)) return ToUtf16LeBytes(text);
  std::string out;
  out.reserve(text.size() * 2);
  const auto refuse = [&](std::size_t at) {
    if (refused == nullptr) return false;
    *refused = at;
    return true;
  };
  if (codePage == kCodePageLatin1) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c < 0x100 || IsEscape(c)) {
        out += static_cast<char>(c & 0xFF);
      } else if (refuse(i)) {
        return out;
      } else {
        out += '?';
      }
    }
    return out;
  }
  const TPage page = Page(codePage, false);
  if (page.table != nullptr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (IsEscape(text[i])) {
        out += static_cast<char>(text[i] & 0xFF);
      } else if (const auto b = TableByte(text[i], *page.table)) {
        out += *b;
      } else if (refuse(i)) {
        return out;
      } else {
        out += '?';
      }
    }
    return out;
  }
  // Runs between escapes through iconv.
  for (std::size_t i = 0; i < text.size();) {
    if (IsEscape(text[i])) {
      out += static_cast<char>(text[i++] & 0xFF);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsEscape(text[end])) ++end;
    iconv(page.cd, nullptr, nullptr, nullptr, nullptr);
    bool stopped = false;
    RunIconv(page.cd, ToUtf16LeBytes(text.substr(i, end - i)), out, [&](std::size_t at) {
      if (refuse(i + at / 2)) {
        stopped = true;
        return std::size_t{0};
      }
      out += '?';
      return std::size_t{2};
    });
    if (stopped) return out;
    i = end;
  }
  return out;
}

std::optional<std::string> EncodeExactly(std::u16string_view text, int codePage) {
  std::size_t refused = std::u16string_view::npos;
  std::string bytes = Encode(text, codePage, &refused);
  if (refused != std::u16string_view::npos) return std::nullopt;
  return bytes;
}

// Each character on its own, kept only where it encodes back to its bytes:
// for code pages in which two byte sequences read as one character.
std::u16string DecodeByCharacter(std::string_view bytes, int codePage) {
  std::u16string text;
  for (std::size_t at = 0; at < bytes.size();) {
    bool taken = false;
    for (std::size_t n = 1; n <= 4 && at + n <= bytes.size() && !taken; ++n) {
      const std::string_view piece = bytes.substr(at, n);
      const auto chars = IconvDecodeStrict(Converter(codePage, true), piece);
      if (chars && EncodeExactly(*chars, codePage) == std::string(piece)) {
        text += *chars;
        at += n;
        taken = true;
      }
    }
    if (!taken) text += Escape(bytes[at++]);
  }
  return text;
}

std::string CharacterName(std::u16string_view text, std::size_t at) {
  char32_t c = text[at];
  if (c >= 0xD800 && c < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
      text[at + 1] < 0xE000) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00);
  }
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

}  // namespace

std::u16string DecodeCodePage(std::string_view bytes, int codePage) {
  if (codePage == kCodePageLatin1 || (AsciiCompatible(codePage) && IsAscii(bytes))) {
    return Latin1ToUtf16(bytes);
  }
  if (codePage == 1200 && bytes.size() % 2 == 0) {
    std::u16string text = FromUtf16LeBytes(bytes);
    if (!HasSurrogate(text)) return text;  // UTF-16 without pairs: nothing to check
  }
  const TPage page = Page(codePage, true);
  if (page.table != nullptr) return TableDecode(bytes, *page.table);
  return IconvDecode(page.cd, bytes, false);
}

std::string EncodeCodePage(std::u16string_view text, int codePage) {
  return Encode(text, codePage, nullptr);
}

std::u16string DecodeCodePageLossless(std::string_view bytes, int codePage) {
  if (codePage == kCodePageLatin1 || (AsciiCompatible(codePage) && IsAscii(bytes))) {
    return Latin1ToUtf16(bytes);
  }
  if (codePage == 1200 && bytes.size() % 2 == 0) {
    std::u16string text = FromUtf16LeBytes(bytes);
    if (!HasSurrogate(text)) return text;
  }
  const TPage page = Page(codePage, true);
  if (page.table != nullptr) return TableDecode(bytes, *page.table);
  std::u16string text = IconvDecode(page.cd, bytes, true);
  if (EncodeExactly(text, codePage) == std::string(bytes)) return text;
  text = DecodeByCharacter(bytes, codePage);
  if (EncodeExactly(text, codePage) == std::string(bytes)) return text;
  // A code page whose characters depend on what came before them: the bytes
  // as they are.
  text.clear();
  for (char b : bytes) text += Escape(b);
  return text;
}

std::string EncodeCodePageExact(std::u16string_view text, int codePage) {
  std::size_t refused = std::u16string_view::npos;
  std::string bytes = Encode(text, codePage, &refused);
  // A kept byte goes back as it came; read in another code page than the one
  // it was no character of, it may be one, or join the byte after it.
  if (refused == std::u16string_view::npos) {
    const auto escape = std::find_if(text.begin(), text.end(), IsEscape);
    if (escape != text.end() && DecodeCodePageLossless(bytes, codePage) != text) {
      refused = static_cast<std::size_t>(escape - text.begin());
    }
  }
  if (refused != std::u16string_view::npos) {
    throw Exception("Character " + CharacterName(text, refused) + " of \"" + Utf16ToUtf8(text) +
                    "\" cannot be written in code page " + std::to_string(codePage));
  }
  return bytes;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<unsigned char>(bytes[i]);
  return text;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) { return DecodeCodePage(text, kCodePageUtf8); }

}  // namespace xls
