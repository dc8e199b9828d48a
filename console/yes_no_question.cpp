/*
 * Asks on the console until the first non-blank character of a line settles it: "  yes" is yes,
 * while "maybe" brings the prompt back.
 */
#include "console/yes_no_question.h"

#include "console/console_input.h"
#include "console/console_out_stream.h"

namespace {

// A blank line gives '\0', which the caller takes as no. '\r' is skipped so that a CRLF line end
// is not read as an answer.
char FirstNonBlank(const AString &line) {
  const size_t pos = line.find_first_not_of(" \t\r");
  return pos == AString::npos ? '\0' : line[pos];
}

}  // namespace

bool AskYesNoQuestion(CConsoleOutStream &out, const UString &caption, const UString &message) {
  out << caption;
  out.Endl();
  if (!message.empty()) {
    out << message;
    out.Endl();
  }
  for (;;) {
    out << "(Y)es / (N)o? ";
    out.Flush();
    AString line;
    if (ReadConsoleLine(line) != S_OK) {
      // End of input (or a read error) is no answer: the safe choice.
      out.Endl();
      out.Flush();
      return false;
    }
    switch (FirstNonBlank(line)) {
      case 'y': case 'Y': return true;
      case 'n': case 'N': case '\0': return false;
      default: break;
    }
  }
}
