/*
 * Rethrows the exception being handled so that the catch clauses can sort it by type; with none
 * active, the bare throw would call std::terminate.
 */
#include "common/guarded_call.h"

#include <new>
#include <stdexcept>
#include <system_error>

HRESULT CurrentExceptionResult() {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error &) {
    return E_OUTOFMEMORY;  // a container asked for more than it can hold
  } catch (const std::system_error &e) {
    // Values are errno numbers only in these two categories; others give E_FAIL.
    const std::error_category &category = e.code().category();
    if ((category == std::generic_category() || category == std::system_category()) &&
        e.code().value() > 0)
      return HresultFromErrno(e.code().value());
    return E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}
