// Keeps exceptions from crossing an interface operation: an exception
// becomes the result code that says what it was.
#pragma once

#include "common/types.h"

// The result code of the exception being handled; call only inside a
// catch block. A failed allocation gives E_OUTOFMEMORY, a system error its
// error number (as HresultFromErrno), anything else E_FAIL.
HRESULT CurrentExceptionResult();

template <class Func>
HRESULT GuardedCall(Func &&func) {
  try {
    return func();
  } catch (...) {
    return CurrentExceptionResult();
  }
}
