/*
 * Tries fixed names first, then the C library's text for a positive error number, and last the
 * code in hex.
 */
#include "common/error_text.h"

#include <cstdio>
#include <cstring>

AString ResultCodeTextNarrow(HRESULT code) {
  switch (static_cast<uint32_t>(code)) {
    case 0x80030001u: return "STG_E_INVALIDFUNCTION";
    case static_cast<uint32_t>(E_ABORT): return "E_ABORT";
    case static_cast<uint32_t>(E_NOTIMPL): return "E_NOTIMPL";
    case static_cast<uint32_t>(E_NOINTERFACE): return "E_NOINTERFACE";
    case static_cast<uint32_t>(E_FAIL): return "E_FAIL";
    case static_cast<uint32_t>(E_OUTOFMEMORY): return "E_OUTOFMEMORY";
    case static_cast<uint32_t>(E_INVALIDARG): return "E_INVALIDARG";
    case 267u: return "Error Directory";
    case 0x100018u: return "No more files";
    default: break;
  }
  // Other values are system error numbers (wrapped ones keep their low bits).
  int err = static_cast<int>(code);
  // 0x80070002 becomes 2, the number of a missing file; other codes with the top bit set stay
  // negative and skip the lookup.
  if ((static_cast<uint32_t>(code) & 0xFFFF0000u) == 0x80070000u)
    err = static_cast<int>(static_cast<uint32_t>(code) & 0xFFFFu);
  if (err > 0) {
    char buf[256];
    // GNU strerror_r returns the text (possibly not in buf).
    const char *text = strerror_r(err, buf, sizeof(buf));
    // glibc answers "Unknown error N" for numbers it lacks; those fall through to the hex form.
    if (text && *text && std::strncmp(text, "Unknown error", 13) != 0)
      return text;
  }
  char hex[32];
  // Prints the whole code, not the reduced err; 0 gives "error #0".
  std::snprintf(hex, sizeof(hex), "error #%x", static_cast<unsigned>(code));
  return hex;
}
