// Archives encrypted by py7zr, opened and extracted through the 7z
// handler: right, wrong, empty and refused passwords, with and without
// encrypted headers, LZMA2 and Copy under the encryption.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/crypto/key_derivation.h"
#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace {

using sevenztest::COpenCallback;
using sevenztest::CRecordingCallback;
using sevenztest::PasswordMode;

const std::u16string kNonAscii = u"p\u00E4ssw\u00F6rd";
// Four UTF-16 units for three characters, since the middle one lies above U+FFFF. The archive is
// written from the UTF-8 form and opened with the UTF-16 form, so both must lead to the same key.
const std::u16string kNonBmp = u"\u9375\U0001F511x";  // CJK and a surrogate pair

// The input tree: two files in one solid folder and one in a subdirectory.
std::map<std::string, std::string> MakeInput(const std::string &dir) {
  // The sizes add up to 205778 bytes, 2 more than a multiple of 16, so under Copy the last AES
  // block is partly padding that must not reach a file. The returned map is what extracted data is
  // compared with.
  std::map<std::string, std::string> files = {
      {"a.bin", sfxtest::RandomBytes(200001, 11)},
      {"b.txt", sfxtest::TextBytes(5000, 12)},
      {"sub/c.txt", sfxtest::TextBytes(777, 13)},
  };
  sfxtest::MakeDirs(dir + "/sub");
  for (const auto &f : files)
    sfxtest::WriteFile(dir + "/" + f.first, f.second);
  return files;
}

// Packs dir / "in", so MakeInput() has to fill that directory first. The archive is returned as
// bytes, ready for Open().
std::string MakeArchive(const sfxtest::ScratchDir &dir, const std::string &filters,
                        const std::u16string &password, bool encryptHeaders) {
  const std::string archive = dir / "a.7z";
  sfxtest::MakeArchivePy7zr(archive, dir / "in", filters, sevenztest::Utf16ToUtf8(password), encryptHeaders);
  return sfxtest::ReadFile(archive);
}

struct Opened {
  // Starts as a failure, so an Opened that was never filled cannot pass for a successful open.
  HRESULT openResult = E_FAIL;
  CMyComPtr<IInArchive> handler;
  int openRequests = 0;
};

// Collects the outcome without checking it, since some tests expect the open to fail. The handler
// is returned in that case too, because its error flags and item count are examined afterwards.
Opened Open(const std::string &bytes, PasswordMode mode, const std::u16string &password) {
  Opened o;
  CMyComPtr<COpenCallback> cb(new COpenCallback(mode, password));
  o.openResult = sevenztest::OpenBytes(o.handler, bytes, nullptr, cb);
  o.openRequests = cb->requests;
  return o;
}

// Path -> item index of every file item.
std::map<std::string, uint32_t> FileItems(IInArchive *handler) {
  std::map<std::string, uint32_t> items;
  for (uint32_t i = 0; i < sevenztest::ItemCount(handler); i++)
    if (!sevenztest::ItemBool(handler, i, kpidIsDir))
      items[sevenztest::Utf16ToUtf8(sevenztest::ItemPath(handler, i))] = i;
  return items;
}

struct RightCase {
  std::string name;
  std::string filters;
  std::u16string password;
  bool encryptHeaders;
};

class AesArchiveRightPassword : public ::testing::TestWithParam<RightCase> {};

TEST_P(AesArchiveRightPassword, ExtractsEveryFile) {
  const RightCase &c = GetParam();
  sfxtest::ScratchDir dir;
  const auto files = MakeInput(dir / "in");
  const std::string bytes = MakeArchive(dir, c.filters, c.password, c.encryptHeaders);

  Opened o = Open(bytes, PasswordMode::Give, c.password);
  ASSERT_EQ(o.openResult, S_OK);
  // Opening needs the password only if the headers are encrypted. The extraction has its own
  // callback and asks once more, but a single time for all three files.
  EXPECT_EQ(o.openRequests, c.encryptHeaders ? 1 : 0);
  const auto items = FileItems(o.handler);
  ASSERT_EQ(items.size(), files.size());

  CRecordingCallback cb;
  cb.passwordMode = PasswordMode::Give;
  cb.password = c.password;
  ASSERT_EQ(sevenztest::ExtractAll(o.handler, cb), S_OK);
  EXPECT_EQ(cb.errors, "");
  EXPECT_EQ(cb.passwordRequests, 1);
  for (const auto &f : files) {
    SCOPED_TRACE(f.first);
    ASSERT_EQ(items.count(f.first), 1u);
    const uint32_t index = items.at(f.first);
    EXPECT_TRUE(sevenztest::ItemBool(o.handler, index, kpidEncrypted));
    EXPECT_EQ(cb.items[index].result, NOperationResult::kOK);
    EXPECT_EQ(cb.items[index].data, f.second);
  }
}

