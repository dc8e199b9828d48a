// The reference archives of tests/fixtures (made once by py7zr, bsdtar and
// our test writer; see make_fixtures.py there): each must open, list and
// extract with the results its row gives, and every item that extracts
// must match the tree the archives were made from (tree.tsv).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

constexpr uint64_t kUnixEpochInFiletime = 116444736000000000ull;

struct TreeItem {
  std::string kind;  // dir, file, link
  uint32_t mode = 0;
  uint64_t mtime = 0;
  uint64_t size = 0;
  std::string sha256;
};

std::string FixturePath(const std::string &name) { return sfxtest::SourceDir() + "/tests/fixtures/" + name; }

std::map<std::string, TreeItem> ReadListing() {
  std::map<std::string, TreeItem> tree;
  std::ifstream in(FixturePath("tree.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TreeItem item;
    std::string mode, path;
    fields >> item.kind >> mode >> item.mtime >> item.size >> item.sha256;
    fields.ignore(1);  // the tab before the path, which may hold blanks
    std::getline(fields, path);
    item.mode = static_cast<uint32_t>(std::stoul(mode, nullptr, 8));
    tree[path] = item;
  }
  return tree;
}

std::string Sha256Hex(const std::string &data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned i = 0; i < len; i++) {
    std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

struct FixtureCase {
  const char *file;
  const char *password;  // nullptr: none at hand
  HRESULT openResult;
  uint32_t errorFlags;
  // Items whose extraction does not end in kOK (every other item must).
  std::map<std::string, int32_t> failingItems;
};

void PrintTo(const FixtureCase &c, std::ostream *os) { *os << c.file; }

class ReferenceFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ReferenceFixtureTest, OpensListsAndExtractsAsRecorded) {
  const FixtureCase &c = GetParam();
  const std::string bytes = sfxtest::ReadFile(FixturePath(c.file));
  ASSERT_FALSE(bytes.empty());
  const std::u16string password = c.password ? std::u16string(c.password, c.password + std::strlen(c.password))
                                             : std::u16string();
  const PasswordMode mode = c.password ? PasswordMode::Give : PasswordMode::NoInterface;

  CMyComPtr<COpenCallback> openCallback(new COpenCallback(mode, password));
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, bytes, nullptr, openCallback), c.openResult);
  EXPECT_EQ(ErrorFlags(h), c.errorFlags);
  if (c.openResult != S_OK) {
    EXPECT_EQ(ItemCount(h), 0u);
    return;
  }

  const std::map<std::string, TreeItem> tree = ReadListing();
  ASSERT_EQ(ItemCount(h), tree.size());
  CRecordingCallback cb;
  cb.passwordMode = mode;
  cb.password = password;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.errors, "");
  EXPECT_EQ(cb.lastCompleted, cb.total);

  for (uint32_t i = 0; i < ItemCount(h); i++) {
    const std::string path = Utf16ToUtf8(ItemPath(h, i));
    SCOPED_TRACE(path);
    ASSERT_TRUE(tree.count(path));
    const TreeItem &want = tree.at(path);
    EXPECT_EQ(ItemBool(h, i, kpidIsDir), want.kind == "dir");
    if (want.kind == "file") {
      EXPECT_EQ(ItemNumber(h, i, kpidSize), want.size);
    }

    bool hasAttrib = false;
    const uint64_t attrib = ItemNumber(h, i, kpidAttrib, &hasAttrib);
    ASSERT_TRUE(hasAttrib && (attrib & 0x8000)) << "every writer here stores the Unix mode";
    const uint32_t unixMode = static_cast<uint32_t>(attrib >> 16);
    EXPECT_EQ(unixMode & 0777, want.mode);
    EXPECT_EQ(S_ISLNK(unixMode), want.kind == "link");
    bool hasMTime = false;
    const uint64_t mtime = ItemNumber(h, i, kpidMTime, &hasMTime);
    ASSERT_TRUE(hasMTime);
    EXPECT_EQ((mtime - kUnixEpochInFiletime) / 10000000, want.mtime);

    const CItemRecord &rec = cb.items[i];
    EXPECT_TRUE(rec.gotResult);
    const auto failing = c.failingItems.find(path);
    if (failing != c.failingItems.end()) {
      EXPECT_EQ(rec.result, failing->second);
      continue;
    }
    EXPECT_EQ(rec.result, NOperationResult::kOK);
    EXPECT_EQ(rec.data.size(), want.size);
    EXPECT_EQ(Sha256Hex(rec.data), want.sha256);
  }
}

