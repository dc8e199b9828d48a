// The run sequence shared by every mode: configuration, the opening
// question, the temporary directory, extraction, the program and the
// clean-up. What the user sees and how the archive is extracted belong to
// a front end, one per mode (silent, graphical, terminal).
#pragma once

#include "app/command_line.h"
#include "app/extraction_run.h"
#include "app/run_outcome.h"
#include "common/strings.h"

class CRunFrontEnd {
 public:
  virtual ~CRunFrontEnd() = default;
  // The BeginPrompt question: the question text is the caption and the
  // Title the message. True only for yes.
  virtual bool AskToBegin(const UString &caption, const UString &message) = 0;
  virtual CExtractionReport Extract(const CExtractionJob &job, CCodecs *codecs) = 0;
  // The one error message at the end of a failed run.
  virtual void ShowError(const UString &message) = 0;
};

class CIntegrityGate;

// What the process start-up settled before the run.
struct CStubStart {
  int Argc = 0;
  char **Argv = nullptr;  // the 8-bit arguments as SplitCommandLine left them
  CStubOptions Options;
  // The configuration block of the own file, read at start-up (the
  // graphical part of the stub cannot read it: see graphical/part_run.h).
  bool ConfigRead = false;  // false: the file could not be read
  AString ConfigText;       // empty when the file has no block
  // The installer check (app/integrity_gate.h), started at start-up; the
  // run fails without one.
  CIntegrityGate *Integrity = nullptr;
};

// Runs the whole sequence and returns the exit code (the password of the
// options is wiped on the way). Whatever happens, the temporary directory
// is gone when it returns; after a termination signal the process ends
// as killed by it.
int RunInstallerSequence(CStubStart &start, CRunFrontEnd &ui);

// The temporary directory of the run in progress: empty before it is
// created and once it is removed. For ends of the process that bypass the
// sequence.
const UString &ActiveRunTempDir();
