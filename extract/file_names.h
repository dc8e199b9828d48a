// Conversions between wide names (UTF-16 units) and narrow system names.
#pragma once

#include "common/strings.h"

// Set during start-up: when true, names convert through the C library's
// locale converters; when false, narrow names are Latin-1.
extern bool LocaleConversion;

// Joins surrogate pairs, then converts with wcstombs (or Latin-1 with '?'
// for units >= 256 when the flag is clear or the conversion fails).
AString WideToNarrow(const UString &w);
// mbstowcs, code points above 0xFFFF split into surrogate pairs (or each
// byte one unit when the flag is clear or the conversion fails).
UString NarrowToWide(const AString &n);
// WideToNarrow with a leading "c:" drive prefix removed.
AString ToUnixName(const UString &w);
// The name read back as wide text and written out again one byte per
// character; false (errno kept) when a character is above 255.
bool Latin1FormOf(const AString &name, AString &bytes);
// Splits at the last '/': "a/b" -> "a","b"; "b" -> ".","b"; "/b" -> "/","b".
void SplitDirAndName(const AString &path, AString &dir, AString &name);
