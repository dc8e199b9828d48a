// Branch converters and Delta against liblzma's raw filters: our decoder
// must undo liblzma's encoding and our encoder must produce the same bytes,
// whatever the read sizes on either side.
#include <gtest/gtest.h>
#include <lzma.h>

#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "tests/engine/coders_test_util.h"
#include "tests/support/test_support.h"

namespace coderstest {
namespace {

using NEngine::DecoderFactory;

// One architecture: liblzma's filter id, the kind of instructions to generate, and our two
// factories that must agree with that filter. Each row runs through every BranchFilter test.
struct CBranchCase {
  const char *name;
  uint64_t lzmaId;
  EArch arch;
  DecoderFactory decoder;
  DecoderFactory encoder;
};

const CBranchCase kBranchCases[] = {
    {"x86", LZMA_FILTER_X86, EArch::kX86, NEngine::CreateBcjDecoder, NEngine::CreateBcjEncoder},
    {"ppc", LZMA_FILTER_POWERPC, EArch::kPpc, NEngine::CreatePpcDecoder, NEngine::CreatePpcEncoder},
    {"ia64", LZMA_FILTER_IA64, EArch::kIa64, NEngine::CreateIa64Decoder, NEngine::CreateIa64Encoder},
    {"arm", LZMA_FILTER_ARM, EArch::kArm, NEngine::CreateArmDecoder, NEngine::CreateArmEncoder},
    {"armt", LZMA_FILTER_ARMTHUMB, EArch::kArmt, NEngine::CreateArmtDecoder, NEngine::CreateArmtEncoder},
    {"sparc", LZMA_FILTER_SPARC, EArch::kSparc, NEngine::CreateSparcDecoder, NEngine::CreateSparcEncoder},
};

void PrintTo(const CBranchCase &c, std::ostream *os) { *os << c.name; }

class BranchFilter : public ::testing::TestWithParam<CBranchCase> {};

std::string PayloadFor(const CBranchCase &c, size_t size, uint32_t seed) {
  // x86 gets real machine code; the rest generated instructions.
  return c.arch == EArch::kX86 ? RealX86Code(size) : InstructionLike(c.arch, size, seed);
}

// Reports the first differing offset instead of printing megabytes of binary. The size check must
// come first, because the loop indexes both strings by the length of actual. A failed ASSERT here
// leaves only this helper, not the calling test.
void ExpectSameBytes(const std::string &actual, const std::string &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  size_t i = 0;
  while (i < actual.size() && actual[i] == expected[i])
    i++;
  EXPECT_EQ(i, actual.size()) << "first difference at offset " << i;
}

// Checks each direction against liblzma's bytes rather than by a round trip of our own, which
// would also pass if encoder and decoder shared the same mistake.
TEST_P(BranchFilter, MatchesLiblzmaBothWaysOverManyBlocks) {
  const CBranchCase &c = GetParam();
  const std::string plain = PayloadFor(c, c.arch == EArch::kX86 ? 4 << 20 : 1 << 20, 7);
  const std::string filtered = LzmaFilterEncode({c.lzmaId}, plain);
  ASSERT_EQ(filtered.size(), plain.size());
  // A decoder that merely copied its input would pass if the filter had changed nothing.
  ASSERT_NE(filtered, plain) << "the payload gives the converter nothing to do";

  const CDrainResult decoded = RunFilter(c.decoder, filtered);
  ASSERT_EQ(decoded.result, S_OK);
  ExpectSameBytes(decoded.data, plain);

  const CDrainResult encoded = RunFilter(c.encoder, plain);
  ASSERT_EQ(encoded.result, S_OK);
  ExpectSameBytes(encoded.data, filtered);
}

// A read larger than what is left (as a filter under another filter gets)
// still converts the last block.
TEST_P(BranchFilter, ReadBeyondTheEndConvertsTheLastBlock) {
  const CBranchCase &c = GetParam();
  // Both sizes lie below the 1 MiB read used here, so the very first read already asks for more
  // than the stream holds.
  for (size_t size : {size_t(10000), size_t(300000)}) {
    SCOPED_TRACE(size);
    const std::string plain = InstructionLike(c.arch, size, 11);
    const std::string filtered = LzmaFilterEncode({c.lzmaId}, plain);
    ASSERT_TRUE(filtered != plain) << "the payload gives the converter nothing to do";
    const CDrainResult decoded = RunFilter(c.decoder, filtered, {}, {size_t(1) << 20});
    ASSERT_EQ(decoded.result, S_OK);
    ExpectSameBytes(decoded.data, plain);
  }
}

TEST_P(BranchFilter, StartOffsetPropertyShiftsAddresses) {
  const CBranchCase &c = GetParam();
  const std::string plain = PayloadFor(c, 300000, 11);
  // A multiple of 16, because liblzma refuses a start offset that is not aligned to the filter's
  // instruction size, and an IA-64 bundle takes 16 bytes.
  const uint32_t offset = 0x12345670;
  // The same offset as four little-endian bytes, the form in which the coder properties carry it.
  const std::vector<uint8_t> props = {0x70, 0x56, 0x34, 0x12};
  const std::string filtered = LzmaFilterEncode({c.lzmaId, offset}, plain);
  // Proves that the offset changes the output; otherwise a decoder ignoring its properties would
  // pass too.
  ASSERT_NE(filtered, LzmaFilterEncode({c.lzmaId, 0}, plain));

  const CDrainResult decoded = RunFilter(c.decoder, filtered, props);
  ASSERT_EQ(decoded.result, S_OK);
  ExpectSameBytes(decoded.data, plain);
  const CDrainResult encoded = RunFilter(c.encoder, plain, props);
  ASSERT_EQ(encoded.result, S_OK);
  ExpectSameBytes(encoded.data, filtered);
}

// A call whose four operand bytes end the stream is converted, as liblzma
// converts it; only an instruction cut by the end stays as it is.
TEST(X86Filter, CallEndingTheStreamIsConverted) {
  // The E8 sits at offset 65 and its operand fills the last four bytes, 66 to 69. Encoding adds
  // the address of the next instruction, 65 + 5 = 70, so the low operand byte 60 becomes A6. The
  // operand's top byte FF marks a near target, without which the filter would leave the call
  // alone.
  const std::string plain = sfxtest::RandomBytes(64, 3) + std::string("\x90\xE8\x60\x37\xF2\xFF", 6);
  const std::string filtered = LzmaFilterEncode({LZMA_FILTER_X86}, plain);
  // Compares only the operand, since a conversion somewhere in the random bytes would make the
  // whole strings differ and prove nothing about the end.
  ASSERT_NE(filtered.substr(plain.size() - 4), plain.substr(plain.size() - 4)) << "liblzma converts it";
  const CDrainResult decoded = RunFilter(NEngine::CreateBcjDecoder, filtered);
  ASSERT_EQ(decoded.result, S_OK);
  EXPECT_EQ(decoded.data, plain);
  const CDrainResult encoded = RunFilter(NEngine::CreateBcjEncoder, plain);
  ASSERT_EQ(encoded.result, S_OK);
  EXPECT_EQ(encoded.data, filtered);
}

// Short streams: an instruction cut by the end of the stream is left as it is.
TEST_P(BranchFilter, ShortStreamsKeepTheirTail) {
  const CBranchCase &c = GetParam();
  // The sizes surround the 4-byte instructions, the 5-byte x86 call and the 16-byte IA-64 bundle,
  // and include the empty stream. No check demands that filtering changed something, as the
  // shortest streams hold no whole instruction.
  for (size_t size : {0, 1, 3, 4, 5, 6, 15, 16, 17, 31, 33}) {
    SCOPED_TRACE(size);
    // Dense branch patterns so the tail region holds instruction starts.
    std::string plain = InstructionLike(c.arch, size + 16, static_cast<uint32_t>(size));
    // Generating more than needed and cutting afterwards lets the end fall inside an instruction.
    plain.resize(size);
    const std::string filtered = LzmaFilterEncode({c.lzmaId}, plain);
    const CDrainResult decoded = RunFilter(c.decoder, filtered);
    ASSERT_EQ(decoded.result, S_OK);
    EXPECT_EQ(decoded.data, plain);
  }
}

TEST_P(BranchFilter, PropertiesOtherThanAStartOffsetAreUnsupported) {
  const CBranchCase &c = GetParam();
  // Lengths 0 and 4 are missing because they are valid: no properties, or a 32-bit start offset.
  // The bytes are all zero, so only the length can be the reason for refusal.
  for (size_t size : {1, 2, 3, 5, 8}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> props(size, 0);
    EXPECT_EQ(RunFilter(c.decoder, "data", props).result, NEngine::kResultUnsupported);
  }
}

TEST_P(BranchFilter, InputErrorsPassThrough) {
  const CBranchCase &c = GetParam();
  const std::string code = RealX86Code(200000);
  CMemorySource src(code);
  // The error comes where the end of the data would be, after every byte was served. The decoder
  // must not take it for a normal end and finish with S_OK. The content does not matter, so x86
  // code serves all architectures.
  src.FailAt(code.size(), E_ABORT);
  NEngine::CDecoderArgs args;
  args.Inputs = {&src};
  std::unique_ptr<NEngine::CByteSource> coder;
  // Creation has to succeed: the error may only surface while reading.
  ASSERT_EQ(c.decoder(args, coder), S_OK);
  EXPECT_EQ(Drain(*coder).result, E_ABORT);
}

INSTANTIATE_TEST_SUITE_P(Coders, BranchFilter, ::testing::ValuesIn(kBranchCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DeltaFilter, UndoesLiblzmaDeltaForEveryKindOfDistance) {
  // Text with a period, so the deltas are small but not all zero.
  const std::string plain = sfxtest::TextBytes(300000, 3) + sfxtest::RandomBytes(70000, 4);
  // Together with 1 to 17 below, these cover small distances, both sides of 32, and the largest
  // one, 256.
  std::vector<uint32_t> distances = {31, 32, 33, 100, 255, 256};
  for (uint32_t d = 1; d <= 17; d++)
    distances.push_back(d);
  for (uint32_t distance : distances) {
    SCOPED_TRACE(distance);
    // The 0 takes the place of the start offset, which Delta does not use.
    const std::string filtered = LzmaFilterEncode({LZMA_FILTER_DELTA, 0, distance}, plain);
    ASSERT_NE(filtered, plain);
    // The property byte holds the distance minus one, so 1 to 256 fit in a byte: 1 is stored as 0
    // and 256 as 255.
    const CDrainResult decoded =
        RunFilter(NEngine::CreateDeltaDecoder, filtered, {static_cast<uint8_t>(distance - 1)});
    ASSERT_EQ(decoded.result, S_OK);
    ExpectSameBytes(decoded.data, plain);
    // One read larger than the stream: the last block is converted too.
    const CDrainResult whole = RunFilter(NEngine::CreateDeltaDecoder, filtered,
                                         {static_cast<uint8_t>(distance - 1)}, {size_t(1) << 20});
    ASSERT_EQ(whole.result, S_OK);
    ExpectSameBytes(whole.data, plain);
  }
}

TEST(DeltaFilter, ShortStreamsAroundTheDistance) {
  for (uint32_t distance : {4u, 100u}) {
    // Delta counts the bytes before the start as zero, so a stream no longer than the distance
    // comes out of the encoder unchanged. With distance 100, size 99 stays as it is, while at size
    // 101 the last byte has the first one subtracted.
    for (size_t size : {0, 1, 5, 15, 16, 17, 31, 33, 99, 101}) {
      SCOPED_TRACE(testing::Message() << "distance " << distance << " size " << size);
      const std::string plain = sfxtest::RandomBytes(size, 9);
      const std::string filtered = LzmaFilterEncode({LZMA_FILTER_DELTA, 0, distance}, plain);
      const CDrainResult decoded =
          RunFilter(NEngine::CreateDeltaDecoder, filtered, {static_cast<uint8_t>(distance - 1)});
      ASSERT_EQ(decoded.result, S_OK);
      EXPECT_EQ(decoded.data, plain);
    }
  }
}

TEST(DeltaFilter, PropertiesMustBeOneByte) {
  // Four bytes would be valid for a branch filter, but Delta must refuse them, and it has no
  // default distance for empty properties either.
  for (size_t size : {0, 2, 4}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(RunFilter(NEngine::CreateDeltaDecoder, "data", std::vector<uint8_t>(size, 1)).result,
              NEngine::kResultUnsupported);
  }
}

}  // namespace
}  // namespace coderstest
