// Symbol decoding: the current context codes the symbol or an escape;
// after an escape the next-shorter context codes it with the symbols
// already excluded, its escape count coming from an SEE context.
#include "engine/ppmd/ppmd7_model.h"

#include <utility>

namespace NEngine {
namespace NPpmd {
namespace {

constexpr int kEndMark = -1;
constexpr int kBroken = -2;
constexpr int kEscaped = -3;  // on to the shorter contexts

unsigned BinMean(unsigned prob) { return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

}  // namespace

void CModel::Update1_0() {
  prevSuccess_ = (2u * foundState_->Freq > minContext_->SummFreq);
  runLength_ += prevSuccess_;
  minContext_->SummFreq = static_cast<uint16_t>(minContext_->SummFreq + 4);
  foundState_->Freq = static_cast<uint8_t>(foundState_->Freq + 4);
  if (foundState_->Freq > kMaxFreq)
    Rescale();
  NextContext();
}

void CModel::Update1() {
  CState *s = foundState_;
  s->Freq = static_cast<uint8_t>(s->Freq + 4);
  minContext_->SummFreq = static_cast<uint16_t>(minContext_->SummFreq + 4);
  if (s[0].Freq > s[-1].Freq) {
    std::swap(s[0], s[-1]);
    foundState_ = --s;
    if (s->Freq > kMaxFreq)
      Rescale();
  }
  NextContext();
}

void CModel::Update2() {
  foundState_->Freq = static_cast<uint8_t>(foundState_->Freq + 4);
  minContext_->SummFreq = static_cast<uint16_t>(minContext_->SummFreq + 4);
  if (foundState_->Freq > kMaxFreq)
    Rescale();
  runLength_ = initRL_;
  UpdateModel();
}

void CModel::UpdateBin() {
  if (foundState_->Freq < 128)
    foundState_->Freq++;
  prevSuccess_ = 1;
  runLength_++;
  NextContext();
}

CSee *CModel::MakeEscFreq(unsigned numMasked, uint32_t *escFreq) {
  const unsigned numStats = minContext_->NumStats;
  if (numStats == 256) {
    *escFreq = 1;
    return &dummySee_;
  }
  const unsigned nonMasked = numStats - numMasked;
  // Unsigned on purpose: a suffix with fewer symbols counts as "more".
  CSee *see = see_[kTables.NS2Indx[nonMasked - 1]] +
              (nonMasked < static_cast<unsigned>(Suffix(minContext_)->NumStats) - numStats) +
              2 * static_cast<unsigned>(minContext_->SummFreq < 11 * numStats) +
              4 * static_cast<unsigned>(numMasked > nonMasked) + hiBitsFlag_;
  const unsigned r = see->Summ >> see->Shift;
  see->Summ = static_cast<uint16_t>(see->Summ - r);
  *escFreq = r + (r == 0);
  return see;
}

// The current context: most symbols end here, so this part is inlined
// into the block loop and keeps no large locals.
inline int CModel::DecodeInContext(CRangeDecoder &rc) {
  if (minContext_->NumStats != 1) {
    CState *s = Stats(minContext_);
    const uint32_t summFreq = minContext_->SummFreq;
    // The first symbol is the likeliest: start loading what follows it.
    PrefetchFollowing(GetSuccessor(s));
    rc.SetTotal(summFreq);
    uint32_t hiCnt = s->Freq;
    if (rc.Below(hiCnt)) {
      rc.Decode(0, s->Freq);
      foundState_ = s;
      const uint8_t symbol = s->Symbol;
      Update1_0();
      return symbol;
    }
    prevSuccess_ = 0;
    unsigned i = minContext_->NumStats - 1u;
    do {
      if (rc.Below(hiCnt += (++s)->Freq)) {
        rc.Decode(hiCnt - s->Freq, s->Freq);
        foundState_ = s;
        const uint8_t symbol = s->Symbol;
        Update1();
        return symbol;
      }
    } while (--i);
    if (!rc.Below(summFreq))
      return kBroken;
    hiBitsFlag_ = kTables.HB2Flag[foundState_->Symbol];
    rc.Decode(hiCnt, summFreq - hiCnt);
    PrefetchFollowing(minContext_->Suffix);  // where the escape leads
    NewMask();
    CState *stats = Stats(minContext_);
    for (CState *p = stats + minContext_->NumStats; p != stats;)
      charMask_[(--p)->Symbol] = escCount_;
  } else {
    CState *s = OneState(minContext_);
    // Most one-symbol contexts predict right: start loading what follows
    // while the suffix's count below is still on its way.
    PrefetchFollowing(GetSuccessor(s));
    hiBitsFlag_ = kTables.HB2Flag[foundState_->Symbol];
    // A count above 128 cannot arise from the update rules; the clamp only
    // keeps the table index in range.
    const unsigned row = s->Freq <= 128 ? s->Freq - 1u : 127u;
    uint16_t &prob = binSumm_[row][prevSuccess_ + kTables.NS2BSIndx[Suffix(minContext_)->NumStats - 1u] +
                                   hiBitsFlag_ + 2 * kTables.HB2Flag[s->Symbol] + ((runLength_ >> 26) & 0x20)];
    if (rc.DecodeBit(prob) == 0) {
      prob = static_cast<uint16_t>(prob + (1u << kIntBits) - BinMean(prob));
      foundState_ = s;
      const uint8_t symbol = s->Symbol;
      UpdateBin();
      return symbol;
    }
    prob = static_cast<uint16_t>(prob - BinMean(prob));
    initEsc_ = kExpEscape[prob >> 10];
    PrefetchFollowing(minContext_->Suffix);  // where the escape leads
    NewMask();
    charMask_[s->Symbol] = escCount_;
    prevSuccess_ = 0;
  }
  return kEscaped;
}

int CModel::DecodeAfterEscape(CRangeDecoder &rc) {
  CState *ps[256];
  for (;;) {
    const unsigned numMasked = minContext_->NumStats;
    do {
      orderFall_++;
      if (minContext_->Suffix == 0)
        return kEndMark;
      minContext_ = Suffix(minContext_);
    } while (minContext_->NumStats == numMasked);
    const unsigned numStats = minContext_->NumStats;
    if (numStats < numMasked)
      return kBroken;
    // The escape estimate reads the suffix, the model update its symbols.
    PrefetchFollowing(minContext_->Suffix);

    const unsigned num = numStats - numMasked;
    uint32_t hiCnt;
    const unsigned n = GatherUnmasked(Stats(minContext_), numStats, num, charMask_, escCount_, ps, &hiCnt);
    if (n != num)
      return kBroken;

    uint32_t freqSum;
    CSee *see = MakeEscFreq(numMasked, &freqSum);
    freqSum += hiCnt;
    rc.SetTotal(freqSum);
    if (rc.Below(hiCnt)) {
      CState **pps = ps;
      for (hiCnt = 0; !rc.Below(hiCnt += (*pps)->Freq); pps++) {
      }
      CState *s = *pps;
      rc.Decode(hiCnt - s->Freq, s->Freq);
      if (see->Shift < kPeriodBits && --see->Count == 0) {
        see->Summ = static_cast<uint16_t>(see->Summ << 1);
        see->Count = static_cast<uint8_t>(3 << see->Shift++);
      }
      foundState_ = s;
      const uint8_t symbol = s->Symbol;
      Update2();
      return symbol;
    }
    if (!rc.Below(freqSum))
      return kBroken;
    rc.Decode(hiCnt, freqSum - hiCnt);
    see->Summ = static_cast<uint16_t>(see->Summ + freqSum);
    for (unsigned k = 0; k < n; k++)
      charMask_[ps[k]->Symbol] = escCount_;
  }
}

size_t CModel::DecodeBlock(CRangeDecoder &rc, uint8_t *out, size_t size, bool *endMark, bool *broken) {
  *endMark = *broken = false;
  for (size_t i = 0; i < size; i++) {
    int symbol = DecodeInContext(rc);
    if (symbol == kEscaped)
      symbol = DecodeAfterEscape(rc);
    if (symbol < 0) {
      *endMark = symbol == kEndMark;
      *broken = symbol == kBroken;
      return i;
    }
    out[i] = static_cast<uint8_t>(symbol);
  }
  return size;
}

}  // namespace NPpmd
}  // namespace NEngine
