// What an exception inside an interface operation comes out as.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/guarded_call.h"

namespace {

// A system_error in the generic category keeps its errno, so ENOSPC can still be told to the user.
// The number in a future_error belongs to another category and is no errno, so it becomes plain
// E_FAIL, as do thrown values that are not std::exception at all.
TEST(GuardedCall, EachExceptionBecomesTheResultThatSaysWhatItWas) {
  const struct {
    const char *name;
    std::function<HRESULT()> body;
    HRESULT result;
  } cases[] = {
      {"result passes", [] { return S_FALSE; }, S_FALSE},
      {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"too large a vector",
       []() -> HRESULT {
         std::vector<char> v;
         // Throws std::length_error rather than bad_alloc, before any memory is requested; both
         // must come out as E_OUTOFMEMORY.
         v.reserve(v.max_size() + 1);
         return S_OK;
       },
       E_OUTOFMEMORY},
      {"system error", []() -> HRESULT { throw std::system_error(ENOSPC, std::generic_category()); },
       HresultFromErrno(ENOSPC)},
      {"error of another category",
       []() -> HRESULT { throw std::future_error(std::future_errc::broken_promise); }, E_FAIL},
      {"runtime_error", []() -> HRESULT { throw std::runtime_error("x"); }, E_FAIL},
      {"text", []() -> HRESULT { throw "text"; }, E_FAIL},
      {"integer", []() -> HRESULT { throw 20121118; }, E_FAIL},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GuardedCall(c.body), c.result) << c.name;
}

}  // namespace
