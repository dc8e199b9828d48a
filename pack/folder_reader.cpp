#include "pack/folder_reader.h"

#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack/pack_error.h"

namespace {
constexpr size_t kBufferSize = size_t(1) << 20;
}

CFolderReader::CFolderReader(const std::vector<CSourceEntry> &entries, const CPlannedFolder &folder)
    : entries_(entries), folder_(folder), crcs_(folder.Items.size(), 0), buf_(kBufferSize) {}

CFolderReader::~CFolderReader() {
  if (fd_ >= 0)
    close(fd_);
}

void CFolderReader::OpenItem() {
  const CSourceEntry &e = entries_[folder_.Items[item_]];
  itemDone_ = 0;
  itemOpen_ = true;
  if (e.Kind != EEntryKind::kFile)
    return;
  fd_ = open(e.FullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0)
    ThrowSystemError("cannot open " + e.FullPath, errno);
}

size_t CFolderReader::ReadRaw(uint8_t *dst, size_t size) {
  size_t done = 0;
  while (done < size && item_ < folder_.Items.size()) {
    if (!itemOpen_)
      OpenItem();
    const CSourceEntry &e = entries_[folder_.Items[item_]];
    const uint64_t left = e.Size - itemDone_;
    size_t want = size - done < left ? size - done : static_cast<size_t>(left);
    if (e.Kind == EEntryKind::kLink) {
      std::memcpy(dst + done, e.LinkTarget.data() + itemDone_, want);
    } else if (want != 0) {
      const ssize_t n = read(fd_, dst + done, want);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        ThrowSystemError("cannot read " + e.FullPath, errno);
      if (n == 0)
        ThrowPackError(e.FullPath + " became shorter while it was packed");
      want = static_cast<size_t>(n);
    }
    crcs_[item_] = lzma_crc32(dst + done, want, crcs_[item_]);
    done += want;
    itemDone_ += want;
    if (itemDone_ == e.Size) {
      if (fd_ >= 0)
        close(fd_);
      fd_ = -1;
      itemOpen_ = false;
      item_++;
    }
  }
  return done;
}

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
    if (got == 0) {
      if (filled_ == 0)
        break;
      converted_ = filled_;  // the stream's last bytes stay as they are
      continue;
    }
    const size_t n = Convert(buf_.data(), filled_);
    converted_ = n;
    filterPos_ += static_cast<uint32_t>(n);
  }
  return done;
}
