// The shared string types: UString holds UTF-16 code units in 32-bit
// characters (wchar_t is 32 bits here), AString holds 8-bit text.
#pragma once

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
