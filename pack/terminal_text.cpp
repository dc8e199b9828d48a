/*
 * Copies text while replacing control characters and invalid bytes with visible escapes, one UTF-8
 * sequence at a time.
 */
#include "common/utf8.h"
#include "pack/terminal_text.h"

#include <cstdint>
#include <cstdio>


namespace {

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
        // Doubled so that a backslash in the name cannot be mistaken for an escape written here.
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
    const size_t n = Utf8SequenceAt(text, i, cp);
    if (n == 0) {
      AppendCode(out, "\\x%02x", c);  // a lone byte: some terminals take 0x9b as CSI
      // Skips only the bad byte, so decoding resumes at the next one.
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
