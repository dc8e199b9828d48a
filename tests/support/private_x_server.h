// An Xvfb of a test's own, on the first free display number, without
// authorization: any local client may connect (another user's too).
#pragma once

#include <string>

namespace sfxtest {

class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();  // kills the server
  PrivateXServer(const PrivateXServer &) = delete;
  PrivateXServer &operator=(const PrivateXServer &) = delete;

  // ":N", or empty when the server did not start.
  const std::string &Display() const { return display_; }
  void Kill();

 private:
  int pid_ = -1;
  std::string display_;
};

}  // namespace sfxtest
