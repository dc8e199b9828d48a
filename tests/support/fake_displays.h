// Stand-ins for display servers that only count the clients that connect:
// an X display on a TCP port of the loopback address and a Wayland socket
// in a scratch directory. Every connection is accepted and closed at once,
// so a client that tries one finds the display refusing it.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace sfxtest {

class FakeDisplays {
 public:
  explicit FakeDisplays(const std::string &socketDir);
  ~FakeDisplays();
  FakeDisplays(const FakeDisplays &) = delete;
  FakeDisplays &operator=(const FakeDisplays &) = delete;

  // DISPLAY and WAYLAND_DISPLAY entries that point at them.
  std::vector<std::string> Environment() const;
  // Stops listening and returns how many connections were made in all,
  // those still waiting to be accepted included.
  int StopAndCount();

 private:
  void Serve();
  int AcceptAll();  // accepts and closes what is waiting; returns the count

  int tcp_ = -1;
  int unix_ = -1;
  int stopPipe_[2] = {-1, -1};
  int displayNumber_ = -1;
  std::string waylandPath_;
  std::atomic<int> connections_{0};
  std::thread server_;
};

}  // namespace sfxtest
