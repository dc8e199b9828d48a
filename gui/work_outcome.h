// How the worker's outcome becomes the text of the final error box.
#pragma once

#include "common/strings.h"
#include "common/types.h"

// Text of the exception being handled; call only inside a catch block.
// Wide and UString texts as they are, 8-bit texts widened, integers as
// "Error #<unsigned>", anything else "Error".
UString CurrentExceptionText();
// The final error text: the exception text, else the result's text for a
// failure other than E_ABORT (and other than E_FAIL with a work error
// text, which says it all); then the work's own error text on a line of
// its own. Empty when there is nothing to tell.
UString FinalErrorText(HRESULT result, const UString &exceptionText, const UString &workError);
