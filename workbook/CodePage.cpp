#include "workbook/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <string>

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

struct IconvCloser {
  void operator()(iconv_t* cd) const {
    iconv_close(*cd);
    delete cd;
  }
};
using IconvHandle = std::unique_ptr<iconv_t, IconvCloser>;

IconvHandle OpenIconv(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    cd = iconv_open(to.c_str(), "CP1252");  // an unknown code page still reads
  }
  return IconvHandle(new iconv_t(cd));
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

std::u16string FromUtf16LeBytes(const std::string& bytes) {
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
  if (codePage == kCodePageLatin1) return Latin1ToUtf16(bytes);
  IconvHandle cd = OpenIconv("UTF-16LE", IconvName(codePage));
  return FromUtf16LeBytes(Convert(*cd, bytes, 1, std::string_view("\xFD\xFF", 2)));
}

std::string EncodeCodePage(std::u16string_view text, int codePage) {
  if (codePage == kCodePageLatin1) {
    std::string out(text.size(), '?');
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] < 0x100) out[i] = static_cast<char>(text[i]);
    }
    return out;
  }
  IconvHandle cd = OpenIconv(IconvName(codePage), "UTF-16LE");
  return Convert(*cd, ToUtf16LeBytes(text), 2, "?");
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

std::u16string Utf8ToUtf16(std::string_view text) {
  IconvHandle cd = OpenIconv("UTF-16LE", "UTF-8");
  return FromUtf16LeBytes(Convert(*cd, text, 1, std::string_view("\xFD\xFF", 2)));
}

}  // namespace xls