// Every item with data (files and links) fails with `result`; so do the
// empty files where the writer put them in the folder as streams of no
// bytes (py7zr does when it encrypts), since the folder fails as a whole.
std::map<std::string, int32_t> EveryItemWithData(int32_t result, bool emptyFilesInFolder) {
  std::map<std::string, int32_t> items;
  for (const auto &item : ReadListing())
    if (item.second.kind != "dir" && (item.second.size != 0 || emptyFilesInFolder))
      items[item.first] = result;
  return items;
}

const uint32_t kNoFlags = 0;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReferenceFixtureTest,
    ::testing::Values(
        // Methods and filters, as py7zr writes them (one solid folder, packed header).
        FixtureCase{"py7zr_copy.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_lzma.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_ppmd_order6_mem16.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_delta_dist4_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_bcj_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_arm_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_armt_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_ppc_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_sparc_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_ia64_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        // The same methods as bsdtar writes them.
        FixtureCase{"bsdtar_store.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"bsdtar_lzma1.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"bsdtar_lzma2.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"bsdtar_ppmd.7z", nullptr, S_OK, kNoFlags, {}},
        // Header kinds: plain (unencoded) and encrypted.
        FixtureCase{"raw7z_copy_plain_header.7z", nullptr, S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_lzma2_aes_headers.7z", "fixture", S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_lzma2_aes_headers.7z", "Fixture", S_FALSE,
                    NArcErrorFlags::kHeadersError | NArcErrorFlags::kEncryptedHeadersError, {}},
        FixtureCase{"py7zr_lzma2_aes_headers.7z", nullptr, S_FALSE,
                    NArcErrorFlags::kHeadersError | NArcErrorFlags::kEncryptedHeadersError, {}},
        // Encrypted data: the right password, a wrong one, none at hand.
        FixtureCase{"py7zr_lzma2_aes.7z", "fixture", S_OK, kNoFlags, {}},
        FixtureCase{"py7zr_lzma2_aes.7z", "fixturE", S_OK, kNoFlags,
                    EveryItemWithData(NOperationResult::kDataError, true)},
        FixtureCase{"py7zr_lzma2_aes.7z", nullptr, S_OK, kNoFlags,
                    EveryItemWithData(NOperationResult::kUnsupportedMethod, true)},
        // Methods we do not decode: listed, but their data is unsupported.
        FixtureCase{"bsdtar_bzip2.7z", nullptr, S_OK, kNoFlags,
                    EveryItemWithData(NOperationResult::kUnsupportedMethod, false)},
        FixtureCase{"bsdtar_deflate.7z", nullptr, S_OK, kNoFlags,
                    EveryItemWithData(NOperationResult::kUnsupportedMethod, false)},
        // Damage: one flipped data byte fails that item alone (Copy keeps
        // the damage local); a cut or a bad start header fails the open.
        FixtureCase{"damaged_copy_data_flip.7z", nullptr, S_OK, kNoFlags,
                    {{"docs/readme.txt", NOperationResult::kCRCError}}},
        FixtureCase{"damaged_lzma2_cut_tail.7z", nullptr, S_FALSE, NArcErrorFlags::kUnexpectedEnd, {}},
        FixtureCase{"damaged_lzma2_start_crc.7z", nullptr, S_FALSE, NArcErrorFlags::kIsNotArc, {}}),
    [](const ::testing::TestParamInfo<FixtureCase> &info) {
      // The file name without ".7z", then the password given, if any.
      std::string name = info.param.file;
      name.resize(name.size() - 3);
      if (info.param.password)
        name += std::string("_password_") + info.param.password;
      return name;
    });

}  // namespace
}  // namespace sevenztest
