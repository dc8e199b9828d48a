// Property values: variants tagged with the COM variant type numbers.
#pragma once

#include "common/strings.h"
#include "common/types.h"

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_FILETIME = 64,
};

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct PROPVARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    int32_t lVal;
    BSTR bstrVal;
    VARIANT_BOOL boolVal;
    uint8_t bVal;
    uint16_t uiVal;
    uint32_t ulVal;
    int64_t hVal;
    uint64_t uhVal;
    FILETIME filetime;
  };
  PROPVARIANT() : uhVal(0) {}
};

// Frees a held string and resets the variant to empty.
void PropVariant_Clear(PROPVARIANT *prop);

// Owning variant with typed assignment. Copy duplicates a held string.
class CPropVariant : public PROPVARIANT {
 public:
  CPropVariant() = default;
  CPropVariant(const CPropVariant &other);
  CPropVariant &operator=(const CPropVariant &other);
  ~CPropVariant() { Clear(); }

  CPropVariant &operator=(const wchar_t *s);
  CPropVariant &operator=(const UString &s) { return *this = s.c_str(); }
  CPropVariant &operator=(const char *ascii);
  CPropVariant &operator=(bool b);
  CPropVariant &operator=(uint8_t v);
  CPropVariant &operator=(uint16_t v);
  CPropVariant &operator=(uint32_t v);
  CPropVariant &operator=(int32_t v);
  CPropVariant &operator=(uint64_t v);
  CPropVariant &operator=(int64_t v);
  CPropVariant &operator=(const FILETIME &ft);

  void Clear() { PropVariant_Clear(this); }
  // Moves the value into dest (which must be empty or is cleared first).
  void Detach(PROPVARIANT *dest);
};
