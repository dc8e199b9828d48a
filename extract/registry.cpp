/*
 * Turns the engine's registration table into the format entries that are searched by extension or
 * addressed by index. An index is a position in Formats and follows registration order. Until
 * LoadRegistry has run the list is empty and FormatName answers "#"; running it again destroys the
 * old entries, so pointers to them must not be kept across the call.
 */
#include "extract/registry.h"

#include <cwctype>

namespace {

UString Widen(const char *s) { return s ? AsciiToU(s) : UString(); }

// Words separated by runs of spaces.
UStringVector SplitWords(const char *s) {
  UStringVector words;
  UString cur;
  for (; s && *s; s++) {
    if (*s == ' ') {
      if (!cur.empty())
        words.push_back(cur);
      cur.clear();
    } else {
      // Going through unsigned char keeps a byte from 128 upward from being sign-extended into a
      // huge or negative wide character.
      cur.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*s)));
    }
  }
  if (!cur.empty())
    words.push_back(cur);
  return words;
}

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c; }

wchar_t ExtUpper(wchar_t c) {
  if (c < 0x80)
    return AsciiUpper(c);
  return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

}  // namespace

int CFormatEntry::ExtensionIndex(const UString &ext) const {
  for (size_t i = 0; i < Exts.size(); i++)
    if (EqualsExtNoCase(Exts[i].Ext, ext))
      return static_cast<int>(i);
  return -1;
}

HRESULT CCodecs::LoadRegistry() {
  Formats.clear();
  for (unsigned i = 0; i < FormatRegistrationCount(); i++) {
    const CFormatRegistration *rec = FormatRegistrationAt(i);
    std::unique_ptr<CFormatEntry> entry(new CFormatEntry);
    entry->Flags = rec->Flags;
    entry->CreateInArchive = rec->CreateInArchive;
    entry->IsArchive = rec->IsArchive;
    entry->Name = Widen(rec->Name);
    const UStringVector exts = SplitWords(rec->Extensions);
    const UStringVector addExts = SplitWords(rec->AddExtensions);
    for (size_t k = 0; k < exts.size(); k++) {
      CFormatExtension e;
      e.Ext = exts[k];
      // The two word lists pair up by position, and "*" or a missing word leaves AddExt empty.
      // Extensions "7z tgz" with additions "* .tar" give only tgz an addition.
      if (k < addExts.size() && addExts[k] != L"*")
        e.AddExt = addExts[k];
      entry->Exts.push_back(e);
    }
    Formats.push_back(std::move(entry));
  }
  return S_OK;
}

bool EqualsAsciiNoCase(const UString &a, const char *b) {
  size_t i = 0;
  for (; i < a.size(); i++) {
    // Here b ended before a; stopping also keeps b[i] within the string.
    if (b[i] == 0)
      return false;
    if (AsciiUpper(a[i]) != AsciiUpper(static_cast<wchar_t>(static_cast<unsigned char>(b[i]))))
      return false;
  }
  return b[i] == 0;
}

bool EqualsExtNoCase(const UString &a, const UString &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
    if (ExtUpper(a[i]) != ExtUpper(b[i]))
      return false;
  return true;
}

UString FormatName(const CCodecs *codecs, int32_t formatIndex) {
  if (!codecs || formatIndex < 0 || static_cast<size_t>(formatIndex) >= codecs->Formats.size() ||
      !codecs->Formats[static_cast<size_t>(formatIndex)])
    return L"#";
  return codecs->Formats[static_cast<size_t>(formatIndex)]->Name;
}
