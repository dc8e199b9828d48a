// Copy, LZMA and LZMA2 decoders on their own: exact output at the known
// size, end markers, truncated and overlong streams, bad properties.
#include <gtest/gtest.h>


#include <algorithm>

#include "engine/coders.h"
#include "tests/engine/memory_source.h"
#include "tests/engine/sevenz_test_writer.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

using NEngine::CByteSource;
using NEngine::CDecoderArgs;

using enginetest::CMemorySource;

// Lzma and LzmaEnd differ only in what Encode writes: the second adds an end marker. Create gives
// both the same decoder, which must find out from the stream itself. The tests keep the kinds
// apart because a stream that ends too early fails differently with a marker than without one.
enum class Kind { Copy, Lzma, LzmaEnd, Lzma2 };

// Holds raw bytes, zeros included, so both strings must be used by length. props stays empty for
// Copy.
struct Encoded {
  std::string packed;
  std::string props;
};

Encoded Encode(Kind kind, const std::string &data) {
  Encoded e;
  switch (kind) {
    case Kind::Copy:
      e.packed = data;
      break;
    case Kind::Lzma:
      e.packed = EncodeLzma(data, false, &e.props);
      break;
    case Kind::LzmaEnd:
      e.packed = EncodeLzma(data, true, &e.props);
      break;
    case Kind::Lzma2:
      e.packed = EncodeLzma2(data, &e.props);
      break;
  }
  return e;
}

HRESULT Create(Kind kind, CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  switch (kind) {
    case Kind::Copy:
      return NEngine::CreateCopyDecoder(args, out);
    case Kind::Lzma:
    case Kind::LzmaEnd:
      return NEngine::CreateLzmaDecoder(args, out);
    case Kind::Lzma2:
      return NEngine::CreateLzma2Decoder(args, out);
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // about a kind left out.
  return E_FAIL;
}

// Decodes packed with outSize; reads in pieces of readPiece bytes.
HRESULT Decode(Kind kind, const std::string &packed, const std::string &props, uint64_t outSize,
               size_t inPiece, size_t readPiece, std::string &out) {
  // The braces make a list of one piece size, so every read of the source returns at most inPiece
  // bytes. args keeps a bare pointer to in, which is declared before dec and therefore outlives
  // it.
  CMemorySource in(packed, {inPiece});
  CDecoderArgs args;
  args.Props.assign(props.begin(), props.end());
  args.Inputs = {&in};
  args.OutSize = outSize;
  std::unique_ptr<CByteSource> dec;
  // A refusal at creation returns here, before ReadToEnd clears out. Callers get one HRESULT
  // whether creation or a later read failed.
  RINOK(Create(kind, args, dec));
  return enginetest::ReadToEnd(*dec, readPiece, out);
}

// inPiece limits what one read of the source yields, readPiece is the buffer given to the decoder;
// SIZE_MAX leaves the input uncut.
struct DecodeCase {
  const char *name;
  Kind kind;
  size_t inPiece, readPiece;
};

// GoogleTest finds this by argument type and prints the name instead of the bytes of the struct.
void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; }

class DecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderTest, GivesExactlyTheKnownSize) {
  const DecodeCase &c = GetParam();
  // Text compresses well and random bytes hardly at all, so both sorts of data are decoded. The
  // 320000 bytes exceed the largest readPiece, 65536, so even the uncut cases need at least five
  // reads.
  const std::string data = sfxtest::TextBytes(300000, 4) + sfxtest::RandomBytes(20000, 5);
  const Encoded e = Encode(c.kind, data);
  std::string out;
  ASSERT_EQ(Decode(c.kind, e.packed, e.props, data.size(), c.inPiece, c.readPiece, out), S_OK);
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print 320000 bytes.
  EXPECT_TRUE(out == data);
  // A shorter known size stops there (the rest is another coder's business).
  ASSERT_EQ(Decode(c.kind, e.packed, e.props, 1000, c.inPiece, c.readPiece, out), S_OK);
  // With a readPiece of 65536 the buffer has room for far more, so only OutSize can stop the
  // decoder at 1000. ReadToEnd clears out first, so nothing is left from the full run.
  EXPECT_TRUE(out == data.substr(0, 1000));
}

TEST_P(DecoderTest, CutInputEndsUnexpectedly) {
  const DecodeCase &c = GetParam();
  const std::string data = sfxtest::TextBytes(100000, 6);
  const Encoded e = Encode(c.kind, data);
  std::string out;
  // OutSize still asks for everything, so running dry has to be an error and not a quiet end. For
  // Copy, half the input is 50000 of the 100000 bytes.
  EXPECT_EQ(Decode(c.kind, e.packed.substr(0, e.packed.size() / 2), e.props, data.size(), c.inPiece,
                   c.readPiece, out),
            NEngine::kResultUnexpectedEnd);
  EXPECT_LT(out.size(), data.size());
  EXPECT_TRUE(out == data.substr(0, out.size()));  // what came out was right
}

TEST_P(DecoderTest, StreamShorterThanTheSizeFails) {
  const DecodeCase &c = GetParam();
  const std::string data = sfxtest::TextBytes(50000, 7);
  const Encoded e = Encode(c.kind, data);
  std::string out;
  // Asks for 50010 bytes from a stream that holds 50000.
  const HRESULT res = Decode(c.kind, e.packed, e.props, data.size() + 10, c.inPiece, c.readPiece, out);
  // Streams that mark their end say so; the others run out of input.
  const HRESULT want = (c.kind == Kind::Lzma2 || c.kind == Kind::LzmaEnd) ? NEngine::kResultDataError
                                                                           : NEngine::kResultUnexpectedEnd;
  EXPECT_EQ(res, want);
  // The failure must not cost any output: all 50000 real bytes come out before or along with the
  // error.
  EXPECT_TRUE(out == data);
}

