// Model construction and update: restart, new contexts, adding symbols to
// the contexts that escaped, and halving the counts of a full context.
#include "engine/ppmd/ppmd7_model.h"

#include <utility>

namespace NEngine {
namespace NPpmd {

void CModel::Init(unsigned maxOrder) {
  maxOrder_ = maxOrder;
  RestartModel();
  dummySee_.Shift = kPeriodBits;
  dummySee_.Summ = 0;
  dummySee_.Count = 64;
}

void CModel::RestartModel() {
  heap_.Reset();
  for (uint8_t &m : charMask_)
    m = 0;
  escCount_ = 0;

  orderFall_ = maxOrder_;
  initRL_ = static_cast<uint32_t>(-static_cast<int32_t>(maxOrder_ < 12 ? maxOrder_ : 12) - 1);
  runLength_ = initRL_;
  prevSuccess_ = 0;

  // The order-0 context holds all 256 symbols with count 1.
  minContext_ = maxContext_ = static_cast<CContext *>(heap_.AllocContext());
  minContext_->Suffix = 0;
  minContext_->NumStats = 256;
  minContext_->SummFreq = 256 + 1;
  foundState_ = static_cast<CState *>(heap_.TakeLowUnits(256 / 2));
  minContext_->Stats = heap_.Ref(foundState_);
  for (unsigned i = 0; i < 256; i++) {
    CState *s = &foundState_[i];
    s->Symbol = static_cast<uint8_t>(i);
    s->Freq = 1;
    SetSuccessor(s, 0);
  }

  for (unsigned i = 0; i < 128; i++)
    for (unsigned k = 0; k < 8; k++) {
      const uint16_t val = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
      for (unsigned m = 0; m < 64; m += 8)
        binSumm_[i][k + m] = val;
    }
  for (unsigned i = 0; i < 25; i++)
    for (unsigned k = 0; k < 16; k++) {
      CSee &see = see_[i][k];
      see.Shift = kPeriodBits - 4;
      see.Summ = static_cast<uint16_t>((5 * i + 10) << see.Shift);
      see.Count = 4;
    }
}

// Builds the chain of one-symbol contexts that the found symbol leads to,
// from the longest context whose successor is still raw text down to the
// one that already has a real successor. nullptr when memory ran out.
CContext *CModel::CreateSuccessors(bool skip) {
  CContext *c = minContext_;
  const CRef upBranch = GetSuccessor(foundState_);
  __builtin_prefetch(heap_.Ptr(upBranch));  // the text symbol the new contexts start with
  const uint8_t symbol = foundState_->Symbol;
  CState *ps[kMaxOrder + 2];
  unsigned numPs = 0;
  if (!skip)
    ps[numPs++] = foundState_;

  while (c->Suffix != 0) {
    c = Suffix(c);
    // The walk usually goes on: load the next context and its symbols
    // while this one's are searched.
    PrefetchFollowing(c->Suffix);
    CState *s;
    if (c->NumStats != 1) {
      for (s = Stats(c); s->Symbol != symbol; s++) {
      }
    } else {
      s = OneState(c);
    }
    const CRef successor = GetSuccessor(s);
    if (successor != upBranch) {
      c = Ctx(successor);
      if (numPs == 0)
        return c;
      break;
    }
    if (numPs == kMaxOrder + 2)
      return nullptr;  // deeper than any order allows: treat as exhausted
    ps[numPs++] = s;
  }

  // The new contexts all start with the symbol that followed in the text.
  CState upState;
  upState.Symbol = *heap_.Ptr(upBranch);
  SetSuccessor(&upState, upBranch + 1);
  if (c->NumStats == 1) {
    upState.Freq = OneState(c)->Freq;
  } else {
    CState *s;
    for (s = Stats(c); s->Symbol != upState.Symbol; s++) {
    }
    const uint32_t cf = s->Freq - 1u;
    uint32_t s0 = c->SummFreq - c->NumStats - cf;
    if (s0 == 0)
      s0 = 1;  // unreachable with a consistent model; avoids dividing by zero
    upState.Freq = static_cast<uint8_t>(
        1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  }

  do {
    CContext *c1 = static_cast<CContext *>(heap_.AllocContext());
    if (!c1)
      return nullptr;
    c1->NumStats = 1;
    *OneState(c1) = upState;
    c1->Suffix = heap_.Ref(c);
    SetSuccessor(ps[--numPs], heap_.Ref(c1));
    c = c1;
  } while (numPs != 0);
  return c;
}

void CModel::UpdateModel() {
  const unsigned fFreq = foundState_->Freq;
  const uint8_t fSymbol = foundState_->Symbol;
  CRef fSuccessor = GetSuccessor(foundState_);

  // The symbol also gains a little in the next-shorter context.
  if (fFreq < kMaxFreq / 4 && minContext_->Suffix != 0) {
    CContext *c = Suffix(minContext_);
    if (c->NumStats == 1) {
      CState *s = OneState(c);
      if (s->Freq < 32)
        s->Freq++;
    } else {
      CState *s = Stats(c);
      if (s->Symbol != fSymbol) {
        do {
          s++;
        } while (s->Symbol != fSymbol);
        if (s[0].Freq >= s[-1].Freq) {
          std::swap(s[0], s[-1]);
          s--;
        }
      }
      if (s->Freq < kMaxFreq - 9) {
        s->Freq = static_cast<uint8_t>(s->Freq + 2);
        c->SummFreq = static_cast<uint16_t>(c->SummFreq + 2);
      }
    }
  }

  if (orderFall_ == 0) {
    minContext_ = maxContext_ = CreateSuccessors(true);
    if (!minContext_) {
      RestartModel();
      return;
    }
    SetSuccessor(foundState_, heap_.Ref(minContext_));
    return;
  }

  *heap_.Text++ = fSymbol;
  CRef successor = heap_.Ref(heap_.Text);
  if (heap_.Text >= heap_.UnitsStart()) {
    RestartModel();
    return;
  }

  if (fSuccessor != 0) {
    if (fSuccessor <= successor) {
      // Still raw text: build the contexts now.
      CContext *cs = CreateSuccessors(false);
      if (!cs) {
        RestartModel();
        return;
      }
      fSuccessor = heap_.Ref(cs);
    }
    if (--orderFall_ == 0) {
      successor = fSuccessor;
      if (maxContext_ != minContext_)
        heap_.Text--;
    }
  } else {
    SetSuccessor(foundState_, successor);
    fSuccessor = heap_.Ref(minContext_);
  }

  const unsigned ns = minContext_->NumStats;
  const uint32_t s0 = minContext_->SummFreq - ns - (fFreq - 1);

  // Add the symbol to every longer context that escaped.
  for (CContext *c = maxContext_; c != minContext_; c = Suffix(c)) {
    const unsigned ns1 = c->NumStats;
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        // The list fills its units: grow it by one unit.
        const unsigned oldNU = ns1 >> 1;
        const unsigned i = U2I(oldNU);
        if (i != U2I(oldNU + 1)) {
          void *block = heap_.AllocUnits(i + 1);
          if (!block) {
            RestartModel();
            return;
          }
          CState *old = Stats(c);
          std::memcpy(block, old, CHeap::UnitsToBytes(oldNU));
          heap_.InsertNode(old, i);
          c->Stats = heap_.Ref(block);
        }
      }
      c->SummFreq = static_cast<uint16_t>(c->SummFreq + (2 * ns1 < ns) +
                                          2 * ((4 * ns1 <= ns) & (c->SummFreq <= 8 * ns1)));
    } else {
      CState *s = static_cast<CState *>(heap_.AllocUnits(0));
      if (!s) {
        RestartModel();
        return;
      }
      *s = *OneState(c);
      c->Stats = heap_.Ref(s);
      if (s->Freq < kMaxFreq / 4 - 1)
        s->Freq = static_cast<uint8_t>(s->Freq << 1);
      else
        s->Freq = kMaxFreq - 4;
      c->SummFreq = static_cast<uint16_t>(s->Freq + initEsc_ + (ns > 3));
    }
    uint32_t cf = 2 * fFreq * (c->SummFreq + 6u);
    const uint32_t sf = s0 + c->SummFreq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      c->SummFreq = static_cast<uint16_t>(c->SummFreq + 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      c->SummFreq = static_cast<uint16_t>(c->SummFreq + cf);
    }
    CState *s = Stats(c) + ns1;
    SetSuccessor(s, successor);
    s->Symbol = fSymbol;
    s->Freq = static_cast<uint8_t>(cf);
    c->NumStats = static_cast<uint16_t>(ns1 + 1);
  }
  maxContext_ = minContext_ = Ctx(fSuccessor);
}

// Halves all counts of the current context (the found symbol first and
// kept in front), drops symbols whose count became 0 and shrinks the list.
void CModel::Rescale() {
  CState *stats = Stats(minContext_);
  CState *s = foundState_;
  {
    const CState tmp = *s;
    for (; s != stats; s--)
      s[0] = s[-1];
    *s = tmp;
  }
  uint32_t escFreq = minContext_->SummFreq - s->Freq;
  const unsigned adder = (orderFall_ != 0);
  s->Freq = static_cast<uint8_t>((s->Freq + 4u + adder) >> 1);
  uint32_t sumFreq = s->Freq;

  unsigned i = minContext_->NumStats - 1u;
  do {
    escFreq -= (++s)->Freq;
    s->Freq = static_cast<uint8_t>((s->Freq + adder) >> 1);
    sumFreq += s->Freq;
    if (s[0].Freq > s[-1].Freq) {
      CState *s1 = s;
      const CState tmp = *s1;
      do {
        s1[0] = s1[-1];
      } while (--s1 != stats && tmp.Freq > s1[-1].Freq);
      *s1 = tmp;
    }
  } while (--i);

  if (s->Freq == 0) {
    const unsigned numStats = minContext_->NumStats;
    do {
      i++;
    } while ((--s)->Freq == 0);
    escFreq += i;
    minContext_->NumStats = static_cast<uint16_t>(minContext_->NumStats - i);
    if (minContext_->NumStats == 1) {
      CState tmp = *stats;
      do {
        tmp.Freq = static_cast<uint8_t>(tmp.Freq - (tmp.Freq >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      heap_.InsertNode(stats, U2I((numStats + 1) >> 1));
      *(foundState_ = OneState(minContext_)) = tmp;
      return;
    }
    const unsigned n0 = (numStats + 1) >> 1;
    const unsigned n1 = (minContext_->NumStats + 1u) >> 1;
    if (n0 != n1)
      minContext_->Stats = heap_.Ref(heap_.ShrinkUnits(stats, n0, n1));
  }
  minContext_->SummFreq = static_cast<uint16_t>(sumFreq + escFreq - (escFreq >> 1));
  foundState_ = Stats(minContext_);
}

}  // namespace NPpmd
}  // namespace NEngine
