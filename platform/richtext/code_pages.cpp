/*
 * Decodes 8-bit RTF text into UTF-8 and maps \fcharset values to code pages. TextDecoder::Append
 * copies pure-ASCII bytes unchanged and decodes Windows-1252 through a local table. It hands any
 * other code page to an ICU converter, which Converters opens on first request and caches for the
 * decoder's life, caching a null entry for a page ICU cannot open. Every decoded code point is
 * written by AppendUtf8.
 */
#include "platform/richtext/code_pages.h"

#include <unicode/ucnv.h>

#include <map>

namespace lumora::rtf {

namespace {

// Windows-1252 bytes 0x80-0x9F; the rest of the code page is Latin-1.
// Unassigned bytes map to U+FFFD.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Bytes below 0x80 are copied as they are and 0x80-0x9F go through the table. 0xA0-0xFF equal
// their Latin-1 code point, so byte 0xE9 becomes U+00E9, written as C3 A9.
void AppendCp1252(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
}

}  // namespace

// A charset value not listed gives 0, leaving the document's own code page in force.
int CodePageOfCharset(int charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
  }
}

// The range picks one to four bytes: U+00E9 gives C3 A9 (0xC0|3, 0x80|0x29) and U+4E2D gives E4 B8
// AD. Bad values are replaced first, so the output is always well-formed UTF-8.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Holds one TextDecoder's converters keyed by code page. The destructor closes each non-null
// entry.
struct TextDecoder::Converters {
  std::map<int, UConverter*> open;  // nullptr: ICU does not know the code page

  ~Converters() {
    for (auto& [cp, conv] : open) {
      if (conv) ucnv_close(conv);
    }
  }

  // The outcome is cached even when it is null. A code page ICU does not know is therefore tried
  // once, and later calls return null without another ucnv_open.
  UConverter* Get(int codePage) {
    auto it = open.find(codePage);
    if (it != open.end()) return it->second;
    UConverter* conv = nullptr;
    const std::string number = std::to_string(codePage);
    // Names are tried in order; for 1251 that is windows-1251, cp1251, ibm-1251. 65001 tries
    // "UTF-8" first, 10000 also "macintosh", and an empty name is skipped.
    const std::string names[] = {codePage == 65001 ? "UTF-8" : "windows-" + number, "cp" + number,
                                 "ibm-" + number, codePage == 10000 ? "macintosh" : ""};
    for (const std::string& name : names) {
      if (name.empty()) continue;
      UErrorCode status = U_ZERO_ERROR;
      conv = ucnv_open(name.c_str(), &status);
      if (U_SUCCESS(status) && conv) break;
      if (conv) ucnv_close(conv);
      conv = nullptr;
    }
    open.emplace(codePage, conv);
    return conv;
  }
};

TextDecoder::TextDecoder() : converters_(std::make_unique<Converters>()) {}
TextDecoder::~TextDecoder() = default;

void TextDecoder::Append(std::string& out, std::string_view bytes, int codePage) {
  bool ascii = true;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    out.append(bytes);
    return;
  }
  // The default page never reaches ICU, and neither does a page without a converter; both use the
  // local table.
  UConverter* conv = codePage == kDefaultCodePage ? nullptr : converters_->Get(codePage);
  if (!conv) {
    AppendCp1252(out, bytes);
    return;
  }
  // UTF-16 first, then UTF-8: the converter ends with flush set, so a lead
  // byte without its trail byte comes out as U+FFFD and no state is kept
  // from one piece of text to the next.
  ucnv_reset(conv);
  // The buffer allows two UTF-16 units per input byte plus slack. Any failure ICU reports,
  // overflow included, sends the whole piece to the Windows-1252 path.
  std::u16string wide(bytes.size() * 2 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    AppendCp1252(out, bytes);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    char32_t cp = wide[i];
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600. A lone surrogate reaches AppendUtf8 and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);
  }
}

}  // namespace lumora::rtf
