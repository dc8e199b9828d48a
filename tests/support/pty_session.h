// A program run on a real pseudo-terminal, driven as a person at a
// terminal would: read what it shows, type, wait for its end.
#pragma once

#include <string>
#include <vector>

namespace sfxtest {

class PtySession {
 public:
  // Starts argv[0] (search path) as a session leader whose controlling
  // terminal, standard input, output and error are the pseudo-terminal.
  // extraEnv as for ApplyEnvironment.
  PtySession(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv);
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession &) = delete;
  PtySession &operator=(const PtySession &) = delete;

  // Reads until what was shown from offset from on holds text; false when
  // timeoutMs passes or the program closes the terminal first.
  bool WaitFor(const std::string &text, int timeoutMs, size_t from = 0);
  // Types keys ("\r" is the Enter key, "\x04" end of input).
  void Type(const std::string &keys);
  // Waits for the program to end, reading the rest of what it shows;
  // returns its exit status (128 + signal), or -1 after timeoutMs.
  int Wait(int timeoutMs);
  // Everything the program showed so far (line ends as "\r\n").
  const std::string &Shown() const { return shown_; }
  // Whether the terminal echoes what is typed (a program that turned echo
  // off must turn it on again).
  bool Echoes() const;
  int Pid() const { return pid_; }

 private:
  // Reads what is available within timeoutMs; false once the terminal is closed.
  bool ReadSome(int timeoutMs);

  int master_ = -1;
  int pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::string shown_;
};

}  // namespace sfxtest
