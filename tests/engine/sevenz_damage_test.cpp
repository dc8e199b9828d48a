// Damaged archives: flipped bytes in headers and data, truncations, and
// headers mutated behind a valid CRC. Each gives its documented result and
// none may crash, hang or allocate without bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/engine/sevenz_test_util.h"
#include "tests/engine/sevenz_test_writer.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

// Non-solid: one file per folder, so damage in one stays in one.
CTestArchive ThreeFiles(TestCoder coder, bool packHeader) {
  CTestArchive a;
  a.folders = {{{coder}}, {{coder}}, {{coder}}};
  a.entries = {FileEntry("one", sfxtest::TextBytes(20000, 1), 0), FileEntry("two", sfxtest::TextBytes(20000, 2), 1),
               FileEntry("three", sfxtest::TextBytes(20000, 3), 2)};
  a.packHeader = packHeader;
  return a;
}

// The start header is 32 bytes long and keeps the header's offset, counted from its own end, as a
// little-endian number in bytes 12 to 19. Stored bytes 34 12 followed by zeros mean 0x1234, so the
// result is 32 + 4660 = 4692. The input must hold at least 20 bytes.
uint64_t HeaderOffset(const std::string &bytes) {
  uint64_t v = 0;
  // Going through uint8_t first stops a byte of 0x80 or more from being sign-extended over the
  // higher bits.
  for (int i = 0; i < 8; i++)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[12 + i])) << (8 * i);
  return 32 + v;
}

// One way to break a good archive: damage receives the whole file and returns the changed copy.
// The flags are compared for equality, so an extra flag fails the case as much as a lacking one.
struct OpenDamageCase {
  const char *name;
  bool packHeader;
  std::function<std::string(const std::string &)> damage;
  HRESULT openResult;
  uint32_t flags;
};

void PrintTo(const OpenDamageCase &c, std::ostream *os) { *os << c.name; }

class OpenDamageTest : public ::testing::TestWithParam<OpenDamageCase> {};

TEST_P(OpenDamageTest, GivesTheDocumentedOpenResult) {
  const OpenDamageCase &c = GetParam();
  const std::string good = Write7z(ThreeFiles(TestCoder::Lzma2, c.packHeader));
  CMyComPtr<IInArchive> h;
  const uint64_t maxStart = 1 << 20;
  // The handler is still questioned after the failed open: it must keep its error flags and show
  // no items.
  EXPECT_EQ(OpenBytes(h, c.damage(good), &maxStart), c.openResult);
  EXPECT_EQ(ErrorFlags(h), c.flags);
  EXPECT_EQ(ItemCount(h), 0u);
}

// Works on its own copy, so the caller's archive stays good. XOR with a nonzero mask always
// changes the byte; pos must lie inside the string.
std::string Flip(std::string s, size_t pos) {
  s[pos] = static_cast<char>(s[pos] ^ 0x40);
  return s;
}

// The plain header with the packed data's position moved beyond any file
// (3 << 62), behind a valid CRC.
std::string HugePackPosition(const std::string &s) {
  const uint64_t at = HeaderOffset(s);
  std::string header = s.substr(at);
  // The length is given because the text ends in a NUL byte, which would otherwise be dropped.
  const std::string start("\x01\x04\x06\x00", 4);  // header, streams, pack info, position 0
  EXPECT_EQ(header.compare(0, 4, start), 0);
  // A first byte of 0xFF announces a full eight-byte number. Its little-endian bytes are seven
  // zeros and 0xC0, which is 0xC0 << 56, or 3 << 62. The header grows by eight bytes.
  header.replace(0, 4, std::string("\x01\x04\x06\xFF\0\0\0\0\0\0\0\xC0", 12));
  // The start header stores the offset without its own 32 bytes, hence the subtraction.
  return WithStartHeader(s, at - 32, header);
}

