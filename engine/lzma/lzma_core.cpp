#include "engine/lzma/lzma_core.h"

#include <algorithm>
#include <cstring>

#include "engine/lzma/lzma2_format.h"
#include "engine/lzma/range_steps.h"
#include "engine/prefault.h"

namespace NEngine {
namespace {

using namespace NLzmaRange;

constexpr uint32_t kProbInit = kModelTotal / 2;

// The coder's state: what the last few symbols were. States below
// kLiteralStates follow a literal (the next literal is coded plainly),
// the others a match or a repeat (the next literal is coded against the
// byte at the last distance).
constexpr unsigned kStates = 12;
constexpr unsigned kLiteralStates = 7;
constexpr unsigned StateAfterLiteral(unsigned s) { return s < 4 ? 0 : s < 10 ? s - 3 : s - 6; }
constexpr unsigned StateAfterMatch(unsigned s) { return s < kLiteralStates ? 7 : 10; }
constexpr unsigned StateAfterRep(unsigned s) { return s < kLiteralStates ? 8 : 11; }
constexpr unsigned StateAfterShortRep(unsigned s) { return s < kLiteralStates ? 9 : 11; }
// After a new match only: the states that need its distance decoded.
constexpr bool IsAfterMatch(unsigned s) { return s == 7 || s == 10; }

constexpr unsigned kPosStatesMax = 16;
constexpr unsigned kLenLowBits = 3, kLenMidBits = 3, kLenHighBits = 8;
constexpr unsigned kEndPosModelIndex = 14;
constexpr unsigned kFullDistances = 128;
constexpr unsigned kAlignBits = 4;
constexpr unsigned kMatchMinLen = 2;

// Length coder: choice, choice 2, low trees per position state, mid trees
// per position state, one high tree.
constexpr unsigned kLenChoice = 0;
constexpr unsigned kLenChoice2 = 1;
constexpr unsigned kLenLow = 2;
constexpr unsigned kLenMid = kLenLow + (kPosStatesMax << kLenLowBits);
constexpr unsigned kLenHigh = kLenMid + (kPosStatesMax << kLenMidBits);
constexpr unsigned kLenCoderSize = kLenHigh + (1u << kLenHighBits);

// Offsets of the model's parts in one array of probabilities.
constexpr unsigned kIsMatch = 0;
constexpr unsigned kIsRep = kIsMatch + (kStates << 4);
constexpr unsigned kIsRepG0 = kIsRep + kStates;
constexpr unsigned kIsRepG1 = kIsRepG0 + kStates;
constexpr unsigned kIsRepG2 = kIsRepG1 + kStates;
constexpr unsigned kIsRep0Long = kIsRepG2 + kStates;
constexpr unsigned kPosSlot = kIsRep0Long + (kStates << 4);
constexpr unsigned kSpecPos = kPosSlot + (4u << 6);
constexpr unsigned kAlign = kSpecPos + 1 + kFullDistances - kEndPosModelIndex;
constexpr unsigned kLenCoder = kAlign + (1u << kAlignBits);
constexpr unsigned kRepLenCoder = kLenCoder + kLenCoderSize;
constexpr unsigned kLiteral = kRepLenCoder + kLenCoderSize;
// One literal coder per context (lc bits of the previous byte, lp bits of
// the position): a plain tree of 256 and two more for the matched form.
constexpr size_t kLiteralCoderSize = 0x300;

// The circular dictionary is this much longer than the longest allowed
// distance, and its allocation this much longer again: a match copy may
// then write whole 16-byte blocks past its last byte, over bytes no
// distance can reach, or into the tail.
constexpr size_t kSlack = 32;

// The dictionary's pages are mapped this much at a time ahead of the data.
constexpr size_t kMapStep = size_t(1) << 20;

}  // namespace

CLzmaCore::CLzmaCore(uint32_t dictSize)
    : circleSize_(std::max(dictSize, kMinDictionary) + kSlack), dictionarySize_(std::max(dictSize, kMinDictionary)) {
  // Mapped as the data reaches it (see MapAhead): a stream may declare a
  // dictionary far larger than what it fills.
  dict_.reset(new uint8_t[circleSize_ + kSlack]);
  std::memset(dict_.get() + circleSize_, 0, kSlack);
}

CLzmaCore::~CLzmaCore() = default;

bool CLzmaCore::SetProperties(uint8_t props) {
  CLzmaProperties p;
  if (!SplitLzmaProperties(props, p))
    return false;
  lc_ = p.Lc;
  lp_ = p.Lp;
  pb_ = p.Pb;
  const size_t size = kLiteral + (kLiteralCoderSize << (lc_ + lp_));
  if (size > probsSize_) {
    probs_.reset(new uint16_t[size]);
    probsSize_ = size;
  }
  return true;
}

void CLzmaCore::ResetDictionary() {
  pos_ = 0;
  dict_[circleSize_ - 1] = 0;
  filled_ = 0;
  pendingLen_ = 0;
}

void CLzmaCore::ResetState() {
  const size_t size = kLiteral + (kLiteralCoderSize << (lc_ + lp_));
  std::fill(probs_.get(), probs_.get() + size, static_cast<uint16_t>(kProbInit));
  state_ = 0;
  reps_[0] = reps_[1] = reps_[2] = reps_[3] = 0;
  pendingLen_ = 0;
}

bool CLzmaCore::StartRange(const uint8_t *in) {
  range_ = 0xFFFFFFFFu;
  code_ = (uint32_t(in[1]) << 24) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 8) | in[4];
  return in[0] == 0 && code_ != range_;
}

