/*
 * Converts between UTF-8 and wide strings and checks UTF-8 for well-formedness. Utf8ToWide reads a
 * lead byte, folds in its continuation bytes and hands the code point to AppendUtf16; WideToUtf8
 * goes the other way after joining surrogates. Utf8SequenceAt is a separate, stricter decoder on
 * which IsValidUtf8 is built: it also turns down overlong forms and surrogates.
 */
#include "common/utf8.h"

bool Utf8ToWide(const AString &bytes, UString &out) {
  out.clear();
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      continue;
    }
    unsigned extra;
    uint32_t value;
    if (lead < 0xC0)
      return false;  // continuation byte where a lead byte belongs
    else if (lead < 0xE0) {
      extra = 1;
      value = lead & 0x1F;
    } else if (lead < 0xF0) {
      extra = 2;
      value = lead & 0x0F;
    } else if (lead < 0xF8) {
      extra = 3;
      value = lead & 0x07;
    } else if (lead < 0xFC) {
      extra = 4;
      value = lead & 0x03;
    } else if (lead < 0xFE) {
      // One payload bit plus five times six gives 31 bits, so even the longest form fits value
      // without overflow before the range test below.
      extra = 5;
      value = lead & 0x01;
    } else {
      return false;
    }
    for (unsigned k = 0; k < extra; k++) {
      if (i >= n)
        return false;
      const unsigned c = static_cast<unsigned char>(bytes[i++]);
      if ((c & 0xC0) != 0x80)
        return false;
      // For E2 82 AC value goes from 0x2 to 0x82 and then to 0x20AC.
      value = (value << 6) | (c & 0x3F);
    }
    if (value > 0x10FFFF)
      return false;
    AppendUtf16(out, value);
  }
  return true;
}

AString WideToUtf8(const UString &w) {
  // Joining comes first so that one wchar_t holds a whole code point; a pair left apart would be
  // written as two three-byte sequences.
  const std::wstring joined = JoinSurrogates(w);
  AString out;
  for (const wchar_t wc : joined) {
    const uint32_t c = static_cast<uint32_t>(wc);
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

UString Utf8ToWideOrBytes(const AString &bytes) {
  UString w;
  // A failed conversion can leave w partly filled, so the fallback assigns the whole string anew.
  if (!Utf8ToWide(bytes, w))
    w = AsciiToU(bytes);
  return w;
}

size_t Utf8SequenceAt(const std::string &s, size_t i, uint32_t &cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t extra;
  // C0 and C1 could only begin overlong forms, and F5 upwards only values above U+10FFFF. ASCII
  // ends in the 0 branch too, so callers must handle it themselves.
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
  // i + extra is the index of the last byte needed: with size 3, i 1 and extra 2 it is 3, so the
  // sequence is cut.
  if (i + extra >= s.size())
    return 0;
  for (size_t k = 1; k <= extra; k++) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  const uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  // E0 80 80 decodes to 0, which is below 0x800 and therefore overlong.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return extra + 1;
}

bool IsValidUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    const size_t length = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : Utf8SequenceAt(s, i, cp);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}
