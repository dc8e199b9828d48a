// Names and value texts of archive and item properties, as the archive
// listing prints them, and the time and mode formats shared with the
// overwrite question.
#pragma once

#include <cstdint>

#include "common/prop_variant.h"
#include "common/strings.h"

// Ids 0 to 95 have fixed names; a higher id uses handlerName when it is
// given and not empty, else the id in decimal.
UString PropertyName(PROPID id, const wchar_t *handlerName);

// The value as the listing prints it; empty for an empty value.
UString PropertyValueText(PROPID id, const PROPVARIANT &value);

// Type letter from "0pc3d5b7-9lBsDEF" (bits 12-15), then the rwx triples
// with set-user-ID, set-group-ID and sticky as s/S and t/T; bits above 16
// are appended as a space and 8 uppercase hex digits.
AString UnixModeString(uint32_t mode);

// Letters of "RHS8DAdNTsLCOnE_" for set bits 0-15 (bit 7 skipped), then
// a space and the mode string of the high 16 bits when any is set.
AString AttributesString(uint32_t attrib);

// YYYY-MM-DD HH:MM:SS in local time, shifted by the offset between local
// time and UTC at the moment of the call; false when it does not convert.
bool FileTimeToLocalText(const FILETIME &ft, AString &text);