void CLzmaCore::MapAhead(size_t end) {
  if (end <= mapped_)
    return;
  const size_t to = std::min(circleSize_, std::max(end, mapped_ + kMapStep));
  PrefaultForWriting(dict_.get() + mapped_, to - mapped_);
  mapped_ = to;
}

void CLzmaCore::FinishRange(const uint8_t **in) {
  if (range_ < kTop) {
    range_ <<= 8;
    code_ = (code_ << 8) | *(*in)++;
  }
}

void CLzmaCore::AppendUncompressed(const uint8_t *data, size_t size) {
  MapAhead(pos_ + size);
  std::memcpy(dict_.get() + pos_, data, size);
  pos_ += size;
  filled_ += size;
  total_ += size;
}

// The hot loop keeps everything in locals; these macros work on them.
#define LZMA_NORMALIZE Normalize(range, code, in)

// Decodes one bit with probability *p and branches on it, as
// LZMA_BIT_IF(p) <bit 0> LZMA_BIT_ELSE(p) <bit 1> LZMA_BIT_END.
#define LZMA_BIT_IF(p) \
  LZMA_NORMALIZE;      \
  bound = (range >> kModelBits) * *(p); \
  if (code < bound) {  \
    range = bound;     \
    *(p) = static_cast<uint16_t>(*(p) + ((kModelTotal - *(p)) >> kMoveBits));
#define LZMA_BIT_ELSE(p) \
  } else {               \
    range -= bound;      \
    code -= bound;       \
    *(p) = static_cast<uint16_t>(*(p) - (*(p) >> kMoveBits));
#define LZMA_BIT_END }

// Decodes one bit into the low bit of `sym` (shifted up) without a
// branch on it: the literals, the length and distance-slot trees, the low
// distance bits. With the steps as conditional moves this beats branching
// on the bit for each of them, on x86 code and on text.
#define LZMA_BIT_MASK(p, sym)                             \
  {                                                       \
    LZMA_NORMALIZE;                                       \
    sym = (sym << 1) + DecodeBit(range, code, (p));       \
  }

// A bit tree of `bits` levels over probs[1 ...]; the result in `sym`
// (without its leading 1).
#define LZMA_TREE(probs, bits, sym)          \
  {                                          \
    sym = 1;                                 \
    for (unsigned t_ = 0; t_ < (bits); t_++) \
      LZMA_BIT_MASK((probs) + sym, sym);     \
    sym -= 1u << (bits);                     \
  }

CLzmaCore::EResult CLzmaCore::Decode(const uint8_t **inPtr, const uint8_t *inMark, size_t outLimit,
                                     size_t *produced) {
  const uint8_t *in = *inPtr;
  uint8_t *const dict = dict_.get();
  const size_t circleSize = circleSize_;
  const size_t start = pos_;
  size_t pos = pos_;
  const size_t limit = pos + std::min(outLimit, circleSize - pos);
  MapAhead(limit);
  uint32_t range = range_, code = code_, bound;
  uint32_t state = state_;
  uint32_t rep0 = reps_[0], rep1 = reps_[1], rep2 = reps_[2], rep3 = reps_[3];
  uint16_t *const probs = probs_.get();
  const uint32_t pbMask = (1u << pb_) - 1;
  const uint32_t lpMask = (1u << lp_) - 1;
  const unsigned lc = lc_;
  // Bytes before `pos` that a distance may reach, once pos - start is added.
  const uint64_t filledAtStart = filled_;
  const uint64_t totalAtStart = total_ - start;  // total position = totalAtStart + pos
  EResult result = kOk;
  uint32_t len = pendingLen_;

  // A local: byte stores into the dictionary could alias a member.
  const uint64_t dictionarySize = dictionarySize_;
  auto available = [&](size_t p) -> uint64_t {
    const uint64_t f = filledAtStart + (p - start);
    return f < dictionarySize ? f : dictionarySize;
  };

  // Copies `len` bytes from distance rep0 + 1, up to the limit; what the
  // limit cuts stays in `len`.
  auto copyMatch = [&]() {
    const size_t n = std::min<size_t>(len, limit - pos);
    const size_t dist = size_t(rep0) + 1;
    size_t src = pos >= dist ? pos - dist : pos + circleSize - dist;
    uint8_t *d = dict + pos;
    len -= static_cast<uint32_t>(n);
    if (src + n <= circleSize) {
      const uint8_t *s = dict + src;
      if (dist >= 16) {
        for (size_t i = 0; i < n; i += 16)
          std::memcpy(d + i, s + i, 16);
      } else if (dist == 1) {
        std::memset(d, *s, n);
      } else {
        for (size_t i = 0; i < n; i++)
          d[i] = s[i];
      }
    } else {
      for (size_t i = 0; i < n; i++) {
        d[i] = dict[src];
        if (++src == circleSize)
          src = 0;
      }
    }
    pos += n;
  };

  if (len != 0)
    copyMatch();

  while (pos < limit && in <= inMark) {
    const uint32_t posState = static_cast<uint32_t>(totalAtStart + pos) & pbMask;
    uint16_t *p = probs + kIsMatch + (state << 4) + posState;
    LZMA_BIT_IF(p)
      // A literal.
      // After a reset the byte before position 0 reads as 0.
      const uint32_t prevByte = pos != 0 ? dict[pos - 1] : dict[circleSize - 1];
      uint16_t *lit = probs + kLiteral +
                      kLiteralCoderSize * (((static_cast<uint32_t>(totalAtStart + pos) & lpMask) << lc) + (prevByte >> (8 - lc)));
      uint32_t sym = 1;
      if (state < kLiteralStates) {
        for (unsigned i = 0; i < 8; i++)
          LZMA_BIT_MASK(lit + sym, sym);
      } else {
        const size_t dist = size_t(rep0) + 1;
        uint32_t match = dict[pos >= dist ? pos - dist : pos + circleSize - dist];
        // Bits are coded against the byte at the last distance until one
        // differs, then plainly. `offs` is 0x100 while they agree and 0
        // after: the probability is lit[0x100 + 0x100 * matchBit + sym]
        // while they agree, lit[sym] after, chosen without a branch.
        uint32_t offs = 0x100;
        for (unsigned i = 0; i < 8; i++) {
          match <<= 1;
          const uint32_t agreeing = offs;
          offs &= match;  // the match bit, while they agree
          LZMA_BIT_MASK(lit + offs + agreeing + sym, sym);
          // A 0 agrees with a match bit of 0, a 1 with a 1 (offs kept).
          offs ^= agreeing & ((sym & 1) - 1u);
        }
      }
      state = StateAfterLiteral(state);
      dict[pos++] = static_cast<uint8_t>(sym);
      continue;
    LZMA_BIT_ELSE(p)
    LZMA_BIT_END
    // A match of some kind.
    uint16_t *lenCoder;
    p = probs + kIsRep + state;
    LZMA_BIT_IF(p)
      // A new distance.
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      state = StateAfterMatch(state);
      lenCoder = probs + kLenCoder;
    LZMA_BIT_ELSE(p)
      if (available(pos) == 0) {
        result = kDataError;
        break;
      }
      p = probs + kIsRepG0 + state;
      LZMA_BIT_IF(p)
        p = probs + kIsRep0Long + (state << 4) + posState;
        LZMA_BIT_IF(p)
          // One byte from the last distance.
          state = StateAfterShortRep(state);
          const size_t dist = size_t(rep0) + 1;
          dict[pos] = dict[pos >= dist ? pos - dist : pos + circleSize - dist];
          pos++;
          continue;
        LZMA_BIT_ELSE(p)
        LZMA_BIT_END
      LZMA_BIT_ELSE(p)
        uint32_t dist;
        p = probs + kIsRepG1 + state;
        LZMA_BIT_IF(p)
          dist = rep1;
        LZMA_BIT_ELSE(p)
          p = probs + kIsRepG2 + state;
          LZMA_BIT_IF(p)
            dist = rep2;
          LZMA_BIT_ELSE(p)
            dist = rep3;
            rep3 = rep2;
          LZMA_BIT_END
          rep2 = rep1;
        LZMA_BIT_END
        rep1 = rep0;
        rep0 = dist;
      LZMA_BIT_END
      state = StateAfterRep(state);
      lenCoder = probs + kRepLenCoder;
    LZMA_BIT_END

    // The length.
    uint32_t sym;
    p = lenCoder + kLenChoice;
    LZMA_BIT_IF(p)
      LZMA_TREE(lenCoder + kLenLow + (posState << kLenLowBits), kLenLowBits, sym);
    LZMA_BIT_ELSE(p)
      p = lenCoder + kLenChoice2;
      LZMA_BIT_IF(p)
        LZMA_TREE(lenCoder + kLenMid + (posState << kLenMidBits), kLenMidBits, sym);
        sym += 1u << kLenLowBits;
      LZMA_BIT_ELSE(p)
        LZMA_TREE(lenCoder + kLenHigh, kLenHighBits, sym);
        sym += (1u << kLenLowBits) + (1u << kLenMidBits);
      LZMA_BIT_END
    LZMA_BIT_END
    len = sym;

    if (IsAfterMatch(state)) {
      // The distance of a new match.
      const uint32_t lenState = len < 3 ? len : 3;
      uint32_t slot;
      LZMA_TREE(probs + kPosSlot + (lenState << 6), 6, slot);
      if (slot < 4) {
        rep0 = slot;
      } else {
        const unsigned direct = (slot >> 1) - 1;
        uint32_t dist = (2 | (slot & 1)) << direct;
        if (slot < kEndPosModelIndex) {
          uint16_t *base = probs + kSpecPos + dist - slot;
          uint32_t m = 1;
          for (unsigned i = 0; i < direct; i++) {
            LZMA_BIT_MASK(base + m, m);
            dist += (m & 1) << i;
          }
        } else {
          uint32_t high = 0;
          for (unsigned i = direct - kAlignBits; i != 0; i--) {
            LZMA_NORMALIZE;
            high = (high << 1) + DecodeDirectBit(range, code);
          }
          dist += high << kAlignBits;
          uint32_t m = 1;
          uint32_t align = 0;
          for (unsigned i = 0; i < kAlignBits; i++) {
            LZMA_BIT_MASK(probs + kAlign + m, m);
            align |= (m & 1) << i;
          }
          dist += align;
        }
        rep0 = dist;
        if (rep0 == 0xFFFFFFFFu) {
          result = kEndMarker;
          break;
        }
      }
    }
    if (rep0 >= available(pos)) {
      result = kDataError;
      break;
    }
    len += kMatchMinLen;
    copyMatch();
  }

  *inPtr = in;
  *produced = pos - start;
  filled_ += pos - start;
  total_ += pos - start;
  pos_ = pos;
  range_ = range;
  code_ = code;
  state_ = state;
  reps_[0] = rep0;
  reps_[1] = rep1;
  reps_[2] = rep2;
  reps_[3] = rep3;
  pendingLen_ = result == kOk ? len : 0;
  return result;
}

#undef LZMA_TREE
#undef LZMA_BIT_MASK
#undef LZMA_BIT_END
#undef LZMA_BIT_ELSE
#undef LZMA_BIT_IF
#undef LZMA_NORMALIZE

}  // namespace NEngine
