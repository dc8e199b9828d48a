// How the worker's exceptions and results become the final error text.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "gui/work_outcome.h"

namespace {

// Covers the two steps from a failed job to its message. CurrentExceptionText turns whatever was
// thrown into text, and FinalErrorText joins that with the result code and the worker's own
// message. Integers are shown as unsigned 32-bit numbers, so -2 becomes 4294967294, and types
// without a text of their own give just "Error".
TEST(WorkOutcome, ExceptionKinds) {
  const std::pair<std::function<void()>, const wchar_t *> cases[] = {
      {[] { throw L"wide text"; }, L"wide text"},
      {[] { throw UString(L"ustring text"); }, L"ustring text"},
      {[] { throw "there is no such archive"; }, L"there is no such archive"},
      {[] { throw 20121118; }, L"Error #20121118"},
      {[] { throw -2; }, L"Error #4294967294"},
      {[] { throw 151199u; }, L"Error #151199"},
      {[] { throw std::runtime_error("x"); }, L"Error"},
      {[] { throw 1.5; }, L"Error"},
  };
  for (const auto &[raise, text] : cases) {
    try {
      raise();
      ADD_FAILURE() << "nothing raised";
    } catch (...) {
      // The call has to stay inside the handler, because only there is an exception current.
      EXPECT_EQ(CurrentExceptionText(), text);
    }
  }
}

// Caught text replaces the text of the result code, and workError follows on its own line. S_OK
// and E_ABORT add nothing, and E_FAIL is left out when workError says more, whereas E_NOTIMPL is
// kept.
TEST(WorkOutcome, FinalErrorText) {
  struct Case {
    HRESULT result;
    const wchar_t *caught;
    const wchar_t *workError;
    const wchar_t *text;
  } cases[] = {
      {S_OK, L"", L"", L""},
      {E_ABORT, L"", L"", L""},
      {E_FAIL, L"", L"", L"E_FAIL"},
      {E_OUTOFMEMORY, L"", L"", L"The system cannot allocate the required amount of memory"},
      {E_FAIL, L"there is no such archive", L"", L"there is no such archive"},
      {E_ABORT, L"", L"can't decompress folder", L"can't decompress folder"},
      {E_FAIL, L"", L"there is no such archive", L"there is no such archive"},
      {HresultFromErrno(ENOTDIR), L"", L"Can not create output directory: /x/",
       L"Not a directory\nCan not create output directory: /x/"},
      {S_OK, L"", L"late", L"late"},
      {E_NOTIMPL, L"", L"detail", L"E_NOTIMPL\ndetail"},
      {E_FAIL, L"Error #5", L"detail", L"Error #5\ndetail"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FinalErrorText(c.result, c.caught, c.workError), c.text) << c.result;
}

}  // namespace
