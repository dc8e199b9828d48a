#include "pack/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence of two bytes or more at i
// (0 if there is none) and its code point.
size_t SequenceAt(const std::string &s, size_t i, uint32_t &cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t extra;
  if (c >= 0xC2 && c < 0xE0) {
    extra = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c < 0xF0) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c < 0xF5) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + extra >= s.size())
    return 0;
  for (size_t k = 1; k <= extra; k++) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  const uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return extra + 1;
}

void AppendCode(std::string &out, const char *format, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), format, value);
  out += buf;
}

}  // namespace

std::string EscapeControls(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
          if (c < 0x20 || c == 0x7F)
            AppendCode(out, "\\x%02x", c);
          else
            out += static_cast<char>(c);
      }
      i++;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = SequenceAt(text, i, cp);
    if (n == 0) {
      AppendCode(out, "\\x%02x", c);  // a lone byte: some terminals take 0x9b as CSI
      i++;
    } else if (cp <= 0x9F) {
      AppendCode(out, "\\u%04x", cp);
      i += n;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}
