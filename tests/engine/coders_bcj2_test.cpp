// BCJ2: our test encoder's streams, first checked by bsdtar through a 7z
// archive, then decoded by our decoder with awkward read sizes; damaged
// streams must fail cleanly.
#include <gtest/gtest.h>

#include "engine/coders.h"
#include "tests/engine/coders_bcj2_archive.h"
#include "tests/engine/coders_bcj2_encoder.h"
#include "tests/engine/coders_test_util.h"
#include "tests/support/test_support.h"

namespace coderstest {
namespace {

// Decodes the four streams, each served in its own odd chunk sizes.
CDrainResult DecodeBcj2(const CBcj2Streams &s, uint64_t outSize,
                        const std::vector<size_t> &readSizes = kAwkwardReads) {
  CMemorySource mainSrc(s.main, {5, 65536, 1, 333});
  CMemorySource callSrc(s.call, {1, 2, 3});
  CMemorySource jumpSrc(s.jump, {7, 4096});
  CMemorySource rcSrc(s.rc, {1});
  NEngine::CDecoderArgs args;
  args.Inputs = {&mainSrc, &callSrc, &jumpSrc, &rcSrc};
  args.OutSize = outSize;
  std::unique_ptr<NEngine::CByteSource> coder;
  CDrainResult r;
  r.result = NEngine::CreateBcj2Decoder(args, coder);
  if (r.result != S_OK)
    return r;
  return Drain(*coder, readSizes, outSize + 1);
}

// Jump candidates placed where they test the edges: at the very start, in
// the last five bytes, jcc pairs, chains of E8 inside operands.
std::string EdgePayload() {
  std::string s;
  s += std::string("\xE8\x10\x00\x00\x00", 5);           // converted call at offset 0
  s += std::string("\x0F\x85\xF0\xFF\xFF\xFF", 6);       // converted jcc
  s += std::string("\xE9\xE8\xE8\x00\x00\x90", 6);       // E8 inside an operand
  s += std::string("\xE8\x01\x02\x03\x04", 5);           // far target: not converted
  s += std::string("\x0F\x0F\x80\x00\x00\x00\x00", 7);   // 0F 0F 80: jcc after 0F
  s += sfxtest::RandomBytes(1000, 5);
  s += std::string("\x90\xE8\x00\x00\x00", 5);           // candidate 4 bytes before the end
  s += std::string("\x00\xE8", 2);                       // candidate as the last byte
  return s;
}

struct CPayloadCase {
  const char *name;
  std::string (*make)();
  bool expectConversions;
};

const CPayloadCase kPayloads[] = {
    {"RealCode", [] { return RealX86Code(4 << 20); }, true},
    {"DenseCandidates", [] { return InstructionLike(EArch::kX86, 300000, 17); }, true},
    {"Edges", EdgePayload, true},
    {"Random", [] { return sfxtest::RandomBytes(200000, 23); }, false},
    {"Empty", [] { return std::string(); }, false},
    {"OneCallByte", [] { return std::string("\xE8"); }, false},
};

void PrintTo(const CPayloadCase &c, std::ostream *os) { *os << c.name; }

class Bcj2Payload : public ::testing::TestWithParam<CPayloadCase> {};

TEST_P(Bcj2Payload, DecoderRestoresTheEncodedCode) {
  const std::string code = GetParam().make();
  const CBcj2Streams s = Bcj2Encode(code);
  if (GetParam().expectConversions) {
    ASSERT_FALSE(s.call.empty());
    ASSERT_FALSE(s.jump.empty());
    ASSERT_LT(s.main.size(), code.size());
  }
  const CDrainResult r = DecodeBcj2(s, code.size());
  ASSERT_EQ(r.result, S_OK);
  EXPECT_TRUE(r.data == code) << "decoded " << r.data.size() << " of " << code.size() << " bytes";
}

// The archive is extracted by bsdtar first: that checks the test encoder
// and the writer against an independent decoder.
TEST_P(Bcj2Payload, TestEncoderArchiveExtractsWithBsdtar) {
  const std::string code = GetParam().make();
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "a.7z", MakeBcj2Archive(code));
  sfxtest::MakeDirs(dir / "out");
  ASSERT_EQ(sfxtest::ExtractBsdtar(dir / "a.7z", dir / "out"), 0);
  EXPECT_TRUE(sfxtest::ReadFile(dir / "out/code.bin") == code);
}

INSTANTIATE_TEST_SUITE_P(Coders, Bcj2Payload, ::testing::ValuesIn(kPayloads),
                         [](const auto &info) { return std::string(info.param.name); });

struct CDamageCase {
  const char *name;
  void (*damage)(CBcj2Streams &s, uint64_t &outSize);
};

const CDamageCase kDamages[] = {
    {"MainCutShort", [](CBcj2Streams &s, uint64_t &) { s.main.resize(s.main.size() - 100); }},
    {"OutSizeBeyondData", [](CBcj2Streams &, uint64_t &outSize) { outSize += 10; }},
    {"CallStreamEmpty", [](CBcj2Streams &s, uint64_t &) { s.call.clear(); }},
    {"JumpStreamCutShort", [](CBcj2Streams &s, uint64_t &) { s.jump.resize(s.jump.size() / 2); }},
    {"RangeCoderTooShortToStart", [](CBcj2Streams &s, uint64_t &) { s.rc.resize(3); }},
    {"RangeCoderCutShort", [](CBcj2Streams &s, uint64_t &) { s.rc.resize(s.rc.size() / 2); }},
};

void PrintTo(const CDamageCase &c, std::ostream *os) { *os << c.name; }

class Bcj2Damage : public ::testing::TestWithParam<CDamageCase> {};

TEST_P(Bcj2Damage, FailsWithADataError) {
  const std::string code = RealX86Code(1 << 20);
  CBcj2Streams s = Bcj2Encode(code);
  uint64_t outSize = code.size();
  GetParam().damage(s, outSize);
  const CDrainResult r = DecodeBcj2(s, outSize);
  EXPECT_TRUE(r.result == NEngine::kResultDataError || r.result == NEngine::kResultUnexpectedEnd)
      << std::hex << r.result;
  EXPECT_LE(r.data.size(), outSize);
}

INSTANTIATE_TEST_SUITE_P(Coders, Bcj2Damage, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return std::string(info.param.name); });

