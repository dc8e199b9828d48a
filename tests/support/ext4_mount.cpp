/*
 * Formats an image file as ext4 and mounts it in the constructor, then detaches and deletes it in
 * the destructor.
 */
#include "tests/support/ext4_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace sfxtest {

Ext4Mount::Ext4Mount(const std::string &where, unsigned sizeMiB, unsigned reservedPercent)
    : where_(where), image_(where + ".img") {
  MakeDirs(where);
  const ProcessResult made =
      Shell("truncate -s " + std::to_string(sizeMiB) + "M '" + image_ + "' && mkfs.ext4 -q -F -m " +
            std::to_string(reservedPercent) + " '" + image_ + "' 2>&1 && mount -o loop '" + image_ +
            "' '" + where + "' 2>&1");
  // The commands are joined with &&, so exit code 0 means that sizing, formatting and mounting all
  // succeeded.
  mounted_ = made.exitCode == 0;
  if (!mounted_)
    error_ = made.output;
}

Ext4Mount::~Ext4Mount() {
  if (mounted_)
    umount2(where_.c_str(), MNT_DETACH);
  unlink(image_.c_str());
}

}  // namespace sfxtest
