// Cutting LZMA2 streams at their dictionary resets: where the cuts fall,
// where they must not, and that the pieces decoded apart give the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/lzma/lzma2_pieces.h"
#include "tests/engine/memory_source.h"
#include "tests/engine/sevenz_test_writer.h"
#include "tests/support/test_support.h"

namespace {

using NEngine::CLzma2Piece;

constexpr size_t kPiece = 100000;

struct CStream {
  std::string data;    // what the stream decodes to
  std::string packed;  // the stream
  uint64_t unpackSize = 0;
  uint64_t packSize = 0;
};

// Text, random (stored in uncompressed chunks, whose first one resets the
// dictionary; or text) and text again, one independent stream per part.
CStream ThreeParts(bool storedMiddle = true) {
  CStream s;
  s.data = sfxtest::TextBytes(kPiece, 1) +
           (storedMiddle ? sfxtest::RandomBytes(kPiece, 2) : sfxtest::TextBytes(kPiece, 2)) +
           sfxtest::TextBytes(kPiece, 3);
  std::string props;
  s.packed = sevenztest::EncodeLzma2Resets(s.data, {kPiece}, &props);
  s.unpackSize = s.data.size();
  s.packSize = s.packed.size();
  return s;
}

// Offset of the n-th part's first chunk (the parts' packed sizes are found
// by packing them alone).
size_t PartOffset(const CStream &s, int n) {
  size_t at = 0;
  for (int i = 0; i < n; i++) {
    std::string props;
    at += sevenztest::EncodeLzma2Resets(s.data.substr(i * kPiece, kPiece), {kPiece}, &props).size() - 1;
  }
  return at;
}

std::vector<uint64_t> Split(const CStream &s, uint64_t minPiece, std::vector<CLzma2Piece> *out = nullptr) {
  const NEngine::PackedReader read = [&](uint64_t offset, uint8_t *data, size_t size, size_t *got) {
    *got = offset >= s.packed.size() ? 0 : std::min<size_t>(size, s.packed.size() - offset);
    std::memcpy(data, s.packed.data() + std::min<size_t>(offset, s.packed.size()), *got);
    return S_OK;
  };
  std::vector<CLzma2Piece> pieces;
  EXPECT_EQ(NEngine::SplitLzma2Stream(read, s.packSize, s.unpackSize, minPiece, pieces), S_OK);
  std::vector<uint64_t> sizes;
  uint64_t pack = 0;
  for (const CLzma2Piece &p : pieces) {
    EXPECT_EQ(p.PackOffset, pack);
    pack += p.PackSize;
    sizes.push_back(p.UnpackSize);
  }
  EXPECT_EQ(pack, s.packSize);
  if (out)
    *out = pieces;
  return sizes;
}

struct CSplitCase {
  const char *name;
  std::function<void(CStream &)> change;
  uint64_t minPiece;
  std::vector<uint64_t> expected;
  bool storedMiddle = true;
};

TEST(Lzma2Pieces, CutsFallOnResetsWhereAFreshDecoderCanStart) {
  const std::vector<CSplitCase> cases = {
      {"every reset", [](CStream &) {}, 1, {kPiece, kPiece, kPiece}},
      {"small pieces joined", [](CStream &) {}, kPiece + 1, {2 * kPiece, kPiece}},
      {"sizes disagree with the folder", [](CStream &s) { s.unpackSize++; }, 1, {3 * kPiece + 1}},
      {"no reset at the start",
       [](CStream &s) {
         s.packed[0] = 0x02;  // an uncompressed chunk keeping a dictionary it never had
       },
       1, {3 * kPiece}},
      {"a header past the packed size keeps the rest whole",
       [](CStream &s) { s.packSize = PartOffset(s, 2) + 3; }, 1, {kPiece, 2 * kPiece}, false},
      {"a bad control byte keeps the rest whole",
       [](CStream &s) { s.packed[PartOffset(s, 2)] = 0x03; }, 1, {kPiece, 2 * kPiece}, false},
      {"a stored reset not yet confirmed when the headers stop",
       [](CStream &s) { s.packed[PartOffset(s, 2)] = 0x03; }, 1, {3 * kPiece}},
      {"stored reset followed by a chunk without properties",
       [](CStream &s) {
         // The third part's first chunk keeps the old properties: a fresh
         // decoder could not start at the stored reset before it.
         const size_t at = PartOffset(s, 2);
         ASSERT_EQ(static_cast<uint8_t>(s.packed[at]) & 0xE0, 0xE0);
         s.packed[at] = static_cast<char>((s.packed[at] & 0x1F) | 0xA0);
         s.packed.erase(at + 5, 1);
         s.packSize--;
       },
       1, {3 * kPiece}},
  };
  for (const CSplitCase &c : cases) {
    SCOPED_TRACE(c.name);
    CStream s = ThreeParts(c.storedMiddle);
    c.change(s);
    EXPECT_EQ(Split(s, c.minPiece), c.expected);
  }
}

TEST(Lzma2Pieces, PiecesDecodedApartGiveTheStream) {
  const CStream s = ThreeParts();
  std::vector<CLzma2Piece> pieces;
  ASSERT_EQ(Split(s, 1, &pieces).size(), 3u);
  std::string out;
  for (size_t i = 0; i < pieces.size(); i++) {
    enginetest::CMemorySource in(s.packed.substr(pieces[i].PackOffset, pieces[i].PackSize), {4097, 65536});
    std::unique_ptr<NEngine::CByteSource> dec;
    ASSERT_EQ(NEngine::CreateLzma2PieceDecoder(&in, 16, pieces[i].UnpackSize, i + 1 == pieces.size(), dec),
              S_OK);
    std::string part(pieces[i].UnpackSize, '\0');
    size_t got = 0;
    ASSERT_EQ(NEngine::ReadFull(*dec, reinterpret_cast<uint8_t *>(&part[0]), part.size(), &got), S_OK);
    EXPECT_EQ(got, part.size());
    out += part;
  }
  EXPECT_TRUE(out == s.data);
}

// After the count, each piece is found by walking the headers only as far
// as its end; headers that changed since the count give a data error, not
// pieces that disagree with it.
TEST(Lzma2Pieces, PiecesAreFoundAsTheyAreAskedFor) {
  CStream s = ThreeParts(false);
  uint64_t readTo = 0;
  const NEngine::PackedReader read = [&](uint64_t offset, uint8_t *data, size_t size, size_t *got) {
    *got = offset >= s.packed.size() ? 0 : std::min<size_t>(size, s.packed.size() - offset);
    std::memcpy(data, s.packed.data() + std::min<size_t>(offset, s.packed.size()), *got);
    readTo = std::max<uint64_t>(readTo, offset + *got);
    return S_OK;
  };
  NEngine::CLzma2Splitter splitter(read, s.packSize, s.unpackSize, 1);
  ASSERT_EQ(splitter.Init(), S_OK);
  ASSERT_EQ(splitter.NumPieces(), 3u);
  EXPECT_EQ(readTo, s.packSize);
  readTo = 0;
  CLzma2Piece piece;
  ASSERT_EQ(splitter.Next(piece), S_OK);
  EXPECT_EQ(piece.PackOffset, 0u);
  EXPECT_EQ(piece.PackSize, PartOffset(s, 1));
  EXPECT_EQ(piece.UnpackSize, kPiece);
  EXPECT_GT(readTo, PartOffset(s, 1)) << "the next piece's header was read";
  EXPECT_LT(readTo, PartOffset(s, 2)) << "no further";
  // The third part's header no longer makes sense: the second piece,
  // counted as ending at a cut, runs to the end.
  s.packed[PartOffset(s, 2)] = 0x03;
  EXPECT_EQ(splitter.Next(piece), NEngine::kResultDataError);
}

// A piece whose last chunk hides more packed bytes than it uses decodes
// all its bytes but must not end cleanly, as the whole stream would not.
TEST(Lzma2Pieces, APieceMustEndWhereItsChunksEnd) {
  const CStream s = ThreeParts();
  std::vector<CLzma2Piece> pieces;
  ASSERT_EQ(Split(s, 1, &pieces).size(), 3u);
  // The first piece with a stray byte after its last chunk.
  enginetest::CMemorySource in(s.packed.substr(0, pieces[0].PackSize) + std::string(1, '\x03'));
  std::unique_ptr<NEngine::CByteSource> dec;
  ASSERT_EQ(NEngine::CreateLzma2PieceDecoder(&in, 16, pieces[0].UnpackSize, false, dec), S_OK);
  std::string part(pieces[0].UnpackSize, '\0');
  size_t got = 0;
  EXPECT_EQ(NEngine::ReadFull(*dec, reinterpret_cast<uint8_t *>(&part[0]), part.size(), &got), S_OK);
  EXPECT_TRUE(part == s.data.substr(0, kPiece));
  // The failure comes after the good bytes, as the decoders hand them out.
  uint8_t more = 0;
  EXPECT_EQ(dec->Read(&more, 0, &got), NEngine::kResultDataError);
}

}  // namespace
