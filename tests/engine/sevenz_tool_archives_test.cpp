// Archives written by independent tools (py7zr, bsdtar) from a real
// directory tree: every item must list and extract exactly as the tree is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

using sfxtest::ScratchDir;

// 11644473600 seconds from 1601 to 1970, in units of 100 nanoseconds.
constexpr uint64_t kUnixEpochInFiletime = 116444736000000000ull;

// A tree with the shapes that matter: nested folders, an empty folder, an
// empty file, an executable, a symbolic link, names beyond ASCII (one
// outside the Basic Multilingual Plane) and data of several kinds.
void MakeTree(const std::string &root) {
  sfxtest::MakeDirs(root + "/dir/sub");
  sfxtest::MakeDirs(root + "/empty_dir");
  sfxtest::WriteFile(root + "/text.txt", sfxtest::TextBytes(200000, 1));
  sfxtest::WriteFile(root + "/random.bin", sfxtest::RandomBytes(70000, 2));
  sfxtest::WriteFile(root + "/empty", "");
  sfxtest::WriteFile(root + "/run.sh", "#!/bin/sh\necho hi\n", 0755);
  sfxtest::WriteFile(root + "/dir/sub/deep.txt", sfxtest::TextBytes(5000, 3));
  sfxtest::WriteFile(root + "/dir/caf\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC.txt", "unicode name");
  sfxtest::WriteFile(root + "/dir/smile_\xF0\x9F\x98\x80.txt", "outside the BMP");
  // The target is stored as text relative to the link's own folder, so it has no scratch path in
  // it.
  ASSERT_EQ(symlink("dir/sub/deep.txt", (root + "/link").c_str()), 0);
}

struct ToolCase {
  const char *name;
  bool py7zr;
  const char *option;  // py7zr filters or bsdtar options
};

// googletest finds this by argument type; without it a failing case would print as raw bytes,
// pointers included.
void PrintTo(const ToolCase &tc, std::ostream *os) { *os << tc.name; }

// The tree under src/ and the archive the case's tool made of it.
class ToolArchiveTest : public ::testing::TestWithParam<ToolCase> {
 protected:
  // Runs before each test of each case, so every test gets a fresh tree and archive.
  void SetUp() override {
    MakeTree(src_);
    MakeToolArchive(archive_, src_, GetParam().py7zr, GetParam().option);
  }
  // Has to be declared before the two paths, which are built from it.
  ScratchDir dir_;
  const std::string src_ = dir_ / "src";
  const std::string archive_ = dir_ / "a.7z";
};

