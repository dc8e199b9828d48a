/*
 * Asks for a password on the console, either through getpass with an optional second entry, or
 * through ReadHiddenLine, which can be interrupted by a termination signal. Both ways clear the
 * result first, honour PasswordPromptEnabled, and wipe their narrow copies once the wide password
 * is made.
 */
#include "console/password_prompt.h"

#include <unistd.h>

#include <cstring>

#include "console/console_out_stream.h"
#include "console/hidden_line.h"
#include "extract/file_names.h"

bool PasswordPromptEnabled = true;

namespace {

// Wipes a buffer that held password text.
void Wipe(AString &s) {
  // clear() only resets the length, so the characters have to be overwritten before it.
  if (!s.empty())
    explicit_bzero(&s[0], s.size());
  s.clear();
}

// getpass: the prompt is written to the terminal after echo is turned off.
AString GetPass(const char *prompt) {
  // getpass returns a static buffer that its next call reuses, so the text is copied out and wiped
  // there. A null return gives an empty password.
  char *typed = getpass(prompt);
  AString result;
  if (typed) {
    result = typed;
    explicit_bzero(typed, std::strlen(typed));
  }
  return result;
}

AString ReadHidden(CConsoleOutStream *out, const char *prompt) {
  if (out) {
    out->Print(prompt);
    // The prompt has no end of line and could stay in the buffer while the read blocks.
    out->Flush();
  }
  // The prompt went to our own stream; getpass only reads.
  return GetPass("");
}

}  // namespace

HRESULT RequestPasswordOnTerminal(UString &password, bool afterWrongPassword) {
  password.clear();
  if (!PasswordPromptEnabled)
    return S_FALSE;
  AString typed;
  const HRESULT result =
      ReadHiddenLine(afterWrongPassword
                         ? "The password is wrong. Enter password again (will not be echoed):"
                         : "Enter password (will not be echoed):",
                     typed);
  // After E_ABORT the password stays empty, as cleared above.
  if (result == S_OK)
    password = NarrowToWide(typed);
  Wipe(typed);
  return result;
}

HRESULT RequestPassword(CConsoleOutStream *out, bool verify, UString &password) {
  password.clear();
  if (!PasswordPromptEnabled)
    return S_OK;
  AString first = ReadHidden(out, "Enter password (will not be echoed):");
  if (verify) {
    AString second = ReadHidden(out, "Verify password (will not be echoed) :");
    // The result is kept so that the second entry can be wiped before branching.
    const bool same = first == second;
    Wipe(second);
    if (!same) {
      Wipe(first);
      if (out) {
        out->Endl();
        out->Print("password verification failed");
        out->Endl();
        out->Flush();
      }
      return E_FAIL;
    }
  }
  password = NarrowToWide(first);
  Wipe(first);
  if (out) {
    out->Endl();
    out->Flush();
  }
  return S_OK;
}
