// Interface operations never let an exception cross them: a text error
// (const char *) passes through unchanged, anything else becomes
// E_OUTOFMEMORY.
#pragma once

#include "common/types.h"

namespace NExtract {

template <class Func>
HRESULT Guarded(Func &&func) {
  try {
    return func();
  } catch (const char *) {
    throw;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace NExtract
