// The shared string types: UString holds UTF-16 code units in 32-bit
// characters (wchar_t is 32 bits here), AString holds 8-bit text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using UString = std::wstring;
using AString = std::string;
using UStringVector = std::vector<UString>;
using AStringVector = std::vector<AString>;

// ASCII-only conversions; used for fixed texts that are plain ASCII.
inline UString AsciiToU(const char *s) {
  UString r;
  while (*s)
    r.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*s++)));
  return r;
}
inline UString AsciiToU(const AString &s) { return AsciiToU(s.c_str()); }

// Appends one code point as UTF-16: a surrogate pair above 0xFFFF.
inline void AppendUtf16(UString &out, uint32_t codePoint) {
  if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
    out.push_back(static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(codePoint));
  }
}

// Joins UTF-16 surrogate pairs into whole code points; a lone surrogate is
// kept as it is.
inline std::wstring JoinSurrogates(const UString &s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    const uint32_t c = static_cast<uint32_t>(s[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
      const uint32_t low = static_cast<uint32_t>(s[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
        i++;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}
