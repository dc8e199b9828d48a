// Parallel extraction: folders and LZMA2 pieces decoded by several
// workers give exactly what one decoding thread gives (bytes, results,
// every callback and progress value, in order), also with damage, wrong
// or missing passwords and a cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/sevenz_test_util.h"
#include "tests/engine/sevenz_test_writer.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

// Text and random bytes mixed, so that both compressed and stored LZMA2
// chunks appear.
std::string Mixed(size_t size, uint32_t seed) {
  std::string s;
  while (s.size() < size) {
    s += sfxtest::TextBytes(96 * 1024 + seed % 4099, seed);
    s += sfxtest::RandomBytes(40 * 1024 + seed % 1021, seed + 1);
    seed = seed * 1103515245u + 12345u;
  }
  s.resize(size);
  return s;
}

// x86 machine code from the system, repeated to the size.
std::string X86Code(size_t size) {
  const std::string code = sfxtest::ReadFile("/usr/bin/bash");
  std::string s;
  while (s.size() < size)
    s += code;
  s.resize(size);
  return s;
}

CTestFolder Folder(std::vector<TestCoder> coders, std::vector<size_t> pieces = {}, std::string props = "") {
  CTestFolder f;
  f.coders = std::move(coders);
  f.pieceSizes = std::move(pieces);
  f.lastCoderProps = std::move(props);
  return f;
}

// Flips bytes at the middle of the first occurrence of `marker`.
std::string Damage(std::string archive, const std::string &marker) {
  const size_t at = archive.find(marker);
  EXPECT_NE(at, std::string::npos);
  for (size_t i = 0; i < 8 && at != std::string::npos; i++)
    archive[at + marker.size() / 2 + i] ^= 0x55;
  return archive;
}

struct CRunResult {
  HRESULT result = E_FAIL;
  std::unique_ptr<CRecordingCallback> cb;
};

// Extracts the items (every one when none are named) with the decoding
// threads forced; small pieces, so that the test archives split.
CRunResult Extract(const std::string &archive, const char *threads, PasswordMode mode,
                   const std::string &password, int abortAt = -1, const char *pieceKiB = "512",
                   const std::vector<uint32_t> &items = {}) {
  CRunResult r;
  r.cb.reset(new CRecordingCallback);
  r.cb->passwordMode = mode;
  r.cb->password = U16(password);
  r.cb->abortAtProgress = abortAt;
  CMyComPtr<IInArchive> handler;
  EXPECT_EQ(OpenBytes(handler, archive), S_OK);
  if (!handler)
    return r;
  CForcedDecode forced;
  forced.threads = static_cast<uint32_t>(std::stoul(threads));
  forced.pieceKiB = std::stoull(pieceKiB);
  ForceDecodeSettings(handler, forced);
  r.result = items.empty() ? ExtractAll(handler, *r.cb)
                           : handler->ExtractItems(items.data(), static_cast<uint32_t>(items.size()), 0,
                                                   r.cb.get());
  return r;
}

void ExpectSameRun(const CRunResult &one, const CRunResult &many) {
  EXPECT_EQ(one.result, many.result);
  EXPECT_EQ(one.cb->calls, many.cb->calls);
  EXPECT_EQ(one.cb->progress, many.cb->progress);
  EXPECT_EQ(one.cb->total, many.cb->total);
  EXPECT_EQ(one.cb->passwordRequests, many.cb->passwordRequests);
  EXPECT_EQ(one.cb->errors, "");
  EXPECT_EQ(many.cb->errors, "");
  EXPECT_FALSE(many.cb->completedDecreased);
  ASSERT_EQ(one.cb->items.size(), many.cb->items.size());
  for (const auto &[index, item] : one.cb->items) {
    const CItemRecord &other = many.cb->items.at(index);
    EXPECT_EQ(item.result, other.result) << "item " << index;
    EXPECT_EQ(item.askMode, other.askMode) << "item " << index;
    EXPECT_TRUE(item.data == other.data) << "item " << index;
  }
}

struct CEquivalenceCase {
  const char *name;
  std::function<std::string(CTestArchive &)> make;  // fills the archive, returns its (damaged) bytes
  PasswordMode mode = PasswordMode::NoInterface;
  bool allGood = true;  // every item extracts with its own bytes
};

const std::vector<size_t> kOddPieces = {700001, 1300007, 65537, 1048577};

