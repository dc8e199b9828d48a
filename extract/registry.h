// The codec and format registry as the front-end sees it: one entry per
// registered archive format, rebuilt by LoadRegistry.
#pragma once

#include <memory>
#include <vector>

#include "common/interfaces.h"
#include "common/strings.h"
#include "engine/registration.h"

struct CFormatExtension {
  UString Ext;
  UString AddExt;  // possibly empty
};

struct CFormatEntry {
  uint32_t Flags = 0;
  IInArchive *(*CreateInArchive)() = nullptr;
  bool (*IsArchive)(const uint8_t *, size_t) = nullptr;
  UString Name;
  std::vector<CFormatExtension> Exts;

  // Index of the first extension equal to ext without regard to case, or -1.
  int ExtensionIndex(const UString &ext) const;
  UString FirstExtension() const { return Exts.empty() ? UString() : Exts[0].Ext; }
};

class CCodecs;
// Name of a registered format, "#" when there is none.
UString FormatName(const CCodecs *codecs, int32_t formatIndex);

class CCodecs : public IUnknown, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_0(IUnknown)

  std::vector<std::unique_ptr<CFormatEntry>> Formats;

  // Rebuilds the entry list from the format registration table.
  HRESULT LoadRegistry();
};

// ASCII-only case-insensitive comparison (format names).
bool EqualsAsciiNoCase(const UString &a, const char *b);
// Case-insensitive comparison as extensions compare: ASCII folded directly,
// characters from 128 upward through the C library's wide upper-casing.
bool EqualsExtNoCase(const UString &a, const UString &b);