// The empty password is a real password here: the headers are encrypted with it, and it must be
// asked for and given like any other.
INSTANTIATE_TEST_SUITE_P(
    Archives, AesArchiveRightPassword,
    ::testing::Values(RightCase{"Lzma2Ascii", "lzma2", u"secret", false},
                      RightCase{"CopyAscii", "copy", u"secret", false},
                      RightCase{"Lzma2NonAsciiHeaders", "lzma2", kNonAscii, true},
                      RightCase{"CopyNonBmpHeaders", "copy", kNonBmp, true},
                      RightCase{"Lzma2NonBmp", "lzma2", kNonBmp, false},
                      RightCase{"EmptyPasswordHeaders", "lzma2", u"", true}),
    [](const auto &info) { return info.param.name; });

struct WrongCase {
  std::string name;
  std::string filters;
  std::u16string archivePassword;
  std::u16string givenPassword;
};

class AesArchiveWrongPassword : public ::testing::TestWithParam<WrongCase> {};

// Content-only encryption: the items fail with data or CRC errors.
TEST_P(AesArchiveWrongPassword, ItemsFailWithDataOrCrcErrors) {
  const WrongCase &c = GetParam();
  sfxtest::ScratchDir dir;
  const auto files = MakeInput(dir / "in");
  const std::string bytes = MakeArchive(dir, c.filters, c.archivePassword, false);

  Opened o = Open(bytes, PasswordMode::Give, c.givenPassword);
  ASSERT_EQ(o.openResult, S_OK);
  CRecordingCallback cb;
  cb.passwordMode = PasswordMode::Give;
  cb.password = c.givenPassword;
  ASSERT_EQ(sevenztest::ExtractAll(o.handler, cb), S_OK);
  EXPECT_EQ(cb.errors, "");
  EXPECT_EQ(cb.passwordRequests, 1);
  for (const auto &item : FileItems(o.handler)) {
    SCOPED_TRACE(item.first);
    const int32_t res = cb.items[item.second].result;
    EXPECT_TRUE(res == NOperationResult::kDataError || res == NOperationResult::kCRCError) << res;
  }
}

// Passwords that differ in the case of one letter must fail, and so must an empty password given
// for a real one and the reverse.
INSTANTIATE_TEST_SUITE_P(
    Passwords, AesArchiveWrongPassword,
    ::testing::Values(WrongCase{"Lzma2Wrong", "lzma2", u"secret", u"Secret"},
                      WrongCase{"CopyWrong", "copy", u"secret", u"secreT"},
                      WrongCase{"Lzma2Empty", "lzma2", kNonAscii, u""},
                      WrongCase{"CopyEmpty", "copy", u"secret", u""},
                      WrongCase{"GivenForEmpty", "lzma2", u"", u"x"}),
    [](const auto &info) { return info.param.name; });

// A way of answering the password request and the result of the open that must follow; the archive
// is the same in each case.
struct HeaderCase {
  std::string name;
  PasswordMode mode;
  std::u16string given;
  HRESULT openResult;
};

class AesEncryptedHeaders : public ::testing::TestWithParam<HeaderCase> {};

