/*
 * Builds and frees wide strings that carry their byte length in front. Callers hold a pointer four
 * bytes into the malloc block, so reading the length or freeing means stepping back over that
 * prefix.
 */
#include "common/alloc_string.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/wipe.h"

BSTR AllocString(const wchar_t *s, uint32_t numChars) {
  // Three characters take 4 + (3 + 1) * 4 = 20 bytes, while the stored length is 12.
  const size_t bytes = sizeof(uint32_t) + (static_cast<size_t>(numChars) + 1) * sizeof(wchar_t);
  auto *block = static_cast<unsigned char *>(std::malloc(bytes));
  if (!block)
    return nullptr;
  const uint32_t byteLen = numChars * static_cast<uint32_t>(sizeof(wchar_t));
  std::memcpy(block, &byteLen, sizeof(byteLen));
  auto *chars = reinterpret_cast<wchar_t *>(block + sizeof(uint32_t));
  if (numChars)
    std::memcpy(chars, s, numChars * sizeof(wchar_t));
  chars[numChars] = 0;
  return chars;
}

void FreeAllocString(BSTR s) {
  if (!s)
    return;
  // Passwords cross interfaces in these blocks: none lingers in freed memory.
  WipeBytes(s, AllocStringByteLen(s));
  // free needs the address malloc returned, which is where the prefix starts, not s.
  std::free(reinterpret_cast<unsigned char *>(s) - sizeof(uint32_t));
}

uint32_t AllocStringByteLen(BSTR s) {
  if (!s)
    return 0;
  uint32_t len;
  std::memcpy(&len, reinterpret_cast<unsigned char *>(s) - sizeof(uint32_t), sizeof(len));
  return len;
}

uint32_t AllocStringLen(BSTR s) { return AllocStringByteLen(s) / sizeof(wchar_t); }

// Overwrites *out without freeing what it held.
HRESULT StringToAlloc(const UString &s, BSTR *out) {
  *out = AllocString(s);
  return *out ? S_OK : E_OUTOFMEMORY;
}
