#include "console/console_input.h"

#include <unistd.h>

#include <cerrno>

AString ReadConsoleLine() {
  AString line;
  for (;;) {
    char c;
    const ssize_t n = read(0, &c, 1);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw "Error reading input stream";
    }
    if (n == 0)
      throw "Unexpected end of input stream";
    if (c == '\n')
      return line;
    if (c == 0)
      throw "Illegal character in input stream";
    line.push_back(c);
  }
}
