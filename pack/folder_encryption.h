// 7zAES encryption of folder streams and of the packed header under one
// password: the key is derived once (no salt), every folder gets a fresh
// random IV, and the stream is padded with zeros to whole AES blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFolderEncryption {
 public:
  // passwordUtf8 is turned into the UTF-16LE bytes the key derivation takes.
  explicit CFolderEncryption(const std::string &passwordUtf8);
  ~CFolderEncryption();
  CFolderEncryption(const CFolderEncryption &) = delete;
  CFolderEncryption &operator=(const CFolderEncryption &) = delete;

  // Starts the next stream with a fresh IV; returns its coder properties.
  std::vector<uint8_t> Begin();
  // Encrypts data, appending every completed block to out.
  void Update(const uint8_t *data, size_t size, std::vector<uint8_t> &out);
  // Pads the last partial block with zeros and appends it.
  void Finish(std::vector<uint8_t> &out);

 private:
  struct CState;
  std::unique_ptr<CState> state_;
};
