// Basic result codes and plain data types shared by every subsystem.
#pragma once

#include <cerrno>
#include <cstdint>

using HRESULT = int32_t;
using PROPID = uint32_t;
using VARTYPE = uint16_t;
using BSTR = wchar_t *;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);

// A system error number travels as 0x80070000 plus its low 16 bits.
constexpr HRESULT HresultFromErrno(int err) {
  return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu));
}

// The result for what a failed system call left in errno (E_FAIL when it
// left nothing). Every errno that becomes a result goes through here.
inline HRESULT ResultFromErrno() {
  const int err = errno;
  return err > 0 ? HresultFromErrno(err) : E_FAIL;
}

// Returns from the enclosing function when the expression is not S_OK.
#define RINOK(expr)                     \
  do {                                  \
    const HRESULT rinok_res_ = (expr);  \
    if (rinok_res_ != S_OK)             \
      return rinok_res_;                \
  } while (0)

// 100-ns intervals since 1601-01-01 00:00:00 UTC.
struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;

  uint64_t Value() const { return (static_cast<uint64_t>(dwHighDateTime) << 32) | dwLowDateTime; }
  static FILETIME From(uint64_t v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<uint32_t>(v);
    ft.dwHighDateTime = static_cast<uint32_t>(v >> 32);
    return ft;
  }
};

// 16-byte interface identifier.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID &;

inline bool operator==(const GUID &a, const GUID &b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
    return false;
  for (int i = 0; i < 8; i++)
    if (a.Data4[i] != b.Data4[i])
      return false;
  return true;
}
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }

// Identifiers of our interfaces: {23170F69-40C1-278A-0000-00GG00II0000}.
constexpr GUID MakeIid(uint8_t group, uint8_t iface) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, iface, 0, 0}};
}
constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
