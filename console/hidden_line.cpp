#include "console/hidden_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/stop_signal.h"
#include "common/wipe.h"

namespace {

void WriteAll(int fd, const char *text, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

// The terminal the line is read from, echo off while it is held.
class CHiddenTerminal {
 public:
  CHiddenTerminal() {
    tty_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    in_ = tty_ >= 0 ? tty_ : 0;
    out_ = tty_ >= 0 ? tty_ : 2;
    if (tcgetattr(in_, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // Anything typed before the prompt is dropped, never shown.
      echoOff_ = tcsetattr(in_, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~CHiddenTerminal() {
    if (echoOff_) {
      tcsetattr(in_, TCSAFLUSH, &saved_);
      // The line feed typed was not shown.
      WriteAll(out_, "\n", 1);
    }
    if (tty_ >= 0)
      close(tty_);
  }
  CHiddenTerminal(const CHiddenTerminal &) = delete;
  CHiddenTerminal &operator=(const CHiddenTerminal &) = delete;

  void Show(const char *text) { WriteAll(out_, text, std::strlen(text)); }

  // One byte of input: 1, 0 at the end of input, -1 after a termination
  // signal or a stop of the run.
  int ReadByte(char &byte) {
    pollfd fds[2] = {{in_, POLLIN, 0}, {StopSignalWakeDescriptor(), POLLIN, 0}};
    for (;;) {
      if (StopRequested())
        return -1;
      if (poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
        return 0;
      if (StopRequested())
        return -1;
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        continue;
      const ssize_t n = read(in_, &byte, 1);
      if (n == 1)
        return 1;
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      return 0;
    }
  }

 private:
  int tty_ = -1;
  int in_ = 0;
  int out_ = 2;
  termios saved_{};
  bool echoOff_ = false;
};

// Appends a byte; when the string must grow, the old buffer is wiped
// before it is given back.
void AppendWiping(AString &line, char byte) {
  if (line.size() == line.capacity()) {
    AString larger;
    larger.reserve(line.capacity() * 2 + 64);
    larger = line;
    WipeString(line);
    line.swap(larger);
  }
  line.push_back(byte);
}

}  // namespace

HRESULT ReadHiddenLine(const char *prompt, AString &line) {
  WipeString(line);
  CHiddenTerminal terminal;
  terminal.Show(prompt);
  char byte = 0;
  for (;;) {
    const int got = terminal.ReadByte(byte);
    if (got < 0) {
      WipeString(line);
      return E_ABORT;
    }
    if (got == 0 || byte == '\n')
      break;
    AppendWiping(line, byte);
  }
  WipeBytes(&byte, 1);
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return S_OK;
}
