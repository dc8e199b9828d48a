// Allocated wide string, the form in which a password or a property text
// crosses an interface: a 32-bit byte length (characters x 4, terminator
// excluded), then the characters and a terminating zero. The pointer
// handed over points at the characters; the giver allocates, the receiver
// frees with FreeAllocString.
#pragma once

#include "common/strings.h"
#include "common/types.h"

// Returns nullptr when memory runs out.
BSTR AllocString(const wchar_t *s, uint32_t numChars);
inline BSTR AllocString(const UString &s) {
  return AllocString(s.c_str(), static_cast<uint32_t>(s.size()));
}
void FreeAllocString(BSTR s);
// Length in bytes as stored in front of the characters.
uint32_t AllocStringByteLen(BSTR s);
// Number of characters; 0 for nullptr.
uint32_t AllocStringLen(BSTR s);

// Copies s into *out; E_OUTOFMEMORY when allocation fails.
HRESULT StringToAlloc(const UString &s, BSTR *out);
