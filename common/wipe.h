// Overwrites secrets (passwords and what is derived from them) before their
// memory is given back, so that they do not linger in freed memory.
#pragma once

#include <cstddef>
#include <string>

// Zeroes size bytes at data; the compiler may not drop it as a dead store.
void WipeBytes(void *data, size_t size);

// Zeroes the string's whole buffer (its capacity) and empties it.
template <typename Char>
void WipeString(std::basic_string<Char> &s) {
  if (s.capacity() > 0)
    WipeBytes(&s[0], s.capacity() * sizeof(Char));
  s.clear();
}
