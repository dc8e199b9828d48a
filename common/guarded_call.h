// Keeps exceptions from crossing an interface operation: a text error
// (const char *) passes through unchanged, anything else becomes
// E_OUTOFMEMORY.
#pragma once

#include "common/types.h"

template <class Func>
HRESULT GuardedCall(Func &&func) {
  try {
    return func();
  } catch (const char *) {
    throw;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
