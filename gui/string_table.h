// Texts by number from the string tables of the registered dialog kinds.
#pragma once

#include <cstdint>

#include "common/strings.h"

// The first table entry with that id; when none has it, prints a
// diagnostic line and returns "FIXME-MyLoadStringW-".
UString MyLoadString(uint32_t id);
// String p + 1000 for p < 1000 when the tables have it, else the fallback,
// else the decimal digits of p.
UString PropertyCaption(uint32_t propId, const wchar_t *fallback);
// String id with every "{0}" replaced by the argument.
UString FormatWithArgument(uint32_t id, const UString &argument);
