// The filters and BCJ2 inside real 7z archives, through the engine's
// handler: archives written by py7zr with each filter chained with a
// compressor (or alone, as py7zr writes it), and BCJ2 archives of our test
// writer already checked by bsdtar. Damaged archives fail their items.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tests/engine/coders_bcj2_archive.h"
#include "tests/engine/coders_test_util.h"
#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace coderstest {
namespace {

using sevenztest::CRecordingCallback;
using sfxtest::ScratchDir;

// 16-bit stereo samples of two tones: the data Delta:4 is meant for.
std::string AudioLike(size_t frames) {
  std::string s;
  for (size_t i = 0; i < frames; i++) {
    const int left = static_cast<int>(9000 * std::sin(i * 0.01) + 3000 * std::sin(i * 0.37));
    const int right = static_cast<int>(7000 * std::sin(i * 0.013));
    for (int v : {left, right}) {
      s.push_back(static_cast<char>(v & 0xFF));
      s.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
  }
  return s;
}

struct CFilterArchiveCase {
  const char *name;
  const char *filters;     // make7z.py syntax
  const char *methodName;  // must show in the item's method
  std::string (*payload)();
};

const CFilterArchiveCase kFilterArchives[] = {
    {"BcjLzma2", "bcj+lzma2", "BCJ", [] { return RealX86Code(3 << 20); }},
    {"BcjCopy", "bcj+copy", "BCJ", [] { return RealX86Code(1 << 20); }},
    {"BcjAlone", "bcj", "BCJ", [] { return RealX86Code(1 << 20); }},
    {"PpcLzma2", "ppc+lzma2", "PPC", [] { return InstructionLike(EArch::kPpc, 700000, 31); }},
    {"Ia64Lzma2", "ia64+lzma2", "IA64", [] { return InstructionLike(EArch::kIa64, 700000, 32); }},
    {"ArmLzma2", "arm+lzma2", "ARM", [] { return InstructionLike(EArch::kArm, 700000, 33); }},
    {"ArmLzma", "arm+lzma", "ARM", [] { return InstructionLike(EArch::kArm, 300000, 34); }},
    {"ArmtLzma2", "armt+lzma2", "ARMT", [] { return InstructionLike(EArch::kArmt, 700000, 35); }},
    {"SparcLzma2", "sparc+lzma2", "SPARC", [] { return InstructionLike(EArch::kSparc, 700000, 36); }},
    // Two filters: the lower one is read past its end by the upper one.
    {"ArmBcjLzma2", "arm+bcj+lzma2", "ARM", [] { return InstructionLike(EArch::kArm, (1 << 20) + 100, 39); }},
    {"Delta1Lzma2", "delta:1+lzma2", "Delta:1", [] { return sfxtest::TextBytes(400000, 37); }},
    {"Delta4Lzma2", "delta:4+lzma2", "Delta:4", [] { return AudioLike(200000); }},
    {"Delta7Lzma2", "delta:7+lzma2", "Delta:7", [] { return AudioLike(100000); }},
    {"Delta200Lzma2", "delta:200+lzma2", "Delta:200", [] { return sfxtest::TextBytes(300000, 38); }},
};

void PrintTo(const CFilterArchiveCase &c, std::ostream *os) { *os << c.name; }

// Every file of the tree, extracted by the handler, against the tree.
void ExpectExtractsLikeTree(const std::string &archiveBytes, const std::map<std::string, std::string> &tree,
                            const std::string &methodName) {
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(sevenztest::OpenBytes(h, archiveBytes), S_OK);
  const uint32_t n = sevenztest::ItemCount(h);
  ASSERT_EQ(n, tree.size());
  CRecordingCallback cb;
  ASSERT_EQ(sevenztest::ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.errors, "");
  for (uint32_t i = 0; i < n; i++) {
    const std::string path = sevenztest::Utf16ToUtf8(sevenztest::ItemPath(h, i));
    SCOPED_TRACE(path);
    ASSERT_TRUE(tree.count(path));
    const std::string &expected = tree.at(path);
    if (!expected.empty()) {
      EXPECT_NE(sevenztest::ItemMethod(h, i).find(methodName), std::string::npos) << sevenztest::ItemMethod(h, i);
    }
    EXPECT_EQ(cb.items[i].result, NOperationResult::kOK);
    EXPECT_TRUE(cb.items[i].data == expected) << cb.items[i].data.size() << " of " << expected.size() << " bytes";
  }
}

// Flips bytes at several places of the packed streams (between the start
// header and the header at the end), one archive per place.
std::vector<std::string> DamagedCopies(const std::string &archive) {
  uint64_t headerOffset = 0;
  for (int i = 7; i >= 0; i--)
    headerOffset = (headerOffset << 8) | static_cast<uint8_t>(archive[12 + i]);
  std::vector<std::string> out;
  for (double where : {0.1, 0.5, 0.9}) {
    std::string copy = archive;
    const size_t at = 32 + static_cast<size_t>(headerOffset * where);
    for (size_t k = at; k < at + 8 && k < 32 + headerOffset; k++)
      copy[k] = static_cast<char>(copy[k] ^ 0x5A);
    out.push_back(copy);
  }
  return out;
}

// A damaged folder fails its items with a data or CRC error; nothing
// crashes or hangs, and no item with damaged data reports success.
void ExpectDamageDetected(const std::string &archive, const std::map<std::string, std::string> &tree) {
  size_t opened = 0;
  for (const std::string &damaged : DamagedCopies(archive)) {
    CMyComPtr<IInArchive> h;
    if (sevenztest::OpenBytes(h, damaged) != S_OK)
      continue;
    opened++;
    CRecordingCallback cb;
    sevenztest::ExtractAll(h, cb);
    bool anyFailed = false;
    for (uint32_t i = 0; i < sevenztest::ItemCount(h); i++) {
      const std::string path = sevenztest::Utf16ToUtf8(sevenztest::ItemPath(h, i));
      const int32_t r = cb.items[i].result;
      if (r == NOperationResult::kOK) {
        EXPECT_TRUE(cb.items[i].data == tree.at(path)) << path << " reported OK with wrong data";
      } else {
        anyFailed = true;
        EXPECT_TRUE(r == NOperationResult::kDataError || r == NOperationResult::kCRCError ||
                    r == NOperationResult::kUnexpectedEnd)
            << path << ": result " << r;
      }
    }
    EXPECT_TRUE(anyFailed);
  }
  EXPECT_GT(opened, 0u) << "every damaged copy failed to open: the data damage went untested";
}

class FilterArchive : public ::testing::TestWithParam<CFilterArchiveCase> {};

TEST_P(FilterArchive, Py7zrArchiveExtractsByteForByteAndDamageIsDetected) {
  const CFilterArchiveCase &c = GetParam();
  ScratchDir dir;
  const std::string src = dir / "src";
  sfxtest::MakeDirs(src);
  // Two payload files in one solid folder: the filter's state carries on
  // from the first file into the second. py7zr's own BCJ encoder (used
  // without LZMA below it) leaves a call in the last five bytes of a
  // stream unconverted, where liblzma converts it and our decoder expects
  // that; a tail of NOPs keeps that quirk of the tool out of these archives.
  // The tool treats the end of each file alike, so the cut between the
  // files is moved past any call or jump opcode in its last five bytes.
  const std::string payload = c.payload() + std::string(8, '\x90');
  size_t cut = payload.size() / 3 + 1;
  auto branchNearCut = [&] {
    for (size_t i = cut - 5; i < cut; i++)
      if ((static_cast<uint8_t>(payload[i]) & 0xFE) == 0xE8)
        return true;
    return false;
  };
  while (branchNearCut())
    cut++;
  sfxtest::WriteFile(src + "/first.bin", payload.substr(0, cut));
  sfxtest::WriteFile(src + "/second.bin", payload.substr(cut));
  sfxtest::WriteFile(src + "/empty", "");
  const std::string archive = dir / "a.7z";
  sfxtest::MakeArchivePy7zr(archive, src, c.filters);
  const std::map<std::string, std::string> tree = sevenztest::ReadTree(src);
  const std::string bytes = sfxtest::ReadFile(archive);
  ExpectExtractsLikeTree(bytes, tree, c.methodName);
  ExpectDamageDetected(bytes, tree);
}

INSTANTIATE_TEST_SUITE_P(Coders, FilterArchive, ::testing::ValuesIn(kFilterArchives),
                         [](const auto &info) { return std::string(info.param.name); });

// The test encoder's archives are checked against bsdtar with the BCJ2
// coder tests; here the whole archive goes through our engine.
TEST(Bcj2Archive, ExtractsTheEncodedCode) {
  for (const std::string &code : {RealX86Code(3 << 20), InstructionLike(EArch::kX86, 200000, 41), std::string()}) {
    SCOPED_TRACE(code.size());
    const std::string archive = MakeBcj2Archive(code);
    const std::map<std::string, std::string> tree = {{"code.bin", code}};
    ExpectExtractsLikeTree(archive, tree, "BCJ2");
    if (!code.empty())
      ExpectDamageDetected(archive, tree);
  }
}

}  // namespace
}  // namespace coderstest
