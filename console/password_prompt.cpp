#include "console/password_prompt.h"

#include <unistd.h>

#include <cstring>

#include "console/console_out_stream.h"
#include "extract/file_names.h"

bool PasswordPromptEnabled = true;

namespace {

// Wipes a buffer that held password text.
void Wipe(AString &s) {
  if (!s.empty())
    explicit_bzero(&s[0], s.size());
  s.clear();
}

AString ReadHidden(CConsoleOutStream *out, const char *prompt) {
  if (out) {
    out->Print(prompt);
    out->Flush();
  }
  // The prompt went to our own stream; getpass only reads.
  char *typed = getpass("");
  AString result;
  if (typed) {
    result = typed;
    explicit_bzero(typed, std::strlen(typed));
  }
  return result;
}

}  // namespace

HRESULT RequestPassword(CConsoleOutStream *out, bool verify, UString &password) {
  password.clear();
  if (!PasswordPromptEnabled)
    return S_OK;
  AString first = ReadHidden(out, "Enter password (will not be echoed):");
  if (verify) {
    AString second = ReadHidden(out, "Verify password (will not be echoed) :");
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