std::vector<CEquivalenceCase> EquivalenceCases() {
  return {
      {"SeveralFoldersOfDifferentMethods",
       [](CTestArchive &a) {
         a.folders = {Folder({TestCoder::Copy}),
                      Folder({TestCoder::Lzma}),
                      Folder({TestCoder::Lzma2}),
                      Folder({TestCoder::Lzma2Resets}, kOddPieces),
                      Folder({TestCoder::X86, TestCoder::Lzma2Resets}, kOddPieces),
                      Folder({TestCoder::Lzma2})};
         a.entries = {FileEntry("copy1", Mixed(1200000, 1), 0), FileEntry("copy2", Mixed(900001, 2), 0),
                      FileEntry("lzma", Mixed(2500000, 3), 1),  FileEntry("lzma2", Mixed(1700000, 4), 2),
                      FileEntry("r1", Mixed(2100003, 5), 3),    FileEntry("r2", Mixed(1900000, 6), 3),
                      FileEntry("x86", X86Code(3100000), 4),    FileEntry("tiny", "tiny folder", 5)};
         CTestEntry empty;
         empty.name = U16("empty");
         empty.emptyFile = true;
         a.entries.push_back(empty);
         a.folderCrcs = true;
         return Write7z(a);
       }},
      {"OneFolderWithResetsAtOddSizes",
       [](CTestArchive &a) {
         a.folders = {Folder({TestCoder::Lzma2Resets}, kOddPieces)};
         size_t sizes[] = {1, 3000000, 777777, 65536, 1999999, 123};
         uint32_t n = 0;
         for (size_t s : sizes) {
           a.entries.push_back(FileEntry("f" + std::to_string(n), Mixed(s, 10 + n), 0));
           n++;
         }
         return Write7z(a);
       }},
      {"ResetsUnderBcj",
       [](CTestArchive &a) {
         a.folders = {Folder({TestCoder::X86, TestCoder::Lzma2Resets}, {1500001, 900007})};
         a.entries = {FileEntry("a", X86Code(2600000), 0), FileEntry("b", X86Code(1800000), 0)};
         return Write7z(a);
       }},
      {"DamagedPieceInTheMiddle",
       [](CTestArchive &a) {
         a.folders = {Folder({TestCoder::Lzma2Resets}, {1100000})};
         for (int i = 0; i < 5; i++)
           a.entries.push_back(FileEntry("f" + std::to_string(i), sfxtest::TextBytes(1000000, 40 + i), 0));
         const std::string bytes = Write7z(a);
         // Damage in the packed data's middle: the third of five pieces.
         std::string damaged = bytes;
         const size_t mid = 32 + (bytes.size() - 32) * 45 / 100;
         for (size_t i = 0; i < 16; i++)
           damaged[mid + i] ^= 0xA5;
         return damaged;
       },
       PasswordMode::NoInterface, false},
      {"CrcErrorInALaterFolder",
       [](CTestArchive &a) {
         a.folders = {Folder({TestCoder::Lzma2Resets}, kOddPieces), Folder({TestCoder::Lzma2}), Folder({TestCoder::Copy})};
         a.entries = {FileEntry("a", Mixed(2400000, 50), 0), FileEntry("b", Mixed(1500000, 51), 1),
                      FileEntry("c", Mixed(1500000, 52), 2), FileEntry("d", Mixed(10000, 53), 2)};
         return Damage(Write7z(a), a.entries[2].data.substr(700000, 64));
       },
       PasswordMode::NoInterface, false},
      {"EncryptedFolders",
       [](CTestArchive &a) {
         a.password = "parallel";
         a.folders = {Folder({TestCoder::Lzma2}), Folder({TestCoder::Lzma2, TestCoder::Aes}),
                      Folder({TestCoder::Lzma2, TestCoder::Aes}), Folder({TestCoder::Lzma2Resets}, kOddPieces)};
         a.entries = {FileEntry("plain", Mixed(1500000, 60), 0), FileEntry("secret1", Mixed(1600000, 61), 1),
                      FileEntry("secret2", Mixed(1400000, 62), 2), FileEntry("after", Mixed(2300000, 63), 3)};
         return Write7z(a);
       },
       PasswordMode::Give},
  };
}

class ParallelEquivalence : public ::testing::TestWithParam<CEquivalenceCase> {};

TEST_P(ParallelEquivalence, ManyWorkersGiveWhatOneGives) {
  const CEquivalenceCase &c = GetParam();
  CTestArchive a;
  const std::string archive = c.make(a);
  const std::string password = a.password;
  const CRunResult one = Extract(archive, "1", c.mode, password);
  const CRunResult many = Extract(archive, "4", c.mode, password);
  ExpectSameRun(one, many);
  // Both could be wrong alike: the undamaged ones must also be right.
  bool allGood = one.result == S_OK;
  size_t file = 0;
  for (const CTestEntry &e : a.entries) {
    const CItemRecord &item = one.cb->items.at(static_cast<uint32_t>(file++));
    if (!e.emptyFile && !e.dir)
      allGood = allGood && item.result == NOperationResult::kOK && item.data == e.data;
  }
  EXPECT_EQ(allGood, c.allGood);
}

INSTANTIATE_TEST_SUITE_P(Archives, ParallelEquivalence, ::testing::ValuesIn(EquivalenceCases()),
                         [](const ::testing::TestParamInfo<CEquivalenceCase> &info) {
                           return std::string(info.param.name);
                         });

