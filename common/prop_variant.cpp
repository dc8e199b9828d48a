/*
 * Implements a tagged value that owns its string, if it holds one. Assignments clear the old value
 * before storing a new tag and payload, and Detach hands the payload over without copying it.
 */
#include "common/prop_variant.h"

#include "common/alloc_string.h"

void PropVariant_Clear(PROPVARIANT *prop) {
  if (prop->vt == VT_BSTR)
    FreeAllocString(prop->bstrVal);
  prop->vt = VT_EMPTY;
  // Zeroes the full 8 bytes, so narrower members read as zero too.
  prop->uhVal = 0;
}

CPropVariant::CPropVariant(const CPropVariant &other) : PROPVARIANT() { *this = other; }

CPropVariant &CPropVariant::operator=(const CPropVariant &other) {
  if (this == &other)
    return *this;
  // Duplicates the string; sharing the pointer would make both destructors free it.
  if (other.vt == VT_BSTR)
    return *this = static_cast<const wchar_t *>(other.bstrVal);
  Clear();
  vt = other.vt;
  uhVal = other.uhVal;
  return *this;
}

CPropVariant &CPropVariant::operator=(const wchar_t *s) {
  Clear();
  UString copy(s ? s : L"");
  bstrVal = AllocString(copy);
  // The tag is set only when there is a string, so a null from AllocString leaves the variant
  // empty. A null s is stored as an empty string.
  if (bstrVal)
    vt = VT_BSTR;
  return *this;
}

CPropVariant &CPropVariant::operator=(const char *ascii) { return *this = AsciiToU(ascii).c_str(); }

CPropVariant &CPropVariant::operator=(bool b) {
  Clear();
  vt = VT_BOOL;
  boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return *this;
}

#define Z7_PROP_ASSIGN(T, tag, field) \
  CPropVariant &CPropVariant::operator=(T v) { \
    Clear();                                   \
    vt = tag;                                  \
    field = v;                                 \
    return *this;                              \
  }
Z7_PROP_ASSIGN(uint8_t, VT_UI1, bVal)
Z7_PROP_ASSIGN(uint16_t, VT_UI2, uiVal)
Z7_PROP_ASSIGN(uint32_t, VT_UI4, ulVal)
Z7_PROP_ASSIGN(int32_t, VT_I4, lVal)
Z7_PROP_ASSIGN(uint64_t, VT_UI8, uhVal)
Z7_PROP_ASSIGN(int64_t, VT_I8, hVal)
Z7_PROP_ASSIGN(const FILETIME &, VT_FILETIME, filetime)
#undef Z7_PROP_ASSIGN

void CPropVariant::Detach(PROPVARIANT *dest) {
  // Reads the tag of dest, which must therefore be initialised.
  PropVariant_Clear(dest);
  dest->vt = vt;
  dest->uhVal = uhVal;
  // Gives up ownership, so this destructor does not free the string dest now holds.
  vt = VT_EMPTY;
  uhVal = 0;
}