// Wrong or empty passwords show as header errors with the encrypted bit;
// a refused request ends the open with E_ABORT.
TEST_P(AesEncryptedHeaders, FailToOpenWithoutTheRightPassword) {
  const HeaderCase &c = GetParam();
  sfxtest::ScratchDir dir;
  MakeInput(dir / "in");
  const std::string bytes = MakeArchive(dir, "lzma2", u"secret", true);

  Opened o = Open(bytes, c.mode, c.given);
  EXPECT_EQ(o.openResult, c.openResult);
  // Holds for a refused request too: no item may be visible after a failed open.
  EXPECT_EQ(sevenztest::ItemCount(o.handler), 0u);
  // The error flags are examined for S_FALSE alone, as E_ABORT reports a decision of the caller
  // and not a finding about the archive.
  if (c.openResult == S_FALSE) {
    const uint32_t flags = sevenztest::ErrorFlags(o.handler);
    EXPECT_TRUE(flags & NArcErrorFlags::kHeadersError) << flags;
    EXPECT_TRUE(flags & NArcErrorFlags::kEncryptedHeadersError) << flags;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, AesEncryptedHeaders,
    ::testing::Values(HeaderCase{"Wrong", PasswordMode::Give, u"secreT", S_FALSE},
                      HeaderCase{"Empty", PasswordMode::Give, u"", S_FALSE},
                      HeaderCase{"NoPasswordInterface", PasswordMode::NoInterface, u"", S_FALSE},
                      HeaderCase{"Refused", PasswordMode::Refuse, u"", E_ABORT}),
    [](const auto &info) { return info.param.name; });

// A content-encrypted archive, opened without being asked a password.
class AesContentOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeInput(dir_ / "in");
    opened_ = Open(MakeArchive(dir_, "lzma2", u"secret", false), PasswordMode::NoInterface, u"");
    // A fatal failure in SetUp() keeps the test body from running, so the tests can use the
    // handler without checking the open again.
    ASSERT_EQ(opened_.openResult, S_OK);
  }
  sfxtest::ScratchDir dir_;
  Opened opened_;
};

// Refusing stops the whole extraction with E_ABORT, in contrast to a missing password interface,
// where the run goes on to S_OK and the items carry the failure.
TEST_F(AesContentOnly, RefusedPasswordEndsTheExtraction) {
  CRecordingCallback cb;
  cb.passwordMode = PasswordMode::Refuse;
  EXPECT_EQ(sevenztest::ExtractAll(opened_.handler, cb), E_ABORT);
}

// An extraction callback that cannot give passwords is never asked; the
// encrypted items are reported as unsupported, not as damaged.
TEST_F(AesContentOnly, ItemsAreUnsupportedWithoutAPasswordInterface) {
  CRecordingCallback cb;
  cb.passwordMode = PasswordMode::NoInterface;
  ASSERT_EQ(sevenztest::ExtractAll(opened_.handler, cb), S_OK);
  EXPECT_EQ(cb.passwordRequests, 0);
  const auto items = FileItems(opened_.handler);
  ASSERT_EQ(items.size(), 3u);
  for (const auto &item : items) {
    SCOPED_TRACE(item.first);
    EXPECT_EQ(cb.items[item.second].result, NOperationResult::kUnsupportedMethod);
    EXPECT_EQ(cb.items[item.second].data, "");
  }
}

// The header and the folder share password, salt and round count: one
// open and extraction derives the key once, and a second run of the same
// archive finds it in the process cache.
TEST(AesArchive, HeaderAndFolderShareOneDerivation) {
  sfxtest::ScratchDir dir;
  MakeInput(dir / "in");
  // A password used by no other test here, so the key cannot already be in the cache when the
  // first round expects a derivation.
  const std::u16string password = u"only-here-" + std::u16string(1, u'\u00DF');
  const std::string bytes = MakeArchive(dir, "lzma2", password, true);
  // Two rounds over the same bytes. The first must derive once; 2 would mean that header and
  // folder did not share the key. The second must add nothing. The counter covers the whole
  // process, so the difference is compared and not its value.
  for (uint64_t expected : {1u, 0u}) {
    const uint64_t before = NEngine::NCrypto::KeyDerivationCount();
    Opened o = Open(bytes, PasswordMode::Give, password);
    ASSERT_EQ(o.openResult, S_OK);
    CRecordingCallback cb;
    cb.passwordMode = PasswordMode::Give;
    cb.password = password;
    ASSERT_EQ(sevenztest::ExtractAll(o.handler, cb), S_OK);
    EXPECT_EQ(NEngine::NCrypto::KeyDerivationCount() - before, expected);
  }
}

}  // namespace
