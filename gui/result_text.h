// Text of a result code as the graphical interface shows it.
#pragma once

#include "common/strings.h"
#include "common/types.h"

// String 3000 for E_OUTOFMEMORY, else the shared result-code text.
UString ResultText(HRESULT code);
// The shared result-code text, widened with the multibyte conversion.
UString ResultCodeText(HRESULT code);