// Byte 9 lies in the start header's CRC and byte 20 in the header size that this CRC covers, so
// both make the start header invalid. The last two cases sit on either side of a limit: 32 bytes
// still hold a complete start header, so the file is known as an archive with its end missing,
// while 31 bytes do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenDamageTest,
    ::testing::Values(
        OpenDamageCase{"StartHeaderCrc", false, [](const std::string &s) { return Flip(s, 9); }, S_FALSE,
                       NArcErrorFlags::kIsNotArc},
        OpenDamageCase{"NextHeaderPointer", false, [](const std::string &s) { return Flip(s, 20); }, S_FALSE,
                       NArcErrorFlags::kIsNotArc},
        OpenDamageCase{"HeaderByte", false,
                       [](const std::string &s) { return Flip(s, HeaderOffset(s) + 5); }, S_FALSE,
                       NArcErrorFlags::kHeadersError},
        OpenDamageCase{"PackedHeaderByte", true,
                       [](const std::string &s) { return Flip(s, HeaderOffset(s) - 20); }, S_FALSE,
                       NArcErrorFlags::kHeadersError},
        OpenDamageCase{"HugePackPosition", false, HugePackPosition, S_FALSE, NArcErrorFlags::kHeadersError},
        OpenDamageCase{"CutByOne", false, [](const std::string &s) { return s.substr(0, s.size() - 1); },
                       S_FALSE, NArcErrorFlags::kUnexpectedEnd},
        OpenDamageCase{"CutInHalf", true, [](const std::string &s) { return s.substr(0, s.size() / 2); },
                       S_FALSE, NArcErrorFlags::kUnexpectedEnd},
        OpenDamageCase{"OnlyStartHeader", false, [](const std::string &s) { return s.substr(0, 32); },
                       S_FALSE, NArcErrorFlags::kUnexpectedEnd},
        OpenDamageCase{"ShorterThanStartHeader", false, [](const std::string &s) { return s.substr(0, 31); },
                       S_FALSE, NArcErrorFlags::kIsNotArc}),
    [](const ::testing::TestParamInfo<OpenDamageCase> &info) { return info.param.name; });

struct DataDamageCase {
  const char *name;
  TestCoder coder;
  std::vector<int32_t> allowedForSecond;  // results the damaged file may get
};

void PrintTo(const DataDamageCase &c, std::ostream *os) { *os << c.name; }

class DataDamageTest : public ::testing::TestWithParam<DataDamageCase> {};

// A flipped byte inside the second file's packed data fails that file
// alone; its neighbours in other folders extract intact.
TEST_P(DataDamageTest, OnlyTheDamagedFolderFails) {
  const DataDamageCase &c = GetParam();
  const CTestArchive a = ThreeFiles(c.coder, false);
  std::string bytes = Write7z(a);
  CMyComPtr<IInArchive> probe;
  ASSERT_EQ(OpenBytes(probe, bytes), S_OK);
  // Each folder holds one file, so an item's packed size is that of its whole folder.
  const uint64_t firstPack = ItemNumber(probe, 0, kpidPackSize);
  const uint64_t secondPack = ItemNumber(probe, 1, kpidPackSize);
  // Packed streams follow the start header in folder order. With sizes 5000 and 6000 the flip
  // lands at 32 + 5000 + 3000 = 8032, the middle of the second stream.
  bytes = Flip(bytes, static_cast<size_t>(32 + firstPack + secondPack / 2));

  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, bytes), S_OK);
  CRecordingCallback cb;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.errors, "");
  EXPECT_EQ(cb.items[0].result, NOperationResult::kOK);
  EXPECT_EQ(cb.items[0].data, a.entries[0].data);
  EXPECT_NE(std::find(c.allowedForSecond.begin(), c.allowedForSecond.end(), cb.items[1].result),
            c.allowedForSecond.end())
      << cb.items[1].result;
  EXPECT_EQ(cb.items[2].result, NOperationResult::kOK);
  EXPECT_EQ(cb.items[2].data, a.entries[2].data);
  // Progress must reach the total even though one folder failed.
  EXPECT_EQ(cb.lastCompleted, cb.total);
}

// Copy passes the flipped byte through at the same length, so only the CRC can notice it. The LZMA
// coders may either reject the stream or decode it to wrong bytes, and which one happens depends
// on where the flip lands, so both results are allowed.
INSTANTIATE_TEST_SUITE_P(
    Coders, DataDamageTest,
    ::testing::Values(DataDamageCase{"Copy", TestCoder::Copy, {NOperationResult::kCRCError}},
                      DataDamageCase{"Lzma", TestCoder::Lzma,
                                     {NOperationResult::kCRCError, NOperationResult::kDataError}},
                      DataDamageCase{"Lzma2", TestCoder::Lzma2,
                                     {NOperationResult::kCRCError, NOperationResult::kDataError}}),
    [](const ::testing::TestParamInfo<DataDamageCase> &info) { return info.param.name; });

