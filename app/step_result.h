// How a step of the installer's run reports its outcome: success, or a
// failure with the one-line message the user is shown and the system's
// error number behind it (0 when the step found the fault itself). Exit
// codes are made from it where the run ends; the engine's results
// (HRESULT) become exit codes and messages where extraction returns
// (run_outcome.h).
#pragma once

#include <utility>

#include "common/strings.h"

class CStepResult {
 public:
  CStepResult() = default;  // success
  static CStepResult Failure(UString message, int systemError = 0) {
    CStepResult r;
    r.failed_ = true;
    r.message_ = std::move(message);
    r.systemError_ = systemError;
    return r;
  }

  // A failure with this message, or success when it is empty.
  static CStepResult FailureIfAny(UString message) {
    return message.empty() ? CStepResult() : Failure(std::move(message));
  }

  bool Ok() const { return !failed_; }
  const UString &Message() const { return message_; }
  int SystemError() const { return systemError_; }

 private:
  bool failed_ = false;
  UString message_;
  int systemError_ = 0;
};
