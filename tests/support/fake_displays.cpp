/*
 * Listens on a loopback TCP port and a Unix socket and counts the connections made to either. The
 * constructor opens both listeners and a stop pipe, then starts a thread in Serve, which sleeps in
 * poll and lets AcceptAll drain the queues. StopAndCount wakes that thread through the pipe, joins
 * it and only then drains once more and closes the descriptors, so the two threads never accept or
 * close at the same time.
 */
#include "tests/support/fake_displays.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace sfxtest {

namespace {

// X display n listens on TCP port 6000 + n.
constexpr int kXBasePort = 6000;

int ListenNonBlocking(int fd) {
  if (fd < 0 || listen(fd, 64) != 0) {
    ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
    return -1;
  }
  // Non-blocking mode is what ends the loop in AcceptAll: accept fails once the queue is empty
  // instead of waiting for another client.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace

FakeDisplays::FakeDisplays(const std::string &socketDir) {
  tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  in.sin_port = 0;  // any free port; ephemeral ports lie far above 6000
  socklen_t len = sizeof(in);
  EXPECT_EQ(bind(tcp_, reinterpret_cast<sockaddr *>(&in), sizeof(in)), 0);
  EXPECT_EQ(getsockname(tcp_, reinterpret_cast<sockaddr *>(&in), &len), 0);
  // A client adds 6000 to the display number again, so port 41234 is published as display 35234.
  displayNumber_ = ntohs(in.sin_port) - kXBasePort;
  EXPECT_GT(displayNumber_, 0);
  tcp_ = ListenNonBlocking(tcp_);

  waylandPath_ = socketDir + "/wayland-fake";
  unix_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  EXPECT_LT(waylandPath_.size(), sizeof(un.sun_path));
  std::strncpy(un.sun_path, waylandPath_.c_str(), sizeof(un.sun_path) - 1);
  EXPECT_EQ(bind(unix_, reinterpret_cast<sockaddr *>(&un), sizeof(un)), 0) << waylandPath_;
  unix_ = ListenNonBlocking(unix_);

  EXPECT_EQ(pipe2(stopPipe_, O_CLOEXEC), 0);
  server_ = std::thread(&FakeDisplays::Serve, this);
}

FakeDisplays::~FakeDisplays() { StopAndCount(); }

std::vector<std::string> FakeDisplays::Environment() const {
  return {"DISPLAY=127.0.0.1:" + std::to_string(displayNumber_), "WAYLAND_DISPLAY=" + waylandPath_};
}

int FakeDisplays::AcceptAll() {
  int accepted = 0;
  for (const int fd : {tcp_, unix_}) {
    for (;;) {
      const int client = fd >= 0 ? accept(fd, nullptr, nullptr) : -1;
      if (client < 0)
        break;
      close(client);
      accepted++;
    }
  }
  return accepted;
}

void FakeDisplays::Serve() {
  for (;;) {
    // poll skips negative descriptors, so a listener that failed to open, held as -1, does not
    // disturb the others.
    pollfd fds[3] = {{tcp_, POLLIN, 0}, {unix_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR)
      return;
    if (fds[2].revents)
      return;
    connections_ += AcceptAll();
  }
}

int FakeDisplays::StopAndCount() {
  // The thread is joinable only until the first join, so a second call, such as the destructor's,
  // just returns the stored count.
  if (server_.joinable()) {
    const char stop = 1;
    EXPECT_EQ(write(stopPipe_[1], &stop, 1), 1);
    server_.join();
    // Connections made but not yet accepted count as well.
    connections_ += AcceptAll();
    for (int *fd : {&tcp_, &unix_, &stopPipe_[0], &stopPipe_[1]}) {
      if (*fd >= 0)
        close(*fd);
      *fd = -1;
    }
    unlink(waylandPath_.c_str());
  }
  return connections_;
}

}  // namespace sfxtest