// Packed data cut short while the header stays readable (it sits before
// the data here): the file whose data is missing ends unexpectedly, and so
// does everything after it in that folder.
TEST(DataDamage, MissingPackedDataGivesUnexpectedEnd) {
  CTestArchive a;
  // The first file has a folder to itself, while the other two share a solid one, so a cut in the
  // second folder can reach both of them.
  a.folders = {{{TestCoder::Copy}}, {{TestCoder::Lzma}}};
  a.entries = {FileEntry("one", "first file", 0), FileEntry("two", sfxtest::TextBytes(50000, 4), 1),
               FileEntry("three", sfxtest::TextBytes(50000, 5), 1)};
  a.headerFirst = true;
  const std::string full = Write7z(a);
  {
    CMyComPtr<IInArchive> h;
    ASSERT_EQ(OpenBytes(h, full), S_OK);
    CRecordingCallback cb;
    ASSERT_EQ(ExtractAll(h, cb), S_OK);
    EXPECT_EQ(cb.items[2].data, a.entries[2].data);  // the layout itself is fine
  }
  CMyComPtr<IInArchive> probe;
  ASSERT_EQ(OpenBytes(probe, full), S_OK);
  const uint64_t secondPack = ItemNumber(probe, 1, kpidPackSize);
  // Keeps only the first 100 bytes of the second folder's packed data, which ends the file in this
  // layout. A file of 9000 bytes with 8000 in that folder is cut to 1100.
  const std::string cut = full.substr(0, full.size() - static_cast<size_t>(secondPack) + 100);

  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, cut), S_OK);
  CRecordingCallback cb;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.items[0].result, NOperationResult::kOK);
  EXPECT_EQ(cb.items[1].result, NOperationResult::kUnexpectedEnd);
  EXPECT_EQ(cb.items[2].result, NOperationResult::kUnexpectedEnd);
  EXPECT_EQ(cb.errors, "");
}

// Header bytes mutated at random behind a recomputed CRC: whatever the
// header then says, opening and extracting end with a result.
TEST(DataDamage, MutatedHeadersNeverCrash) {
  CTestArchive a = ThreeFiles(TestCoder::Lzma, false);
  // The directory goes in at index 1 and moves the later files up by one. With it and the time and
  // attributes set on the first file, the header has more kinds of records for the edits to hit.
  a.entries.insert(a.entries.begin() + 1, CTestEntry());
  a.entries[1].name = U16("dir");
  a.entries[1].dir = true;
  a.entries[0].hasMTime = a.entries[0].hasAttrib = true;
  const std::string good = Write7z(a);
  const uint64_t headerAt = HeaderOffset(good);
  const std::string header = good.substr(static_cast<size_t>(headerAt));
  // Edits are picked from this one block by round and edit number alone, so the round printed on a
  // failure tells which edits were made.
  const std::string noise = sfxtest::RandomBytes(4096, 99);
  int opened = 0;
  for (int round = 0; round < 600; round++) {
    std::string h2 = header;
    const int edits = 1 + round % 3;
    for (int e = 0; e < edits; e++) {
      const uint8_t r1 = static_cast<uint8_t>(noise[(round * 7 + e * 3) % noise.size()]);
      const uint8_t r2 = static_cast<uint8_t>(noise[(round * 13 + e * 5 + 1) % noise.size()]);
      // Two noise bytes make a number up to 65535, so positions past 255 can be reached as well.
      // For example, 2 and 10 give 522, which in a header of 200 bytes becomes position 122.
      const size_t pos = (static_cast<size_t>(r1) * 256 + r2) % h2.size();
      // Mostly values at the edges of a byte's range, plus one noise byte. An edit may write the
      // value already there and change nothing.
      const uint8_t kinds[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, r1};
      h2[pos] = static_cast<char>(kinds[(round + e) % 6]);
    }
    const std::string bytes = WithStartHeader(good, headerAt - 32, h2);
    CMyComPtr<IInArchive> h;
    const HRESULT res = OpenBytes(h, bytes);
    // Any other code, such as one for exhausted memory, fails the test.
    ASSERT_TRUE(res == S_OK || res == S_FALSE) << round;
    if (res == S_FALSE) {
      // The start header is valid in each round, so a refused header must be explained by some
      // flag other than kIsNotArc.
      EXPECT_NE(ErrorFlags(h) & ~NArcErrorFlags::kIsNotArc, 0u) << round;
      continue;
    }
    opened++;
    CRecordingCallback cb;
    // Damage met while extracting belongs in the items' results; the call as a whole must still
    // succeed.
    const HRESULT ex = ExtractAll(h, cb);
    EXPECT_TRUE(ex == S_OK) << round;
    EXPECT_EQ(cb.errors, "") << round;
    for (const auto &kv : cb.items)
      EXPECT_TRUE(kv.second.gotResult) << round;
  }
  EXPECT_GT(opened, 0);  // some mutations leave a readable header (names, times)
}

}  // namespace
}  // namespace sevenztest
