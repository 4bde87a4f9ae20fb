#include "workbook/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace xls {
namespace {

std::string IconvName(int codePage) {
  switch (codePage) {
    case kCodePageGbk:
      return "CP936";
    case kCodePageLatin1:
      return "ISO-8859-1";
    case kCodePageUtf8:
      return "UTF-8";
    case 367:
      return "ASCII";
    case 1200:
      return "UTF-16LE";
    case 10000:
      return "MACINTOSH";
    case 32768:  // Apple Roman as some old writers label it
      return "MACINTOSH";
    case 32769:  // BIFF's "ANSI Latin I" for Windows 1252
      return "CP1252";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// Opening a converter costs far more than most conversions, so each thread
// keeps the ones it has opened. A converter that cannot be opened is kept as
// the invalid descriptor: converting with it replaces every unit.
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

  // Ready to convert from its initial state.
  iconv_t Get(int codePage, bool decode) {
    for (const Converter& c : converters_) {
      if (c.codePage == codePage && c.decode == decode) {
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        return c.cd;
      }
    }
    const std::string name = IconvName(codePage);
    const std::string to = decode ? "UTF-16LE" : name;
    const std::string from = decode ? name : "UTF-16LE";
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == kInvalid) {
      cd = iconv_open(to.c_str(), "CP1252");  // an unknown code page still reads
    }
    converters_.push_back({codePage, decode, cd});
    return cd;
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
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

// Code pages whose bytes 0x00-0x7F are the ASCII characters, so that a text
// of those alone converts without iconv.
bool AsciiCompatible(int codePage) {
  switch (codePage) {
    case kCodePageGbk:
    case kCodePageUtf8:
    case kCodePageWindows1252:
    case 367:
    case 10000:
    case 32768:
    case 32769:
      return true;
    default:
      return false;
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

// Runs iconv over the whole input, replacing what cannot be converted: the
// input unit of `badInputStep` bytes is skipped and `replacement` written.
std::string Convert(iconv_t cd, std::string_view input, std::size_t badInputStep,
                    std::string_view replacement) {
  std::string out;
  out.reserve(input.size() * 2 + 8);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a truncated sequence at the end): replace one unit.
    out.append(replacement);
    const std::size_t step = badInputStep < inLeft ? badInputStep : inLeft;
    in += step;
    inLeft -= step;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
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

}  // namespace

std::u16string DecodeCodePage(std::string_view bytes, int codePage) {
  if (codePage == kCodePageLatin1 || (AsciiCompatible(codePage) && IsAscii(bytes))) {
    return Latin1ToUtf16(bytes);
  }
  if (codePage == 1200 && bytes.size() % 2 == 0) {
    std::u16string text = FromUtf16LeBytes(bytes);
    if (!HasSurrogate(text)) return text;  // UTF-16 without pairs: nothing to check
  }
  return FromUtf16LeBytes(
      Convert(Converter(codePage, true), bytes, 1, std::string_view("\xFD\xFF", 2)));
}

std::string EncodeCodePage(std::u16string_view text, int codePage) {
  if (codePage == kCodePageLatin1) {
    std::string out(text.size(), '?');
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] < 0x100) out[i] = static_cast<char>(text[i]);
    }
    return out;
  }
  if (AsciiCompatible(codePage) && IsAscii(text)) return std::string(text.begin(), text.end());
  if (codePage == 1200 && !HasSurrogate(text)) return ToUtf16LeBytes(text);
  return Convert(Converter(codePage, false), ToUtf16LeBytes(text), 2, "?");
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
