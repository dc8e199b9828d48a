// UTF-8 and the wide strings (UTF-16 units) the engine and the
// extraction layer work in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/strings.h"

// UTF-8 to UTF-16 units; false on an encoding error (a stray
// continuation byte, a cut sequence, a code point above U+10FFFF).
bool Utf8ToWide(const AString &bytes, UString &out);
// As Utf8ToWide; text that is not UTF-8 becomes one unit per byte.
UString Utf8ToWideOrBytes(const AString &bytes);
// UTF-16 units to UTF-8, surrogate pairs joined.
AString WideToUtf8(const UString &w);

// Length of the well-formed UTF-8 sequence of two bytes or more at i
// (0 if there is none: shortest form, no surrogates, at most U+10FFFF)
// and its code point.
size_t Utf8SequenceAt(const std::string &s, size_t i, uint32_t &cp);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string &s);