// The small sizes make decoders stop and resume in the middle of things: 3 input bytes are fewer
// than the 5 that start an LZMA range coder, and a readPiece of 1 can end inside a match. Names
// become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Kinds, DecoderTest,
                         ::testing::Values(DecodeCase{"Copy", Kind::Copy, SIZE_MAX, 1 << 16},
                                           DecodeCase{"CopySmallPieces", Kind::Copy, 7, 13},
                                           DecodeCase{"Lzma", Kind::Lzma, SIZE_MAX, 1 << 16},
                                           DecodeCase{"LzmaSmallPieces", Kind::Lzma, 3, 1},
                                           DecodeCase{"LzmaEndMarker", Kind::LzmaEnd, SIZE_MAX, 4096},
                                           DecodeCase{"Lzma2", Kind::Lzma2, SIZE_MAX, 1 << 16},
                                           DecodeCase{"Lzma2SmallPieces", Kind::Lzma2, 5, 3}),
                         [](const ::testing::TestParamInfo<DecodeCase> &info) { return info.param.name; });

struct PropsCase {
  const char *name;
  Kind kind;
  std::string props;
};

void PrintTo(const PropsCase &c, std::ostream *os) { *os << c.name; }

class BadPropsTest : public ::testing::TestWithParam<PropsCase> {};

TEST_P(BadPropsTest, AreUnsupported) {
  const PropsCase &c = GetParam();
  std::string out;
  EXPECT_EQ(Decode(c.kind, "\x00\x00\x00\x00", c.props, 100, SIZE_MAX, 100, out), NEngine::kResultUnsupported);
}

// LZMA properties are five bytes, the first being (pb * 5 + lp) * 9 + lc with a maximum of 224;
// 0xe1 is 225, one too many, while the 1 MiB dictionary after it is valid. LZMA2 has one byte up
// to 40, and 0x29 is 41. The explicit lengths keep the zero bytes, at which a plain literal would
// end.
INSTANTIATE_TEST_SUITE_P(Cases, BadPropsTest,
                         ::testing::Values(PropsCase{"LzmaShort", Kind::Lzma, std::string("\x5d\x00\x00", 3)},
                                           PropsCase{"LzmaLcLpPbOutOfRange", Kind::Lzma,
                                                     std::string("\xe1\x00\x00\x10\x00", 5)},
                                           PropsCase{"Lzma2Empty", Kind::Lzma2, std::string()},
                                           PropsCase{"Lzma2DictAbove40", Kind::Lzma2, std::string("\x29", 1)}),
                         [](const ::testing::TestParamInfo<PropsCase> &info) { return info.param.name; });

// A 4 GiB dictionary in the properties of a small stream costs only what
// the stream can use: it decodes even where 4 GiB cannot be had.
TEST(Decoders, HugeDictionaryOfASmallStreamIsHarmless) {
  if (!sfxtest::kAddressLimitUsable)
    GTEST_SKIP() << "the sanitizer's own mappings need the address space";
  const std::string data = sfxtest::TextBytes(5000, 8);
  Encoded lzma = Encode(Kind::Lzma, data);
  // Bytes 1 to 4 are the little-endian dictionary size, now 4 GiB - 1. Byte 0 must stay, since the
  // stream was coded with its lc, lp and pb.
  lzma.props.replace(1, 4, std::string("\xff\xff\xff\xff", 4));
  const Encoded lzma2 = Encode(Kind::Lzma2, data);
  // Encoding is done before this, so only the decoders run under the 1 GiB limit. For LZMA2 the
  // byte 0x28, 40, declares the largest dictionary in place of the encoder's own.
  EXPECT_TRUE(sfxtest::TrueUnderAddressLimit(1ull << 30, [&] {
    std::string out, out2;
    return Decode(Kind::Lzma, lzma.packed, lzma.props, data.size(), SIZE_MAX, 4096, out) == S_OK &&
           out == data &&
           Decode(Kind::Lzma2, lzma2.packed, std::string("\x28", 1), data.size(), SIZE_MAX, 4096, out2) ==
               S_OK &&
           out2 == data;
  }));
}

}  // namespace
}  // namespace sevenztest

namespace sevenztest {
namespace {

// A dictionary the process cannot get (here: under a 1 GiB address-space
// limit) is refused up front instead of failing inside the allocator.
TEST(Decoders, DictionaryBeyondTheMemoryLimitIsRefused) {
  if (!sfxtest::kAddressLimitUsable)
    GTEST_SKIP() << "the sanitizer's own mappings need the address space";
  const std::string props("\x5d\x00\x00\x00\xc0", 5);  // 3 GiB dictionary
  EXPECT_TRUE(sfxtest::TrueUnderAddressLimit(1ull << 30, [&] {
    // The input is empty because creation alone must decide. OutSize is 8 GiB, more than the
    // dictionary, so a small output can't excuse the 3 GiB here as it does for the 5000-byte
    // stream.
    CMemorySource in("", {1});
    CDecoderArgs args;
    args.Props.assign(props.begin(), props.end());
    args.Inputs = {&in};
    args.OutSize = 8ull << 30;
    std::unique_ptr<CByteSource> dec;
    // A refusal must also leave dec null.
    return NEngine::CreateLzmaDecoder(args, dec) == E_OUTOFMEMORY && !dec;
  }));
}

}  // namespace
}  // namespace sevenztest
