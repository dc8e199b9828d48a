// 7z archives with PPMd written by py7zr (several orders and memory sizes)
// and by bsdtar, opened and extracted by our engine and compared with the
// files they were made from; a damaged PPMd folder fails its items.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/engine/ppmd_test_util.h"
#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace {

using sevenztest::CRecordingCallback;
using sfxtest::ScratchDir;

// Text of several kinds, binary, and an empty file: in one solid folder
// the decoder carries on from item to item.
void MakeInput(const std::string &root) {
  sfxtest::MakeDirs(root + "/docs");
  sfxtest::WriteFile(root + "/docs/headers.txt", ppmdtest::SystemHeaders(1200 * 1024));
  sfxtest::WriteFile(root + "/docs/words.txt", sfxtest::TextBytes(300 * 1024, 21));
  sfxtest::WriteFile(root + "/noise.bin", sfxtest::RandomBytes(80 * 1024, 22));
  sfxtest::WriteFile(root + "/empty", "");
  sfxtest::WriteFile(root + "/tiny.txt", "x");
}

struct ArchiveCase {
  const char *name;
  bool py7zr;
  const char *option;  // py7zr filters or bsdtar options
};

class PpmdArchive : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(PpmdArchive, ExtractsByteForByte) {
  const ArchiveCase &c = GetParam();
  ScratchDir dir;
  const std::string src = dir / "src";
  MakeInput(src);
  const std::string archive = dir / "a.7z";
  sevenztest::MakeToolArchive(archive, src, c.py7zr, c.option);
  const std::map<std::string, std::string> tree = sevenztest::ReadTree(src);

  CMyComPtr<IInArchive> h;
  ASSERT_EQ(sevenztest::OpenBytes(h, sfxtest::ReadFile(archive)), S_OK);
  const uint32_t n = sevenztest::ItemCount(h);
  ASSERT_EQ(n, tree.size());
  CRecordingCallback cb;
  ASSERT_EQ(sevenztest::ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.errors, "");

  bool sawPpmd = false;
  for (uint32_t i = 0; i < n; i++) {
    const std::string path = sevenztest::Utf16ToUtf8(sevenztest::ItemPath(h, i));
    SCOPED_TRACE(path);
    ASSERT_TRUE(tree.count(path));
    if (tree.at(path) == "<dir>")
      continue;
    const std::string method = sevenztest::ItemMethod(h, i);
    sawPpmd = sawPpmd || method.find("PPMD") != std::string::npos;
    EXPECT_EQ(cb.items[i].result, NOperationResult::kOK) << method;
    EXPECT_TRUE(cb.items[i].data == tree.at(path)) << method << ": " << cb.items[i].data.size() << " bytes";
  }
  EXPECT_TRUE(sawPpmd) << "the tool did not use PPMd";
}

INSTANTIATE_TEST_SUITE_P(
    Tools, PpmdArchive,
    ::testing::Values(ArchiveCase{"py7zr_o6_16m", true, "ppmd:6:16"}, ArchiveCase{"py7zr_o2_1m", true, "ppmd:2:1"},
                      ArchiveCase{"py7zr_o16_4m", true, "ppmd:16:4"}, ArchiveCase{"py7zr_o32_64m", true, "ppmd:32:64"},
                      ArchiveCase{"py7zr_o64_1m", true, "ppmd:64:1"},
                      // bsdtar always writes order 6 with 16 MiB, whatever the level.
                      ArchiveCase{"bsdtar", false, "7zip:compression=ppmd"}),
    [](const ::testing::TestParamInfo<ArchiveCase> &info) { return std::string(info.param.name); });

// A byte flipped inside the packed PPMd data: the items of the folder fail
// with a data or CRC error, the archive itself still opens.
TEST(PpmdArchiveDamage, DamagedFolderFailsItsItems) {
  ScratchDir dir;
  sfxtest::MakeDirs(dir / "src");
  const std::string text = ppmdtest::SystemHeaders(400 * 1024);
  sfxtest::WriteFile(dir / "src/a.txt", text);
  sfxtest::MakeArchiveBsdtar(dir / "a.7z", dir / "src", "7zip:compression=ppmd");
  const std::string good = sfxtest::ReadFile(dir / "a.7z");
  // Packed streams start right after the 32-byte start header.
  for (const size_t at : {size_t(32 + 40), size_t(32 + 5000), size_t(32 + 20000)}) {
    std::string bad = good;
    ASSERT_LT(at, bad.size() - 200);
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    CMyComPtr<IInArchive> h;
    ASSERT_EQ(sevenztest::OpenBytes(h, bad), S_OK);
    CRecordingCallback cb;
    sevenztest::ExtractAll(h, cb);
    ASSERT_EQ(cb.items.count(0), 1u) << "flip at " << at;
    const int32_t result = cb.items[0].result;
    EXPECT_TRUE(result == NOperationResult::kDataError || result == NOperationResult::kCRCError ||
                result == NOperationResult::kUnexpectedEnd)
        << "flip at " << at << " gave " << result;
  }
}

}  // namespace
