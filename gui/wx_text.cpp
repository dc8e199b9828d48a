/*
 * Converts strings at the toolkit boundary, joining surrogate pairs going in and splitting them
 * coming out.
 */
#include "gui/wx_text.h"

wxString ToWx(const UString &s) { return wxString(JoinSurrogates(s)); }

UString FromWx(const wxString &s) {
  const std::wstring in = s.ToStdWstring();
  UString out;
  out.reserve(in.size());
  for (const wchar_t ch : in)
    AppendUtf16(out, static_cast<uint32_t>(ch));
  return out;
}