// Garbage decisions or addresses cannot be detected here (the folder's CRC
// catches them), but the decoder must stay within the output size.
TEST(Bcj2Garbage, RandomStreamsNeverOverrunTheOutputSize) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE(seed);
    CBcj2Streams s;
    s.main = InstructionLike(EArch::kX86, 50000, seed);
    s.call = sfxtest::RandomBytes(40000, seed + 100);
    s.jump = sfxtest::RandomBytes(40000, seed + 200);
    s.rc = sfxtest::RandomBytes(5000, seed + 300);
    const uint64_t outSize = 60000;
    const CDrainResult r = DecodeBcj2(s, outSize);
    if (r.result == S_OK)
      EXPECT_EQ(r.data.size(), outSize);
    else
      EXPECT_TRUE(r.result == NEngine::kResultDataError || r.result == NEngine::kResultUnexpectedEnd)
          << std::hex << r.result;
  }
}

TEST(Bcj2Inputs, ReadErrorsOfAnyStreamPassThrough) {
  const std::string code = RealX86Code(300000);
  const CBcj2Streams s = Bcj2Encode(code);
  for (int failing = 0; failing < 4; failing++) {
    SCOPED_TRACE(failing);
    // The failing stream fails with E_ABORT halfway.
    const std::string *parts[] = {&s.main, &s.call, &s.jump, &s.rc};
    std::vector<std::unique_ptr<NEngine::CByteSource>> sources;
    NEngine::CDecoderArgs args;
    for (int i = 0; i < 4; i++) {
      auto *source = new CMemorySource(*parts[i], kAwkwardPieces);
      if (i == failing)
        source->FailAt(parts[i]->size() / 2, E_ABORT);
      sources.emplace_back(source);
      args.Inputs.push_back(source);
    }
    args.OutSize = code.size();
    std::unique_ptr<NEngine::CByteSource> coder;
    ASSERT_EQ(NEngine::CreateBcj2Decoder(args, coder), S_OK);
    EXPECT_EQ(Drain(*coder).result, E_ABORT);
  }
}

TEST(Bcj2Inputs, WrongStreamCountOrPropertiesAreRefused) {
  CMemorySource a(""), b(""), c(""), d("");
  std::unique_ptr<NEngine::CByteSource> coder;
  NEngine::CDecoderArgs three;
  three.Inputs = {&a, &b, &c};
  EXPECT_NE(NEngine::CreateBcj2Decoder(three, coder), S_OK);
  NEngine::CDecoderArgs withProps;
  withProps.Inputs = {&a, &b, &c, &d};
  withProps.Props = {0};
  EXPECT_EQ(NEngine::CreateBcj2Decoder(withProps, coder), NEngine::kResultUnsupported);
}

}  // namespace
}  // namespace coderstest
