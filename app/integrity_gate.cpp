/*
 * Carries a gate's verdict through plain C functions: one side flattens a CStepResult to 0 or 1
 * plus text, the other rebuilds it. The gate is kept in one shared pointer, set before its
 * function is given out.
 */
#include "app/integrity_gate.h"

#include <algorithm>
#include <vector>

#include "common/stop_signal.h"

namespace {

CIntegrityGate *g_handedOver = nullptr;

int AskHandedOver(int beforeProgram, wchar_t *message, size_t capacity) {
  const CStepResult verdict = beforeProgram ? g_handedOver->BeforeProgram() : g_handedOver->BeforeQuestion();
  if (verdict.Ok())
    return 0;
  const UString &answer = verdict.Message();
  // One place is kept for the terminator: capacity 4096 takes at most 4095 characters.
  const size_t n = capacity == 0 ? 0 : std::min(answer.size(), capacity - 1);
  answer.copy(message, n);
  if (capacity != 0)
    message[n] = L'\0';
  return 1;
}

int RunStopOfThisCopy() { return RunStopRequested() ? 1 : 0; }

}  // namespace

// A later call also redirects functions already given out, since they share the pointer.
TrsfxIntegrityFunc HandOverIntegrity(CIntegrityGate *gate) {
  g_handedOver = gate;
  return gate ? AskHandedOver : nullptr;
}

TrsfxRunStopFunc HandOverRunStop() { return RunStopOfThisCopy; }

CStepResult CHandedOverGate::Ask(int beforeProgram) {
  if (!ask_)
    return CStepResult::Failure(L"The installer file could not be checked.");
  // Zeroed, so the text reads as empty if ask_ fails without writing any.
  std::vector<wchar_t> message(4096, L'\0');
  if (ask_(beforeProgram, message.data(), message.size()) == 0)
    return CStepResult();
  return CStepResult::Failure(UString(message.data()));
}
