// A real Wayland compositor (Weston) of a test's own: nested in the X
// display of the test run (a seat with keyboard and pointer), or headless
// (no seat at all). Its socket is in a private runtime directory.
#pragma once

#include <string>
#include <vector>

namespace sfxtest {

class WestonCompositor {
 public:
  // backend: "x11-backend.so" or "headless-backend.so".
  explicit WestonCompositor(const std::string &backend);
  ~WestonCompositor();  // kills the compositor
  WestonCompositor(const WestonCompositor &) = delete;
  WestonCompositor &operator=(const WestonCompositor &) = delete;

  // True once the compositor listens on its socket.
  bool Running() const { return running_; }
  const std::string &Log() const { return logText_; }
  // The variables a client needs to use it, and no X display.
  std::vector<std::string> ClientEnvironment() const;
  void Kill();

 private:
  std::string runtimeDir_;
  std::string socket_;
  std::string logText_;
  int pid_ = -1;
  bool running_ = false;
};

}  // namespace sfxtest
