// A failure of the tool: reported as one line on standard error, exit 2.
#pragma once

#include <stdexcept>
#include <string>

class CPackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowPackError(const std::string &message);
// "what: system reason" with errno's text.
[[noreturn]] void ThrowSystemError(const std::string &what, int err);
