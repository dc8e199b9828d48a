/*
 * Checks the COM-style base types: reference counting through smart pointers, length-prefixed
 * strings, variants that own their strings, and the text given for result codes. The pointer tests
 * use a small object with two interfaces that adds to a caller's counter when it is destroyed, so
 * lost and surplus references show up as a wrong count. The string and variant tests release by
 * hand what no smart owner holds.
 */
#include <gtest/gtest.h>

#include "common/alloc_string.h"
#include "common/error_text.h"
#include "common/interfaces.h"
#include "common/prop_variant.h"

namespace {

// A two-faced object: answers IUnknown, both faces, and nothing else.
class CTwoFaces : public ISequentialInStream, public IStreamGetSize, public CMyUnknownImp {
 public:
  explicit CTwoFaces(int *destroyed) : destroyed_(destroyed) {}
  ~CTwoFaces() override { ++*destroyed_; }
  Z7_COM_UNKNOWN_IMP_2(ISequentialInStream, IStreamGetSize)
  HRESULT Read(void *, uint32_t, uint32_t *processed) override {
    *processed = 0;
    return S_OK;
  }
  HRESULT GetSize(uint64_t *size) override {
    *size = 42;
    return S_OK;
  }

 private:
  // Belongs to the test, which declares it outside the pointers' scope so that it can still be
  // read after the object is gone.
  int *destroyed_;
};

TEST(RefCounting, QueryAddsReferenceAndLastReleaseDestroys) {
  int destroyed = 0;
  {
    CMyComPtr<ISequentialInStream> in = new CTwoFaces(&destroyed);
    CMyComPtr<IStreamGetSize> sizer;
    ASSERT_EQ(in.QueryInterface(sizer), S_OK);
    uint64_t size = 0;
    EXPECT_EQ(sizer->GetSize(&size), S_OK);
    EXPECT_EQ(size, 42u);
    // An interface the object does not list must give the error and leave the pointer empty.
    CMyComPtr<IInArchive> notThere;
    EXPECT_EQ(in.QueryInterface(notThere), E_NOINTERFACE);
    EXPECT_EQ(notThere, nullptr);
    // Drops one reference only. The one taken by QueryInterface keeps the object alive until sizer
    // leaves the scope.
    in.Release();
    EXPECT_EQ(destroyed, 0) << "still held through the other face";
  }
  EXPECT_EQ(destroyed, 1);
}

// Moves hand the reference over without an extra add or release; a
// moved-from pointer is empty, and assigning a pointer to itself keeps it.
TEST(RefCounting, MovesHandTheReferenceOver) {
  int destroyed = 0;
  {
    CMyComPtr<ISequentialInStream> a = new CTwoFaces(&destroyed);
    CMyComPtr<ISequentialInStream> b(std::move(a));
    EXPECT_EQ(a, nullptr);
    CMyComPtr<ISequentialInStream> c;
    c = std::move(b);
    EXPECT_EQ(b, nullptr);
    // Through the alias, source and target of the next move are the same pointer. Clearing the
    // source after taking from it would lose the object.
    CMyComPtr<ISequentialInStream> &alias = c;
    c = std::move(alias);
    ASSERT_NE(c, nullptr);
    c = c;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(destroyed, 0);
    CMyComPtr<ISequentialInStream> other = new CTwoFaces(&destroyed);
    c = std::move(other);  // the first object loses its last reference
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(AllocString, StoresByteLengthBeforeCharacters) {
  BSTR s = AllocString(UString(L"pass"));
  ASSERT_NE(s, nullptr);
  // The length is in bytes: four characters of four bytes each, as wchar_t is on Linux, without
  // the terminator.
  EXPECT_EQ(AllocStringByteLen(s), 16u);
  EXPECT_EQ(AllocStringLen(s), 4u);
  EXPECT_EQ(UString(s), L"pass");
  EXPECT_EQ(s[4], 0);
  FreeAllocString(s);
  BSTR empty = AllocString(UString());
  // An empty string is still an allocation with a length and a terminator, not a null pointer, and
  // has to be freed too.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(AllocStringByteLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  FreeAllocString(empty);
}

TEST(PropVariant, TypedAssignmentAndClear) {
  CPropVariant v;
  EXPECT_EQ(v.vt, VT_EMPTY);
  v = static_cast<uint32_t>(7);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, 7u);
  v = L"name";
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(UString(v.bstrVal), L"name");
  CPropVariant copy(v);
  ASSERT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, v.bstrVal) << "copy owns its own string";
  v = true;
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_NE(v.boolVal, 0);
  PROPVARIANT out;
  // Detach hands the string to out and leaves copy empty, so copy's destructor no longer frees it
  // and out must be cleared by hand.
  copy.Detach(&out);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(UString(out.bstrVal), L"name");
  PropVariant_Clear(&out);
  EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST(ResultCodeText, NamesKnownCodesAndSystemErrors) {
  // A system error gets its system text both as a plain number (2) and wrapped by HresultFromErrno
  // (13). A code with no known name falls back to its eight hex digits.
  struct Case {
    HRESULT code;
    const char *text;
  } cases[] = {
      {static_cast<HRESULT>(0x80030001u), "STG_E_INVALIDFUNCTION"},
      {E_ABORT, "E_ABORT"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_FAIL, "E_FAIL"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {267, "Error Directory"},
      {0x100018, "No more files"},
      {2, "No such file or directory"},
      {HresultFromErrno(13), "Permission denied"},
      {static_cast<HRESULT>(0x80041234u), "error #80041234"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ResultCodeTextNarrow(c.code), c.text) << std::hex << c.code;
}

}  // namespace