// The same archive with a wrong password, with none to give, and with the
// password refused: every run ends the same way with any number of workers.
TEST(ParallelExtract, PasswordFailuresMatchOneWorker) {
  CTestArchive a;
  a.password = "right";
  a.folders = {Folder({TestCoder::Lzma2}), Folder({TestCoder::Lzma2, TestCoder::Aes}), Folder({TestCoder::Lzma2}),
               Folder({TestCoder::Lzma2, TestCoder::Aes})};
  a.entries = {FileEntry("a", Mixed(1500000, 70), 0), FileEntry("b", Mixed(1500000, 71), 1),
               FileEntry("c", Mixed(1500000, 72), 2), FileEntry("d", Mixed(1500000, 73), 3)};
  const std::string archive = Write7z(a);
  struct {
    PasswordMode mode;
    const char *password;
  } cases[] = {{PasswordMode::Give, "wrong"}, {PasswordMode::NoInterface, ""}, {PasswordMode::Refuse, ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.password);
    const CRunResult one = Extract(archive, "1", c.mode, c.password);
    const CRunResult many = Extract(archive, "4", c.mode, c.password);
    ExpectSameRun(one, many);
    EXPECT_EQ(many.cb->items.at(0).result, NOperationResult::kOK);
    EXPECT_TRUE(many.cb->items.at(0).data == a.entries[0].data);
    if (c.mode != PasswordMode::Refuse) {
      EXPECT_NE(many.cb->items.at(1).result, NOperationResult::kOK);
    }
  }
}

// A cancel from the progress callback, early and late, ends both runs at
// the same call with E_ABORT; the workers are stopped and joined (the
// sanitizer runs see any thread or buffer left behind).
TEST(ParallelExtract, CancelStopsAtTheSameCall) {
  CTestArchive a;
  a.folders = {Folder({TestCoder::Lzma2Resets}, kOddPieces), Folder({TestCoder::Lzma2}), Folder({TestCoder::Lzma2})};
  a.entries = {FileEntry("a", Mixed(4000000, 80), 0), FileEntry("b", Mixed(2000000, 81), 1),
               FileEntry("c", Mixed(2000000, 82), 2)};
  const std::string archive = Write7z(a);
  for (const int abortAt : {0, 3, 6}) {
    SCOPED_TRACE(abortAt);
    const CRunResult one = Extract(archive, "1", PasswordMode::NoInterface, "", abortAt);
    const CRunResult many = Extract(archive, "4", PasswordMode::NoInterface, "", abortAt);
    EXPECT_EQ(many.result, E_ABORT);
    ExpectSameRun(one, many);
  }
}

// Folders of LZMA2 streams cut into a piece every KiB or two: more
// pieces than the jobs made ahead of the reader, so that they are made
// as it goes. A folder failing early, or left after its first file,
// makes no more of its pieces, and the folders after it still extract
// right.
TEST(ParallelExtract, FoldersOfManyTinyPieces) {
  const std::vector<size_t> tiny = {1024, 1031, 2047};
  CTestArchive a;
  a.folders = {Folder({TestCoder::Lzma2Resets}, tiny), Folder({TestCoder::Lzma2Resets}, tiny),
               Folder({TestCoder::Lzma2})};
  a.entries = {FileEntry("a", sfxtest::TextBytes(3000, 90), 0), FileEntry("b", sfxtest::TextBytes(400000, 91), 0),
               FileEntry("c", sfxtest::TextBytes(300000, 92), 1), FileEntry("d", Mixed(300000, 93), 2)};
  const std::string archive = Write7z(a);
  // Damage a tenth into the first folder's packed stream (after the
  // start header): in b, hundreds of pieces before that folder's end.
  std::string props;
  const size_t firstPacked = EncodeLzma2Resets(a.entries[0].data + a.entries[1].data, tiny, &props).size();
  std::string damaged = archive;
  for (size_t i = 0; i < 16; i++)
    damaged[32 + firstPacked / 10 + i] ^= 0xA5;
  const struct {
    const char *name;
    const std::string *archive;
    std::vector<uint32_t> items;
    std::vector<int32_t> results;  // per item extracted, in order
  } cases[] = {
      {"every item", &archive, {}, {0, 0, 0, 0}},
      {"early damage", &damaged, {}, {0, NOperationResult::kDataError, 0, 0}},
      {"first folder left after its first file", &archive, {0, 2, 3}, {0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CRunResult one = Extract(*c.archive, "1", PasswordMode::NoInterface, "", -1, "1", c.items);
    const CRunResult many = Extract(*c.archive, "4", PasswordMode::NoInterface, "", -1, "1", c.items);
    ExpectSameRun(one, many);
    EXPECT_EQ(many.result, S_OK);
    std::vector<uint32_t> items = c.items;
    if (items.empty())
      items = {0, 1, 2, 3};
    ASSERT_EQ(items.size(), c.results.size());
    for (size_t i = 0; i < items.size(); i++) {
      SCOPED_TRACE(items[i]);
      ASSERT_EQ(many.cb->items.count(items[i]), 1u);
      const CItemRecord &item = many.cb->items.at(items[i]);
      EXPECT_EQ(item.result, c.results[i]);
      if (c.results[i] == NOperationResult::kOK) {
        EXPECT_TRUE(item.data == a.entries[items[i]].data);
      }
    }
  }
}

}  // namespace
}  // namespace sevenztest
