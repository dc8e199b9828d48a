// Conversions between UString (UTF-16 units in wide characters) and the
// toolkit's strings (whole code points).
#pragma once

#include <wx/string.h>

#include "common/strings.h"

// Joins surrogate pairs into code points; a lone surrogate is kept as is.
wxString ToWx(const UString &s);
inline wxString ToWx(const wchar_t *s) { return ToWx(UString(s ? s : L"")); }
// Splits code points above 0xFFFF into surrogate pairs.
UString FromWx(const wxString &s);
