// What the run sequence asks of the installer check (app/installer_check.h)
// before the question and before the program: success to go on, else a
// failure whose message ends the run. The graphical part cannot link the check
// (it works on GMP's numbers, which a portable build has only as a static
// library that is not position-independent), so it asks the stub's check
// through plain C functions handed over with the rest
// (graphical/handoff.h).
#pragma once

#include <cstddef>

#include "app/step_result.h"
#include "common/strings.h"

class CIntegrityGate {
 public:
  virtual ~CIntegrityGate() = default;
  virtual CStepResult BeforeQuestion() = 0;
  virtual CStepResult BeforeProgram() = 0;
};

extern "C" {
// Asks a gate (beforeProgram: 0 before the question, 1 before the
// program): 0 to go on; 1 with the message, cut to fit and terminated,
// in message[capacity].
typedef int (*TrsfxIntegrityFunc)(int beforeProgram, wchar_t *message, size_t capacity);
// Whether the run was asked to stop (common/stop_signal.h RequestRunStop).
typedef int (*TrsfxRunStopFunc)(void);
}

// The functions that ask this copy's gate (null for no gate) and run
// stop; the gate must outlive their use.
TrsfxIntegrityFunc HandOverIntegrity(CIntegrityGate *gate);
TrsfxRunStopFunc HandOverRunStop();

// A gate over a handed-over function; without one every run is refused.
class CHandedOverGate : public CIntegrityGate {
 public:
  explicit CHandedOverGate(TrsfxIntegrityFunc ask) : ask_(ask) {}
  CStepResult BeforeQuestion() override { return Ask(0); }
  CStepResult BeforeProgram() override { return Ask(1); }

 private:
  CStepResult Ask(int beforeProgram);
  TrsfxIntegrityFunc ask_;
};
