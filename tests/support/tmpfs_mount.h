// A small tmpfs mounted on a folder for one test, for file systems that
// are full, tiny or refuse programs. Mounting needs a privilege a machine
// may not grant: a test skips when mounted() is false.
#pragma once

#include <string>

namespace sfxtest {

class TmpfsMount {
 public:
  // Makes the folder when it is missing; options as for mount -o
  // ("size=1m"), flags as for mount(2) (MS_NOEXEC).
  TmpfsMount(const std::string &where, const std::string &options, unsigned long flags = 0);
  ~TmpfsMount();  // unmounts (lazily: a file still open does not stop it)
  TmpfsMount(const TmpfsMount &) = delete;
  TmpfsMount &operator=(const TmpfsMount &) = delete;

  bool mounted() const { return mounted_; }
  const std::string &error() const { return error_; }  // the system's reason mounting failed

 private:
  std::string where_;
  std::string error_;
  bool mounted_ = false;
};

}  // namespace sfxtest
