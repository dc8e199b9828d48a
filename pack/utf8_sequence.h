// One UTF-8 sequence of a byte string, checked as the standard wants it
// (shortest form, no surrogates, at most U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Length of the well-formed UTF-8 sequence of two bytes or more at i
// (0 if there is none) and its code point.
size_t Utf8SequenceAt(const std::string &s, size_t i, uint32_t &cp);
