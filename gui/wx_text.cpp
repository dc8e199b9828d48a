#include "gui/wx_text.h"

wxString ToWx(const UString &s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    const uint32_t c = static_cast<uint32_t>(s[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
      const uint32_t low = static_cast<uint32_t>(s[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
        i++;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return wxString(out);
}

UString FromWx(const wxString &s) {
  const std::wstring in = s.ToStdWstring();
  UString out;
  out.reserve(in.size());
  for (wchar_t ch : in) {
    const uint32_t c = static_cast<uint32_t>(ch);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      const uint32_t v = c - 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(ch);
    }
  }
  return out;
}
