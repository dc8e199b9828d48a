/*
 * Delivers the entries of one planned folder as a single continuous stream, passed through the
 * folder's branch filter. Read hands out converted bytes from a buffer, which ReadRaw refills and
 * Convert filters in place. ReadRaw walks through the items in order, with OpenItem and CloseItem
 * around each one, and updates the item's checksum. A file's size and modification time are
 * compared with the scan on opening and with the opening state on closing, and a difference stops
 * the packing.
 */
#include "pack/folder_reader.h"

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack/pack_error.h"

namespace {
constexpr size_t kBufferSize = size_t(1) << 20;
}

CFolderReader::CFolderReader(const std::vector<CSourceEntry> &entries, const CPlannedFolder &folder)
    : entries_(entries), folder_(folder), crcs_(folder.Items.size(), 0), buf_(kBufferSize) {}

// Closes the file that is still open when an exception ends the reading halfway through an item.
CFolderReader::~CFolderReader() {
  if (fd_ >= 0)
    close(fd_);
}

namespace {

bool SameAsScanned(const struct stat &st, const CSourceEntry &e) {
  return static_cast<uint64_t>(st.st_size) == e.Size && st.st_mtim.tv_sec == e.MTimeSec &&
         static_cast<uint32_t>(st.st_mtim.tv_nsec) == e.MTimeNsec;
}

bool Unchanged(const struct stat &before, const struct stat &after) {
  return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

[[noreturn]] void ThrowChanged(const CSourceEntry &e) {
  ThrowPackError(e.FullPath + " changed while it was packed");
}

}  // namespace

// A name swapped after the scan for a link, a directory or a FIFO is
// refused: O_NOFOLLOW fails on a link, O_NONBLOCK keeps a FIFO without a
// writer from blocking the open, and fstat tells the rest.
void CFolderReader::OpenItem() {
  const CSourceEntry &e = entries_[folder_.Items[item_]];
  itemDone_ = 0;
  // A separate flag is needed because a link is open without a descriptor: its data is the target
  // text from the scan, and CloseItem then has no status to compare.
  itemOpen_ = true;
  if (e.Kind != EEntryKind::kFile)
    return;
  fd_ = open(e.FullPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0 && errno == ELOOP)
    ThrowPackError(e.FullPath + " is no longer a regular file");
  if (fd_ < 0)
    ThrowSystemError("cannot open " + e.FullPath, errno);
  if (fstat(fd_, &opened_) != 0)
    ThrowSystemError("cannot read " + e.FullPath, errno);
  if (!S_ISREG(opened_.st_mode))
    ThrowPackError(e.FullPath + " is no longer a regular file");
  if (!SameAsScanned(opened_, e))
    ThrowChanged(e);
}

// The whole length has been read: a file that grew, or was written to in
// place, shows it in its status now.
void CFolderReader::CloseItem() {
  const CSourceEntry &e = entries_[folder_.Items[item_]];
  if (fd_ >= 0) {
    struct stat now;
    if (fstat(fd_, &now) != 0)
      ThrowSystemError("cannot read " + e.FullPath, errno);
    if (!Unchanged(opened_, now))
      ThrowChanged(e);
    close(fd_);
    fd_ = -1;
  }
  itemOpen_ = false;
  item_++;
}

// Returns less than size only at the folder's end; a short read from a file just makes the loop go
// round again. One call may span several items.
size_t CFolderReader::ReadRaw(uint8_t *dst, size_t size) {
  size_t done = 0;
  while (done < size && item_ < folder_.Items.size()) {
    if (!itemOpen_)
      OpenItem();
    const CSourceEntry &e = entries_[folder_.Items[item_]];
    const uint64_t left = e.Size - itemDone_;
    // Never asks for more than the scanned size, so bytes added to a file do not enter the stream;
    // CloseItem then notices the growth.
    size_t want = size - done < left ? size - done : static_cast<size_t>(left);
    if (e.Kind == EEntryKind::kLink) {
      std::memcpy(dst + done, e.LinkTarget.data() + itemDone_, want);
    } else if (want != 0) {
      const ssize_t n = read(fd_, dst + done, want);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        ThrowSystemError("cannot read " + e.FullPath, errno);
      // The end of the file came before the scanned size was reached, so the file has shrunk.
      if (n == 0)
        ThrowChanged(e);
      want = static_cast<size_t>(n);
    }
    // The checksum covers the bytes before the filter, that is, the file's own content. It
    // continues from the item's previous value, starting at 0.
    crcs_[item_] = lzma_crc32(dst + done, want, crcs_[item_]);
    done += want;
    itemDone_ += want;
    // Must follow the checksum update, because CloseItem moves item_ on to the next entry.
    if (itemDone_ == e.Size)
      CloseItem();
  }
  return done;
}

// Returns how many bytes were converted, which may be fewer than size when the buffer ends inside
// an instruction. The filters need the stream position because they translate between relative and
// absolute branch targets.
size_t CFolderReader::Convert(uint8_t *buf, size_t size) {
  using namespace NEngine::NBranch;
  const uint32_t pos = filterPos_;
  switch (folder_.Filter) {
    case EBranchFilter::kNone: return size;
    case EBranchFilter::kX86: return ConvertX86(x86_, buf, size, pos, true);
    case EBranchFilter::kArm: return ConvertArm(buf, size, pos, true);
    case EBranchFilter::kArmt: return ConvertArmt(buf, size, pos, true);
    case EBranchFilter::kPpc: return ConvertPpc(buf, size, pos, true);
    case EBranchFilter::kSparc: return ConvertSparc(buf, size, pos, true);
    case EBranchFilter::kIa64: return ConvertIa64(buf, size, pos, true);
  }
  return size;
}

// The buffer keeps ready_ <= converted_ <= filled_: bytes from ready_ to converted_ can be handed
// out, and those from there to filled_ still wait for conversion. A short result means the folder
// has ended, and further calls return 0.
size_t CFolderReader::Read(uint8_t *dst, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (ready_ < converted_) {
      const size_t n = std::min(size - done, converted_ - ready_);
      std::memcpy(dst + done, buf_.data() + ready_, n);
      ready_ += n;
      done += n;
      continue;
    }
    // Keep the bytes still waiting for their instruction's end, read more.
    std::memmove(buf_.data(), buf_.data() + converted_, filled_ - converted_);
    filled_ -= converted_;
    ready_ = converted_ = 0;
    const size_t got = ReadRaw(buf_.data() + filled_, buf_.size() - filled_);
    filled_ += got;
    // The buffer has room at this point, so 0 means that no item is left. Waiting bytes are
    // released first; the next round finds the buffer empty and leaves the loop.
    if (got == 0) {
      if (filled_ == 0)
        break;
      converted_ = filled_;  // the stream's last bytes stay as they are
      continue;
    }
    const size_t n = Convert(buf_.data(), filled_);
    converted_ = n;
    // Advances by the converted bytes only. With the ARM filter and 10 bytes in the buffer, 8 are
    // converted and the position grows by 8; the other 2 move to the front and are converted later
    // at their true position.
    filterPos_ += static_cast<uint32_t>(n);
  }
  return done;
}
