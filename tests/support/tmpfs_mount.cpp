/*
 * Mounts a tmpfs in the constructor and detaches it in the destructor; mounted_ carries the
 * outcome between them, and error_ keeps the errno text of a failed mount.
 */
#include "tests/support/tmpfs_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "tests/support/test_support.h"

namespace sfxtest {

TmpfsMount::TmpfsMount(const std::string &where, const std::string &options, unsigned long flags)
    : where_(where) {
  MakeDirs(where);
  mounted_ = mount("tmpfs", where.c_str(), "tmpfs", flags, options.c_str()) == 0;
  if (!mounted_)
    error_ = std::strerror(errno);
}

TmpfsMount::~TmpfsMount() {
  if (mounted_)
    umount2(where_.c_str(), MNT_DETACH);
}

}  // namespace sfxtest
