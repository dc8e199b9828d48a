// A small ext4 file system in an image file, mounted through a loop
// device for one test: for a file system that keeps blocks reserved for
// root, which a tmpfs never does. Needs mkfs.ext4 and a loop device; a
// test skips when mounted() is false.
#pragma once

#include <string>

namespace sfxtest {

class Ext4Mount {
 public:
  // An image of sizeMiB next to the folder; reservedPercent of its blocks
  // kept for root (mkfs.ext4 -m).
  Ext4Mount(const std::string &where, unsigned sizeMiB, unsigned reservedPercent);
  ~Ext4Mount();
  Ext4Mount(const Ext4Mount &) = delete;
  Ext4Mount &operator=(const Ext4Mount &) = delete;

  bool mounted() const { return mounted_; }
  const std::string &error() const { return error_; }

 private:
  std::string where_;
  std::string image_;
  std::string error_;
  bool mounted_ = false;
};

}  // namespace sfxtest
