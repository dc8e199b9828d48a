/*
 * Decodes one multi-byte UTF-8 sequence: the lead byte gives the length, continuation bytes add
 * six bits each, and a range check follows.
 */
#include "pack/utf8_sequence.h"

size_t Utf8SequenceAt(const std::string &s, size_t i, uint32_t &cp) {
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
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  // E0 80 80 decodes to 0, under 0x800, and is refused.
  const uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return extra + 1;
}

