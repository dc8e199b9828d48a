#include "pack/password_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "common/wipe.h"
#include "pack/pack_error.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// For the signal handler: the terminal and its settings before the prompt.
int g_Tty = -1;
termios g_Saved;

void RestoreEchoAndDie(int sig) {
  tcsetattr(g_Tty, TCSAFLUSH, &g_Saved);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Echo off for its lifetime; the signals above restore it before they
// end the tool.
class CEchoOff {
 public:
  CEchoOff(int tty, const termios &saved) {
    g_Tty = tty;
    g_Saved = saved;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = RestoreEchoAndDie;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); i++)
      sigaction(kSignals[i], &sa, &old_[i]);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  ~CEchoOff() {
    tcsetattr(g_Tty, TCSAFLUSH, &g_Saved);
    for (size_t i = 0; i < std::size(kSignals); i++)
      sigaction(kSignals[i], &old_[i], nullptr);
    g_Tty = -1;
  }
  CEchoOff(const CEchoOff &) = delete;
  CEchoOff &operator=(const CEchoOff &) = delete;

 private:
  struct sigaction old_[std::size(kSignals)];
};

void Show(int tty, const char *text) {
  if (write(tty, text, std::strlen(text)) < 0) {
    // Nothing to do: the read that follows fails the same way.
  }
}

// One line typed on the terminal, without its line end.
std::string ReadLine(int tty) {
  std::string line;
  line.reserve(kMaxPasswordBytes + 1);  // never moved: no copies left behind
  char c = 0;
  for (;;) {
    const ssize_t n = read(tty, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || c == '\n')
      break;
    if (line.size() <= kMaxPasswordBytes)
      line += c;
  }
  c = 0;
  return line;
}

}  // namespace

std::string PromptPassword() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0)
    ThrowPackError("-p -: no terminal to type the password on (give it with --password-file FILE)");
  termios saved;
  if (tcgetattr(tty, &saved) != 0) {
    const int err = errno;
    close(tty);
    ThrowSystemError("-p -: cannot use the terminal", err);
  }
  std::string password;
  {
    CEchoOff quiet(tty, saved);
    Show(tty, "Password: ");
    password = ReadLine(tty);
  }
  Show(tty, "\n");  // the Enter key was not echoed
  close(tty);
  if (password.empty() || password.size() > kMaxPasswordBytes) {
    const bool empty = password.empty();
    WipeString(password);
    ThrowPackError(empty ? "-p -: no password typed"
                         : "-p -: the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
  }
  return password;
}
