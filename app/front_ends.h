// The front ends that need no display: silent mode, and the terminal mode
// used when a graphical run cannot open a window.
#pragma once

#include "app/run_sequence.h"

// Asks nothing, shows nothing; reports go to the null device.
class CSilentFrontEnd : public CRunFrontEnd {
 public:
  bool AskToBegin(const UString &caption, const UString &message) override;
  CExtractionReport Extract(const CExtractionJob &job, CCodecs *codecs) override;
  void ShowError(const UString &message) override;
};

// The windows' choices on the terminal: the question on standard output
// with the answer from standard input, a progress line, the password read
// without echo, and the final error as one line on standard error.
class CTerminalFrontEnd : public CRunFrontEnd {
 public:
  bool AskToBegin(const UString &caption, const UString &message) override;
  CExtractionReport Extract(const CExtractionJob &job, CCodecs *codecs) override;
  void ShowError(const UString &message) override;
};

// Whether standard input and standard output are both a terminal.
bool TerminalAvailable();