TEST_P(ToolArchiveTest, ExtractsEveryItemAsTheTreeHasIt) {
  const std::map<std::string, std::string> tree = ReadTree(src_);

  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, sfxtest::ReadFile(archive_)), S_OK);
  EXPECT_EQ(ErrorFlags(h), 0u);
  const uint32_t n = ItemCount(h);
  // Also catches tree entries that the archive lacks, which a loop over the archive's items cannot
  // see.
  ASSERT_EQ(n, tree.size());

  CRecordingCallback cb;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.errors, "");
  EXPECT_EQ(cb.setTotalCalls, 1);
  EXPECT_FALSE(cb.completedDecreased);
  // The callback starts with total at UINT64_MAX and lastCompleted at 0, so this fails if neither
  // was ever reported.
  EXPECT_EQ(cb.lastCompleted, cb.total);

  uint64_t sizes = 0;    // of the regular files
  uint64_t written = 0;  // every item's data, link targets included
  for (uint32_t i = 0; i < n; i++) {
    const std::string path = Utf16ToUtf8(ItemPath(h, i));
    SCOPED_TRACE(path);
    ASSERT_TRUE(tree.count(path));
    const std::string &want = tree.at(path);
    // An index that was never reported gets a default record here, whose gotResult of false and
    // result of -1 fail the checks below.
    const CItemRecord &rec = cb.items[i];
    written += rec.data.size();
    EXPECT_TRUE(rec.gotResult);
    EXPECT_EQ(rec.result, NOperationResult::kOK);
    EXPECT_EQ(rec.askMode, NAskMode::kExtract);
    struct stat st;
    // lstat describes the link itself; stat would follow it and report a regular file.
    ASSERT_EQ(lstat((src_ + "/" + path).c_str(), &st), 0);
    EXPECT_EQ(ItemBool(h, i, kpidIsDir), S_ISDIR(st.st_mode));
    if (S_ISLNK(st.st_mode)) {
      EXPECT_EQ("->" + rec.data, want);  // a link is stored as its target
    } else if (!S_ISDIR(st.st_mode)) {
      EXPECT_EQ(rec.data, want);
      EXPECT_EQ(ItemNumber(h, i, kpidSize), want.size());
      sizes += want.size();
      // An empty file has no stream, so no CRC is asked of it.
      if (!want.empty()) {
        bool hasCrc = false;
        ItemNumber(h, i, kpidCRC, &hasCrc);
        EXPECT_TRUE(hasCrc);
      }
    }
    bool hasAttrib = false;
    const uint64_t attrib = ItemNumber(h, i, kpidAttrib, &hasAttrib);
    ASSERT_TRUE(hasAttrib);
    ASSERT_TRUE(attrib & 0x8000) << "both tools store the Unix mode";
    // The mode is in the upper 16 bits: an executable with 0755 has 0x81ED there, and masking with
    // 0777 gives 0755 back.
    const uint32_t mode = static_cast<uint32_t>(attrib >> 16);
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(mode & 0777, st.st_mode & 0777);
    }
    if (S_ISLNK(st.st_mode)) {
      EXPECT_TRUE(S_ISLNK(mode));
    }
    bool hasMTime = false;
    const uint64_t mtime = ItemNumber(h, i, kpidMTime, &hasMTime);
    // Times of links are not compared, and need not be present.
    if (!S_ISLNK(st.st_mode)) {
      ASSERT_TRUE(hasMTime);
      // Division drops the fraction, since st_mtime counts whole seconds: 15000000 units after the
      // epoch give 1.
      EXPECT_EQ((mtime - kUnixEpochInFiletime) / 10000000, static_cast<uint64_t>(st.st_mtime));
    }
  }
  EXPECT_GE(written, sizes);
  // The announced total has to count link targets as well; the one link here adds the 16 bytes of
  // "dir/sub/deep.txt".
  EXPECT_EQ(cb.total, written);
}

TEST_P(ToolArchiveTest, TestModeChecksWithoutStreams) {
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, sfxtest::ReadFile(archive_)), S_OK);
  // The callback gives a null stream outside extract mode, so the results must come from the
  // handler's own decoding and checks.
  CRecordingCallback cb;
  ASSERT_EQ(ExtractAll(h, cb, true), S_OK);
  EXPECT_EQ(cb.errors, "");
  // The loop sees only recorded items, so the count is checked first, or a skipped item would go
  // unnoticed.
  ASSERT_EQ(cb.items.size(), ItemCount(h));
  for (const auto &kv : cb.items) {
    EXPECT_EQ(kv.second.askMode, NAskMode::kTest);
    EXPECT_EQ(kv.second.result, NOperationResult::kOK);
  }
}

// Both tests run for each of the six cases. The case name becomes part of the test name, so it
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tools, ToolArchiveTest,
                         ::testing::Values(ToolCase{"py7zr_lzma2", true, "lzma2"},
                                           ToolCase{"py7zr_lzma", true, "lzma"},
                                           ToolCase{"py7zr_copy", true, "copy"},
                                           ToolCase{"bsdtar_lzma2", false, "7zip:compression=lzma2"},
                                           ToolCase{"bsdtar_lzma1", false, "7zip:compression=lzma1"},
                                           ToolCase{"bsdtar_store", false, "7zip:compression=store"}),
                         [](const ::testing::TestParamInfo<ToolCase> &info) { return info.param.name; });

}  // namespace
}  // namespace sevenztest
