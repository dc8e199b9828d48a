// PackInfo, CodersInfo (folders) and SubStreamsInfo records.
#include <algorithm>

#include "engine/sevenz/bit_vectors.h"
#include "engine/sevenz/header_parser.h"

namespace NEngine {
namespace NSevenZip {
namespace {

constexpr uint32_t kMaxCoders = 64;
constexpr uint32_t kMaxCoderStreams = 64;

void SkipData(CInByte &r) { r.Skip(r.ReadNumber()); }

// Skips records until the wanted id; kEnd before it is an error.
void WaitId(CInByte &r, uint64_t id) {
  for (;;) {
    const uint64_t type = r.ReadNumber();
    if (type == id)
      return;
    if (type == NId::kEnd)
      ThrowHeadersError();
    SkipData(r);
  }
}

// Reads records from `type` on up to the end record: digests (for count
// streams) are kept, anything else is skipped. True when digests came.
bool ReadTrailingDigests(CInByte &r, uint64_t type, uint32_t count, std::vector<uint8_t> &defined,
                         std::vector<uint32_t> &crcs) {
  bool seen = false;
  for (; type != NId::kEnd; type = r.ReadNumber()) {
    if (type == NId::kCrc) {
      ReadDigests(r, count, defined, crcs);
      seen = true;
    } else {
      SkipData(r);
    }
  }
  return seen;
}

void ReadPackInfo(CInByte &r, CStreamsInfo &si, CHeaderBudget &budget) {
  si.PackPos = r.ReadNumber();
  // Position and sizes together stay far from wrapping, so every offset
  // computed from them is the one meant.
  if (si.PackPos > UINT64_MAX / 4)
    ThrowHeadersError();
  const uint32_t numPackStreams = r.ReadCount(1);
  // Sizes, offsets and the digests read below.
  budget.Charge(numPackStreams, 2 * sizeof(uint64_t) + 5);
  WaitId(r, NId::kSize);
  si.PackSizes.resize(numPackStreams);
  uint64_t sum = si.PackPos;
  for (uint64_t &size : si.PackSizes) {
    size = r.ReadNumber();
    if (size > UINT64_MAX / 4 - sum)
      ThrowHeadersError();
    sum += size;
  }
  // Digests of the packed streams are not needed to extract.
  std::vector<uint8_t> defined;
  std::vector<uint32_t> crcs;
  ReadTrailingDigests(r, r.ReadNumber(), numPackStreams, defined, crcs);
}

void ReadFolder(CInByte &r, CFolder &f, CHeaderBudget &budget) {
  const uint32_t numCoders = r.ReadCount(1);
  if (numCoders == 0 || numCoders > kMaxCoders)
    ThrowUnsupportedFeature();
  budget.Charge(numCoders, sizeof(CCoderInfo));
  f.Coders.resize(numCoders);
  uint32_t numIn = 0, numOut = 0;
  for (CCoderInfo &c : f.Coders) {
    const uint8_t flags = r.ReadByte();
    // Bit 6 is reserved; bit 7 announces alternative methods, never written.
    if ((flags & 0xC0) != 0)
      ThrowUnsupportedFeature();
    const unsigned idSize = flags & 0x0F;
    if (idSize > 8)
      ThrowUnsupportedFeature();
    c.MethodId = 0;
    for (unsigned i = 0; i < idSize; i++)
      c.MethodId = (c.MethodId << 8) | r.ReadByte();
    if (flags & 0x10) {
      c.NumInStreams = r.ReadCount(0);
      c.NumOutStreams = r.ReadCount(0);
      if (c.NumInStreams > kMaxCoderStreams || c.NumOutStreams > kMaxCoderStreams)
        ThrowUnsupportedFeature();
    }
    if (flags & 0x20) {
      const uint32_t propsSize = r.ReadCount(1);
      budget.Charge(propsSize, 1);
      c.Props.assign(r.Current(), r.Current() + propsSize);
      r.Skip(propsSize);
    }
    numIn += c.NumInStreams;
    numOut += c.NumOutStreams;
  }
  if (numOut == 0)
    ThrowUnsupportedFeature();
  const uint32_t numBindPairs = numOut - 1;
  if (numIn < numBindPairs)
    ThrowHeadersError();
  // Bind pairs, packed-stream indices, unpack sizes and the marks below.
  budget.Charge(uint64_t(numIn) + numOut, sizeof(CBindPair) + sizeof(uint64_t) + 2);
  f.BindPairs.resize(numBindPairs);
  std::vector<uint8_t> inBound(numIn, 0), outBound(numOut, 0);
  for (CBindPair &bp : f.BindPairs) {
    const uint64_t in = r.ReadNumber();
    const uint64_t out = r.ReadNumber();
    if (in >= numIn || out >= numOut || inBound[in] || outBound[out])
      ThrowHeadersError();
    bp.InIndex = static_cast<uint32_t>(in);
    bp.OutIndex = static_cast<uint32_t>(out);
    inBound[in] = outBound[out] = 1;
  }
  const uint32_t numPacked = numIn - numBindPairs;
  if (numPacked == 0)
    ThrowHeadersError();
  if (numPacked == 1) {
    for (uint32_t i = 0; i < numIn; i++)
      if (!inBound[i]) {
        f.PackedStreams.push_back(i);
        break;
      }
  } else {
    for (uint32_t i = 0; i < numPacked; i++) {
      const uint64_t in = r.ReadNumber();
      if (in >= numIn || inBound[in])
        ThrowHeadersError();
      inBound[in] = 1;
      f.PackedStreams.push_back(static_cast<uint32_t>(in));
    }
  }
  for (uint32_t i = 0; i < numOut; i++)
    if (!outBound[i])
      f.MainOutStream = i;
  f.UnpackSizes.resize(numOut);
}

void ReadUnpackInfo(CInByte &r, CStreamsInfo &si, CHeaderBudget &budget) {
  WaitId(r, NId::kFolder);
  const uint32_t numFolders = r.ReadCount(1);
  // The folder, its derived tables, its sub-stream count and digest.
  budget.Charge(numFolders, sizeof(CFolder) + 4 * sizeof(uint32_t) + 2);
  if (r.ReadByte() != 0)
    ThrowUnsupportedFeature();  // folders kept in another stream: never written
  si.Folders.resize(numFolders);
  for (CFolder &f : si.Folders)
    ReadFolder(r, f, budget);
  WaitId(r, NId::kCodersUnpackSize);
  for (CFolder &f : si.Folders)
    for (uint64_t &size : f.UnpackSizes)
      size = r.ReadNumber();
  std::vector<uint8_t> defined;
  std::vector<uint32_t> crcs;
  if (ReadTrailingDigests(r, r.ReadNumber(), numFolders, defined, crcs)) {
    for (uint32_t i = 0; i < numFolders; i++) {
      si.Folders[i].UnpackCrcDefined = defined[i] != 0;
      si.Folders[i].UnpackCrc = crcs[i];
    }
  }
}

void ReadSubStreamsInfo(CInByte &r, CStreamsInfo &si, CHeaderBudget &budget) {
  const size_t numFolders = si.Folders.size();
  si.NumUnpackStreams.assign(numFolders, 1);
  uint64_t type = r.ReadNumber();
  if (type == NId::kNumUnpackStream) {
    for (uint32_t &n : si.NumUnpackStreams)
      n = r.ReadCount(0);
    type = r.ReadNumber();
  }
  uint64_t total = 0, listed = 0;
  for (size_t i = 0; i < numFolders; i++) {
    const uint32_t n = si.NumUnpackStreams[i];
    // Every sub-stream but a folder's last needs a size of at least one
    // byte in the header; that bounds the total.
    if (n > 1) {
      listed += n - 1;
      if (type != NId::kSize || listed > r.Remaining())
        ThrowHeadersError();
    }
    total += n;
  }
  // Size, digest and its mark, kept and read.
  budget.Charge(total, sizeof(uint64_t) + 2 * (sizeof(uint32_t) + 1));
  si.SubStreamSizes.clear();
  si.SubStreamSizes.reserve(static_cast<size_t>(total));
  for (size_t i = 0; i < numFolders; i++) {
    const uint32_t n = si.NumUnpackStreams[i];
    if (n == 0)
      continue;
    const uint64_t folderSize = si.Folders[i].UnpackSize();
    uint64_t sum = 0;
    for (uint32_t j = 1; j < n; j++) {
      const uint64_t size = r.ReadNumber();
      if (size > folderSize - sum)
        ThrowHeadersError();
      sum += size;
      si.SubStreamSizes.push_back(size);
    }
    si.SubStreamSizes.push_back(folderSize - sum);
  }
  if (type == NId::kSize)
    type = r.ReadNumber();

  // Streams whose CRC the folder already gives are not listed again.
  uint32_t numDigests = 0;
  for (size_t i = 0; i < numFolders; i++) {
    const uint32_t n = si.NumUnpackStreams[i];
    if (n != 1 || !si.Folders[i].UnpackCrcDefined)
      numDigests += n;
  }
  si.SubStreamCrcDefined.assign(static_cast<size_t>(total), 0);
  si.SubStreamCrcs.assign(static_cast<size_t>(total), 0);
  std::vector<uint8_t> defined;
  std::vector<uint32_t> crcs;
  if (ReadTrailingDigests(r, type, numDigests, defined, crcs)) {
    size_t k = 0, s = 0;
    for (size_t i = 0; i < numFolders; i++) {
      const uint32_t n = si.NumUnpackStreams[i];
      if (n == 1 && si.Folders[i].UnpackCrcDefined) {
        s++;
        continue;
      }
      for (uint32_t j = 0; j < n; j++, s++, k++) {
        si.SubStreamCrcDefined[s] = defined[k];
        si.SubStreamCrcs[s] = crcs[k];
      }
    }
  }
  // A folder with one stream and a folder CRC: that CRC is the stream's.
  size_t s = 0;
  for (size_t i = 0; i < numFolders; i++) {
    const uint32_t n = si.NumUnpackStreams[i];
    if (n == 1 && si.Folders[i].UnpackCrcDefined) {
      si.SubStreamCrcDefined[s] = 1;
      si.SubStreamCrcs[s] = si.Folders[i].UnpackCrc;
    }
    s += n;
  }
}

// Without a SubStreamsInfo record every folder is one stream.
void DefaultSubStreams(CStreamsInfo &si) {
  const size_t numFolders = si.Folders.size();
  si.NumUnpackStreams.assign(numFolders, 1);
  si.SubStreamSizes.resize(numFolders);
  si.SubStreamCrcDefined.resize(numFolders);
  si.SubStreamCrcs.resize(numFolders);
  for (size_t i = 0; i < numFolders; i++) {
    si.SubStreamSizes[i] = si.Folders[i].UnpackSize();
    si.SubStreamCrcDefined[i] = si.Folders[i].UnpackCrcDefined;
    si.SubStreamCrcs[i] = si.Folders[i].UnpackCrc;
  }
}

}  // namespace

void ParseStreamsInfo(CInByte &r, CStreamsInfo &si, CHeaderBudget &budget) {
  uint64_t type = r.ReadNumber();
  if (type == NId::kPackInfo) {
    ReadPackInfo(r, si, budget);
    type = r.ReadNumber();
  }
  if (type == NId::kUnpackInfo) {
    ReadUnpackInfo(r, si, budget);
    type = r.ReadNumber();
  }
  if (type == NId::kSubStreamsInfo) {
    ReadSubStreamsInfo(r, si, budget);
    type = r.ReadNumber();
  } else {
    DefaultSubStreams(si);
  }
  if (type != NId::kEnd)
    ThrowHeadersError();
  // Every folder's packed streams must exist.
  uint64_t needed = 0;
  for (const CFolder &f : si.Folders)
    needed += f.PackedStreams.size();
  if (needed > si.PackSizes.size())
    ThrowHeadersError();
}

}  // namespace NSevenZip
}  // namespace NEngine
