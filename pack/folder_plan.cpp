/*
 * Plans the archive's folders before any data is packed. PlanFolders sorts the entry indices into
 * groups by branch filter, splits each group into folders by the solid block size, and finally
 * cuts each folder into pieces by the rule of its method. In automatic mode it has DetectFilter
 * read the first bytes of each candidate file.
 */
#include "pack/folder_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "common/read_exact.h"

namespace {

constexpr uint16_t kElfMachine386 = 3;
constexpr uint16_t kElfMachineX86_64 = 62;

// A piece size of 0 means one piece for the whole folder. Size 10 with pieces of 4 gives 4, 4 and
// 2; the last piece takes what is left, so the lengths sum to size.
std::vector<uint64_t> CutPieces(uint64_t size, uint64_t pieceSize) {
  std::vector<uint64_t> pieces;
  if (pieceSize == 0) {
    pieces.push_back(size);
    return pieces;
  }
  for (uint64_t done = 0; done < size; done += pieceSize)
    pieces.push_back(size - done < pieceSize ? size - done : pieceSize);
  return pieces;
}

uint64_t PieceSizeFor(const CCompressionSettings &s) {
  switch (s.Method) {
    case EMethod::kLzma2: return s.SolidBlock;
    case EMethod::kLzma: return 0;
    // Copy has an upper limit even without a solid block: the smaller of the two sizes applies,
    // and a solid block of 0 selects kCopyPieceSize.
    case EMethod::kCopy: return s.SolidBlock != 0 && s.SolidBlock < kCopyPieceSize ? s.SolidBlock : kCopyPieceSize;
  }
  return 0;
}

}  // namespace

EBranchFilter DetectFilter(const CSourceEntry &entry) {
  // The ELF machine field occupies bytes 18 and 19, so a shorter file cannot hold it.
  if (entry.Kind != EEntryKind::kFile || entry.Size < 20)
    return EBranchFilter::kNone;
  // Whatever replaced the file since the scan (a FIFO too) is opened
  // without waiting; the read that follows reports it.
  const int fd = open(entry.FullPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return EBranchFilter::kNone;
  struct stat st;
  uint8_t h[20];
  const bool got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadExactAt(fd, h, sizeof(h), 0);
  close(fd);
  if (!got || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[5] != 1)
    return EBranchFilter::kNone;  // not a little-endian ELF file
  // Low byte first: 62 and 0 give 62, which is x86-64.
  const uint16_t machine = static_cast<uint16_t>(h[18] | (h[19] << 8));
  return machine == kElfMachine386 || machine == kElfMachineX86_64 ? EBranchFilter::kX86
                                                                    : EBranchFilter::kNone;
}

std::vector<CPlannedFolder> PlanFolders(const std::vector<CSourceEntry> &entries,
                                        const CCompressionSettings &settings) {
  // Entries of each filter keep their path order; filters in a fixed order.
  std::map<EBranchFilter, std::vector<size_t>> byFilter;
  for (size_t i = 0; i < entries.size(); i++) {
    // Entries without data belong to no folder, so a folder's size is never 0.
    if (entries[i].StreamSize() == 0)
      continue;
    const EBranchFilter f = settings.AutoFilter ? DetectFilter(entries[i]) : settings.Filter;
    byFilter[f].push_back(i);
  }
  const uint64_t bound = settings.SolidBlock;
  const uint64_t pieceSize = PieceSizeFor(settings);
  std::vector<CPlannedFolder> folders;
  for (const auto &group : byFilter) {
    CPlannedFolder current;
    current.Filter = group.first;
    for (const size_t i : group.second) {
      const uint64_t size = entries[i].StreamSize();
      // With a bound of 100 and sizes 60, 30 and 20, the first two make a folder of 90; adding 20
      // would give 110, so it starts the next one. The test for an empty folder lets a file above
      // the bound have a folder to itself. A bound of 0 never splits.
      if (!current.Items.empty() && bound != 0 && current.Size + size > bound) {
        folders.push_back(current);
        // Only the items and the size are reset; the filter stays, as the next folder belongs to
        // the same group.
        current.Items.clear();
        current.Size = 0;
      }
      current.Items.push_back(i);
      current.Size += size;
    }
    if (!current.Items.empty())
      folders.push_back(current);
  }
  // Pieces are cut last, once each folder's size is final.
  for (CPlannedFolder &f : folders)
    f.Pieces = CutPieces(f.Size, pieceSize);
  return folders;
}
