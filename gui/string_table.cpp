/*
 * Looks texts up by number in the string tables hanging off the dialog registrations. Tables are
 * searched in registration order and the first match wins, so an id repeated in a later table is
 * hidden. MyLoadString reports a miss, while PropertyCaption shares the search but falls back
 * silently.
 */
#include "gui/string_table.h"

#include <cstdio>

#include "gui/dialog_registry.h"
#include "gui/general_strings.h"

namespace {
bool FindString(uint32_t id, UString &text) {
  (void)GeneralStringsRegistered();
  const int count = DialogRegistrationCount();
  for (int i = 0; i < count; i++) {
    const CStringTableEntry *entry = DialogRegistrationAt(i)->Strings;
    if (!entry)
      continue;
    // An entry with a null Text ends the table.
    for (; entry->Text; entry++)
      if (static_cast<uint32_t>(entry->Id) == id) {
        text = entry->Text;
        return true;
      }
  }
  return false;
}
}  // namespace

UString MyLoadString(uint32_t id) {
  UString text;
  if (FindString(id, text))
    return text;
  std::printf("MyLoadString(resourceID=%u) : NOT FOUND\n", id);
  std::fflush(stdout);
  return L"FIXME-MyLoadStringW-";
}

UString PropertyCaption(uint32_t propId, const wchar_t *fallback) {
  UString text;
  // Looked up quietly: a property without a caption is no error.
  if (propId < 1000 && FindString(propId + 1000, text) && !text.empty())
    return text;
  if (fallback)
    return fallback;
  return std::to_wstring(propId);
}

UString FormatWithArgument(uint32_t id, const UString &argument) {
  UString text = MyLoadString(id);
  // The search resumes behind the inserted argument, so an argument that itself contains "{0}" is
  // not expanded again and the loop ends.
  static const UString kPlaceholder = L"{0}";
  for (size_t pos = text.find(kPlaceholder); pos != UString::npos;
       pos = text.find(kPlaceholder, pos + argument.size()))
    text.replace(pos, kPlaceholder.size(), argument);
  return text;
}
