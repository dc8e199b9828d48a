// Encrypted archives (made by py7zr): the password is asked once through
// the extract or open callback and reaches the 7zAES coder as UTF-16LE.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/alloc_string.h"
#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

// Answers the password request during an open. Both progress calls are accepted and ignored.
class COpenCallback : public IArchiveOpenCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  // Balanced AddRef and Release calls leave this first reference standing, which matters because
  // the tests place the object on the stack.
  COpenCallback() { RefCount_ = 1; }  // owned by the test
  Z7_COM_UNKNOWN_IMP_2(IArchiveOpenCallback, ICryptoGetTextPassword)
  HRESULT SetOpenTotal(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT SetOpenCompleted(const uint64_t *, const uint64_t *) override { return S_OK; }
  // A refused request is counted too. The E_ABORT given here is what the open is expected to
  // return.
  HRESULT GetTextPassword(BSTR *out) override {
    requests++;
    if (refuse)
      return E_ABORT;
    // Each UTF-16 unit becomes one wchar_t.
    return StringToAlloc(UString(password.begin(), password.end()), out);
  }
  std::u16string password;
  bool refuse = false;
  int requests = 0;
};

// Two files, non-ASCII password (one unit outside Latin-1).
class PasswordTest : public ::testing::Test {
 protected:
  // Packs two files with known content. The tests build the expected data again from the same size
  // and seed, so the numbers here and there must agree.
  void Make(bool encryptHeaders) {
    sfxtest::MakeDirs(dir_ / "src");
    sfxtest::WriteFile(dir_ / "src/a.txt", sfxtest::TextBytes(40000, 21));
    sfxtest::WriteFile(dir_ / "src/b.bin", sfxtest::RandomBytes(3000, 22));
    // The password is spelled in UTF-8 here: C3 A4 is U+00E4 and E2 82 AC is U+20AC, the same text
    // as kPassword.
    sfxtest::MakeArchivePy7zr(dir_ / "e.7z", dir_ / "src", "lzma2", "p\xC3\xA4ss\xE2\x82\xACw", encryptHeaders);
    bytes_ = sfxtest::ReadFile(dir_ / "e.7z");
  }
  const std::u16string kPassword = u"p\u00e4ss\u20acw";
  sfxtest::ScratchDir dir_;
  std::string bytes_;
};

// One way of answering the password request and its outcome. The list of allowed results stays
// empty where the extraction itself fails, since the items are not looked at then.
struct ExtractPasswordCase {
  const char *name;
  PasswordMode mode;
  bool right;
  HRESULT extractResult;
  std::vector<int32_t> allowed;  // item results
};

void PrintTo(const ExtractPasswordCase &c, std::ostream *os) { *os << c.name; }

class ExtractPasswordTest : public PasswordTest, public ::testing::WithParamInterface<ExtractPasswordCase> {};

// The headers are plain here, so the open needs no password and lists both items; only the
// extraction asks for one.
TEST_P(ExtractPasswordTest, ItemResultsFollowThePassword) {
  const ExtractPasswordCase &c = GetParam();
  Make(false);
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, bytes_), S_OK);
  ASSERT_EQ(ItemCount(h), 2u);
  EXPECT_TRUE(ItemBool(h, 0, kpidEncrypted));
  CMyComPtr<CRecordingCallback> cbRef(new CRecordingCallback);
  CRecordingCallback &cb = *cbRef;
  cb.passwordMode = c.mode;
  cb.password = c.right ? kPassword : u"wrong";
  EXPECT_EQ(ExtractAll(h, cb), c.extractResult);
  // One request serves both items. Without the interface there is nobody to ask, so the count
  // stays 0.
  EXPECT_EQ(cb.passwordRequests, c.mode == PasswordMode::NoInterface ? 0 : 1);
  if (c.extractResult != S_OK)
    return;
  ASSERT_EQ(cb.items.size(), 2u);
  // A wrong password turns the packed data into noise, which may break the decoder or decode to
  // bytes with a wrong CRC, so either result passes.
  for (const auto &kv : cb.items)
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), kv.second.result), c.allowed.end())
        << kv.first << ": " << kv.second.result;
  if (c.mode == PasswordMode::Give && c.right) {
    EXPECT_TRUE(cb.items[0].data == sfxtest::TextBytes(40000, 21));
    EXPECT_TRUE(cb.items[1].data == sfxtest::RandomBytes(3000, 22));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExtractPasswordTest,
    ::testing::Values(
        ExtractPasswordCase{"Right", PasswordMode::Give, true, S_OK, {NOperationResult::kOK}},
        ExtractPasswordCase{"Wrong", PasswordMode::Give, false, S_OK,
                            {NOperationResult::kDataError, NOperationResult::kCRCError}},
        ExtractPasswordCase{"NoInterface", PasswordMode::NoInterface, true, S_OK,
                            {NOperationResult::kUnsupportedMethod}},
        ExtractPasswordCase{"Refused", PasswordMode::Refuse, true, E_ABORT, {}}),
    [](const ::testing::TestParamInfo<ExtractPasswordCase> &info) { return info.param.name; });

// With encrypted headers even the names need the password, so the open callback is asked before
// any item can be listed.
TEST_F(PasswordTest, EncryptedHeaderOpensWithTheRightPassword) {
  Make(true);
  COpenCallback open;
  open.password = kPassword;
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, bytes_, nullptr, &open), S_OK);
  EXPECT_EQ(open.requests, 1);
  ASSERT_EQ(ItemCount(h), 2u);
  EXPECT_EQ(ItemPath(h, 0), u"a.txt");
  CMyComPtr<CRecordingCallback> cbRef(new CRecordingCallback);
  CRecordingCallback &cb = *cbRef;
  cb.passwordMode = PasswordMode::Give;
  cb.password = kPassword;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_TRUE(cb.items[1].data == sfxtest::RandomBytes(3000, 22));
}

// A wrong password and a missing callback both end in S_FALSE with the encrypted flag set, while a
// refusal comes back as E_ABORT.
TEST_F(PasswordTest, EncryptedHeaderFailuresCarryTheEncryptedFlag) {
  Make(true);
  {
    COpenCallback open;
    open.password = u"wrong";
    CMyComPtr<IInArchive> h;
    EXPECT_EQ(OpenBytes(h, bytes_, nullptr, &open), S_FALSE);
    EXPECT_NE(ErrorFlags(h) & NArcErrorFlags::kEncryptedHeadersError, 0u);
    EXPECT_EQ(ErrorFlags(h) & NArcErrorFlags::kIsNotArc, 0u);  // an archive, just unreadable
    EXPECT_EQ(ItemCount(h), 0u);
  }
  {
    CMyComPtr<IInArchive> h;  // nobody to ask
    EXPECT_EQ(OpenBytes(h, bytes_), S_FALSE);
    EXPECT_NE(ErrorFlags(h) & NArcErrorFlags::kEncryptedHeadersError, 0u);
  }
  {
    COpenCallback open;
    open.refuse = true;
    CMyComPtr<IInArchive> h;
    EXPECT_EQ(OpenBytes(h, bytes_, nullptr, &open), E_ABORT);
  }
}

}  // namespace
}  // namespace sevenztest
