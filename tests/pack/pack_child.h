// trsfx-pack run as a child process that a test can hold still at known
// points: its standard output is a pipe that may be filled to the brim
// first, so that its first line blocks until the test drains the pipe,
// and it can be stopped and continued. Every wait is bounded; the child
// is killed when the object goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

namespace packtest {

class PackChild {
 public:
  // Starts trsfx-pack with args; standard error goes to errorFile. With
  // fullStdout the output pipe is full before the tool starts.
  PackChild(const std::vector<std::string> &args, const std::string &errorFile, bool fullStdout);
  ~PackChild();
  PackChild(const PackChild &) = delete;
  PackChild &operator=(const PackChild &) = delete;

  // Waits until the tool is blocked writing to its standard output; false
  // when it ended or timeoutMs passed first.
  bool WaitUntilBlockedOnOutput(int timeoutMs);
  // Reads the output pipe from now on, so the tool writes on.
  void DrainOutput();
  // The descriptor number under which the tool has path open, or -1.
  int DescriptorOf(const std::string &path) const;
  // Polls for it until the tool opens path (its descriptor), ends or
  // timeoutMs passes (-1).
  int WaitForDescriptor(const std::string &path, int timeoutMs);
  // The file position of one of its descriptors (-1 when it is closed).
  long long PositionOf(int fd) const;
  // SIGSTOP and wait until it has stopped; SIGCONT.
  bool Stop();
  void Continue();
  // Waits for the end: the exit code (128 + signal), or -1 when timeoutMs
  // passed (the tool is killed then).
  int Wait(int timeoutMs);
  bool Ended() const { return ended_; }
  pid_t Pid() const { return pid_; }

 private:
  bool Reap(int options);

  pid_t pid_ = -1;
  int outRead_ = -1;
  std::thread drain_;
  bool ended_ = false;
  int status_ = -1;
};

}  // namespace packtest
