// Text of a result code, as shown in messages.
#pragma once

#include "common/strings.h"
#include "common/types.h"

// Fixed names for the known codes; any other value is taken as a system
// error number and gets the C library's text, or "error #%x".
AString ResultCodeTextNarrow(HRESULT code);
