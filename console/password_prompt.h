// The console password request.
#pragma once

#include "common/strings.h"
#include "common/types.h"

class CConsoleOutStream;

// True at start-up; the installer driver clears it for silent mode, where
// no prompt may ever be shown.
extern bool PasswordPromptEnabled;

// With PasswordPromptEnabled: prints "Enter password (will not be
// echoed):" on out, reads the password from the terminal without echo
// (getpass) and, when verify is set, reads it a second time; on a
// mismatch prints "password verification failed" and fails with E_FAIL.
// Without the flag the password is empty and nothing is printed. The
// password itself is never written anywhere.
HRESULT RequestPassword(CConsoleOutStream *out, bool verify, UString &password);

// With PasswordPromptEnabled: the same question for a person at the
// terminal (console/hidden_line): the prompt shows once echo is off, so
// what is typed after it is neither lost nor echoed. afterWrongPassword:
// the prompt says that the password typed before was wrong. S_OK: asked
// and answered; S_FALSE: the flag is off, nothing is shown and the
// password is empty; E_ABORT: a termination signal came while waiting.
HRESULT RequestPasswordOnTerminal(UString &password, bool afterWrongPassword = false);
