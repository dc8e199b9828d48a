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
// terminal. The terminal itself shows the prompt, only once echo is off
// (anything typed before it is dropped, never shown), so what is typed
// after the prompt is neither lost nor echoed. afterWrongPassword: the
// prompt says that the password typed before was wrong. Returns whether
// the question was asked; without the flag the password is empty and
// nothing is shown.
bool RequestPasswordOnTerminal(UString &password, bool afterWrongPassword = false);
