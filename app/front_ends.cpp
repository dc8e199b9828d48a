/*
 * Maps the question, extraction and error steps onto silent and terminal mode: silent mode answers
 * yes itself and drops error texts, while both extractions are forwarded to the job's run
 * functions.
 */
#include "app/front_ends.h"

#include <unistd.h>

#include <cstdio>

#include "console/console_out_stream.h"
#include "console/yes_no_question.h"
#include "extract/file_names.h"

bool CSilentFrontEnd::AskToBegin(const UString &, const UString &) { return true; }

CExtractionReport CSilentFrontEnd::Extract(const CExtractionJob &job, CCodecs *codecs) {
  return RunSilentExtraction(job, codecs);
}

void CSilentFrontEnd::ShowError(const UString &) {}

bool CTerminalFrontEnd::AskToBegin(const UString &caption, const UString &message) {
  CConsoleOutStream out;
  out.Attach(stdout, false);
  return AskYesNoQuestion(out, caption, message);
}

CExtractionReport CTerminalFrontEnd::Extract(const CExtractionJob &job, CCodecs *codecs) {
  return RunTerminalExtraction(job, codecs);
}

void CTerminalFrontEnd::ShowError(const UString &message) {
  // Buffered standard output goes out first, so the error line follows it on a shared terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", WideToNarrow(message).c_str());
  std::fflush(stderr);
}

bool TerminalAvailable() { return isatty(0) == 1 && isatty(1) == 1; }
