/*
 * Turns both kinds of failure into CPackError, which main catches.
 */
#include "pack/pack_error.h"

#include <cstring>

void ThrowPackError(const std::string &message) { throw CPackError(message); }

void ThrowSystemError(const std::string &what, int err) {
  throw CPackError(what + ": " + std::strerror(err));
}
