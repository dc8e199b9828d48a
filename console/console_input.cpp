/*
 * Reads an answer line from descriptor 0 byte by byte and turns its failure codes into messages.
 */
#include "console/console_input.h"

#include <unistd.h>

#include <cerrno>

HRESULT ReadConsoleLine(AString &line) {
  line.clear();
  for (;;) {
    char c;
    const ssize_t n = read(0, &c, 1);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return ResultFromErrno();
    }
    // Input that ends without '\n' fails as well, even when line already holds characters.
    if (n == 0)
      return E_ABORT;
    if (c == '\n')
      return S_OK;
    if (c == 0)
      return E_INVALIDARG;
    line.push_back(c);
  }
}

const char *ConsoleInputErrorText(HRESULT result) {
  if (result == E_ABORT)
    return "Unexpected end of input stream";
  if (result == E_INVALIDARG)
    return "Illegal character in input stream";
  return "Error reading input stream";
}
