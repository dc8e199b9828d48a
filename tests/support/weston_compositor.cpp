/*
 * Starts weston in a private runtime directory and polls for its socket file for about 30 seconds;
 * running_ records whether it appeared. Clients reach it through the variables from
 * ClientEnvironment.
 */
#include "tests/support/weston_compositor.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace sfxtest {

WestonCompositor::WestonCompositor(const std::string &backend) {
  char tmpl[] = "/tmp/sfx-weston.XXXXXX";
  if (!mkdtemp(tmpl))
    return;
  runtimeDir_ = tmpl;
  chmod(runtimeDir_.c_str(), 0700);
  socket_ = "wayland-sfxtest";
  const std::string log = runtimeDir_ + "/weston.log";
  pid_ = fork();
  if (pid_ == 0) {
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    const std::string backendArg = "--backend=" + backend;
    const std::string socketArg = "--socket=" + socket_;
    const std::string logArg = "--log=" + log;
    execlp("weston", "weston", backendArg.c_str(), socketArg.c_str(), logArg.c_str(), "--no-config",
           "--idle-time=0", "--width=1024", "--height=768", static_cast<char *>(nullptr));
    _exit(127);
  }
  const std::string socketPath = runtimeDir_ + "/" + socket_;
  for (int waited = 0; waited < 30000 && !running_; waited += 50) {
    running_ = Exists(socketPath);
    int status = 0;
    // Weston ended before listening; clearing pid_ keeps Kill from signalling a reaped process.
    if (!running_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    usleep(50000);
  }
  // A snapshot taken once at the end of startup; later log lines are not in it.
  logText_ = Exists(log) ? ReadFile(log) : "";
}

WestonCompositor::~WestonCompositor() {
  // Weston must be gone before its directory is removed, or it could still write there.
  Kill();
  if (!runtimeDir_.empty())
    RemoveTree(runtimeDir_);
}

std::vector<std::string> WestonCompositor::ClientEnvironment() const {
  // The bare "DISPLAY" makes ApplyEnvironment unset that variable.
  return {"XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=" + socket_, "GDK_BACKEND=wayland", "DISPLAY"};
}

void WestonCompositor::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

}  // namespace sfxtest
