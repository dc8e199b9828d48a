// Finding the archive after a stub: the start header is searched at 0 and
// at every later signature byte up to the limit, with big reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sevenz/handler.h"
#include "engine/sevenz/signature.h"
#include "tests/engine/sevenz_test_util.h"
#include "tests/engine/sevenz_test_writer.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

std::string SmallArchive() {
  CTestArchive a;
  a.folders = {{{TestCoder::Lzma2}}};
  CTestEntry e;
  e.name = U16("payload.txt");
  e.data = sfxtest::TextBytes(10000, 11);
  e.folder = 0;
  a.entries = {e};
  return Write7z(a);
}

// A start-header look-alike: right signature, wrong CRC.
std::string FakeStartHeader() {
  std::string s = SmallArchive().substr(0, 32);
  s[8] = static_cast<char>(s[8] ^ 1);
  return s;
}

struct LocateCase {
  const char *name;
  std::string prefix;
  bool limitAtOffset;  // limit = exactly the archive offset (else: one less)
  HRESULT result;
};

void PrintTo(const LocateCase &c, std::ostream *os) { *os << c.name; }

class LocateTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateTest, FindsTheStartWithinTheLimit) {
  const LocateCase &c = GetParam();
  const std::string archive = SmallArchive();
  const std::string file = c.prefix + archive;
  const uint64_t limit = c.limitAtOffset ? c.prefix.size() : c.prefix.size() - 1;
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, file, &limit), c.result);
  if (c.result != S_OK) {
    EXPECT_EQ(ErrorFlags(h), NArcErrorFlags::kIsNotArc);
    return;
  }
  CPropVariant offset, phy;
  h->GetArcProperty(kpidOffset, &offset);
  h->GetArcProperty(kpidPhySize, &phy);
  EXPECT_EQ(offset.uhVal, c.prefix.size());
  EXPECT_EQ(phy.uhVal, archive.size());
  CRecordingCallback cb;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.items[0].result, NOperationResult::kOK);
  EXPECT_EQ(cb.items[0].data, sfxtest::TextBytes(10000, 11));
}

std::string Sevens(size_t n) { return std::string(n, '\x37'); }

INSTANTIATE_TEST_SUITE_P(
    Prefixes, LocateTest,
    ::testing::Values(LocateCase{"LimitIncluded", std::string(5000, 'x'), true, S_OK},
                      LocateCase{"BeyondLimit", std::string(5000, 'x'), false, S_FALSE},
                      LocateCase{"SignatureBytesEverywhere", Sevens(3 << 20), true, S_OK},
                      LocateCase{"FakeHeaderFirst", std::string(100, 'x') + FakeStartHeader() + "tail", true, S_OK},
                      LocateCase{"AcrossReadBoundary",
                                 std::string(NEngine::NSevenZip::kScanBlockSize - 7, 'y'), true, S_OK},
                      LocateCase{"AfterSeveralBlocks",
                                 std::string(3 * NEngine::NSevenZip::kScanBlockSize + 5, 'y'), true, S_OK}),
    [](const ::testing::TestParamInfo<LocateCase> &info) { return info.param.name; });

TEST(Locate, ArchiveAfterAnElfStub) {
  const std::string stub = sfxtest::ReadFile("/bin/true");
  ASSERT_GT(stub.size(), 1000u);
  const std::string file = stub + ";some config\n" + SmallArchive();
  const uint64_t limit = 1ull << 30;
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, file, &limit), S_OK);
  EXPECT_EQ(ItemPath(h, 0), U16("payload.txt"));
  CPropVariant offset;
  h->GetArcProperty(kpidOffset, &offset);
  EXPECT_EQ(offset.uhVal, stub.size() + 13);
}

TEST(Locate, WithoutLimitOnlyOffsetZeroCounts) {
  CMyComPtr<IInArchive> h;
  EXPECT_EQ(OpenBytes(h, SmallArchive()), S_OK);
  EXPECT_EQ(OpenBytes(h, "x" + SmallArchive()), S_FALSE);
  EXPECT_EQ(ErrorFlags(h), NArcErrorFlags::kIsNotArc);
}

TEST(Locate, NoArchiveAnywhere) {
  const uint64_t limit = 1ull << 30;
  for (const std::string &file : {std::string(), std::string("short"), sfxtest::ReadFile("/bin/true")}) {
    CMyComPtr<IInArchive> h;
    EXPECT_EQ(OpenBytes(h, file, &limit), S_FALSE);
    EXPECT_EQ(ErrorFlags(h), NArcErrorFlags::kIsNotArc);
    EXPECT_EQ(ItemCount(h), 0u);
  }
}

// The scan reads the stub once, in big pieces: opening after a 10 MB stub
// costs little more than reading those bytes.
TEST(Locate, StubIsReadOnce) {
  const std::string stub = sfxtest::RandomBytes(10 << 20, 5);
  const std::string file = stub + SmallArchive();
  auto *stream = new CMemInStream(file);
  CMyComPtr<IInStream> holder(stream);
  CMyComPtr<IInArchive> h(CreateSevenZipHandler());
  const uint64_t limit = 1ull << 30;
  ASSERT_EQ(h->OpenArchive(stream, &limit, nullptr), S_OK);
  EXPECT_LT(stream->bytesRead, file.size() + (2u << 20));
}

// The engine's code must not hold the signature anywhere: a stub linked
// from it would otherwise be taken for the start of its own archive.
TEST(Locate, EngineLibraryHoldsNoSignature) {
  const std::string lib = sfxtest::ReadFile(sfxtest::BinaryDir() + "/engine/libsfx_engine.a");
  ASSERT_GT(lib.size(), 100000u);
  static volatile const uint8_t kRaised[] = {0x38, 0x7B, 0xBD, 0xB0, 0x28, 0x1D};
  std::string sig;
  for (size_t i = 0; i < sizeof(kRaised); i++)
    sig.push_back(static_cast<char>(kRaised[i] - 1));
  EXPECT_EQ(lib.find(sig), std::string::npos);
  EXPECT_NE(lib.find(sig.substr(1)), std::string::npos);  // the raised copy is there
}

}  // namespace
}  // namespace sevenztest
