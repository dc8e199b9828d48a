/*
 * Plans the folders, compresses their pieces on a pool, and writes the results in folder order,
 * followed by the packed header, a small record that locates it, and finally the start header. The
 * main loop reads and submits pieces while collectOne drains finished ones through CPackedOutput,
 * which tracks the file position and applies encryption. The sizes, checksums and coder properties
 * gathered on the way become the header, so it can be built only after the pool is drained.
 * Offsets stored in the archive count from packBase, the byte after the start header, not from the
 * start of the file.
 */
#include "pack/archive_writer.h"

#include <lzma.h>
#include <sys/stat.h>

#include "common/file_time.h"
#include "common/utf8.h"
#include "engine/public/format_ids.h"
#include "pack/file_util.h"
#include "pack/folder_encryption.h"
#include "pack/folder_plan.h"
#include "pack/folder_reader.h"
#include "pack/header_writer.h"
#include "pack/pack_error.h"
#include "pack/piece_encoder.h"
#include "pack/piece_pool.h"
#include "pack/progress_meter.h"

namespace {

constexpr uint32_t kAttribDirectory = 0x10;
constexpr uint32_t kAttribUnixExtension = 0x8000;

// Appends packed bytes to the file, through the folder's encryption when
// there is one, and counts them.
class CPackedOutput {
 public:
  CPackedOutput(int fd, const std::string &name, uint64_t pos, CFolderEncryption *enc)
      : fd_(fd), name_(name), pos_(pos), enc_(enc) {}

  // Starts a folder; returns the encryption coder's properties (or none).
  std::vector<uint8_t> BeginFolder() {
    folderStart_ = pos_;
    plainSize_ = 0;
    return enc_ ? enc_->Begin() : std::vector<uint8_t>();
  }
  // plainSize_ counts bytes before encryption, that is the compressed size, while pos_ moves by
  // what really reaches the file.
  void Write(const std::vector<uint8_t> &data) {
    plainSize_ += data.size();
    if (!enc_) {
      Put(data);
      return;
    }
    buffer_.clear();
    enc_->Update(data.data(), data.size(), buffer_);
    Put(buffer_);
  }
  // Ends the folder; returns its packed size.
  uint64_t EndFolder() {
    if (enc_) {
      buffer_.clear();
      enc_->Finish(buffer_);
      Put(buffer_);
    }
    // Taken from the file position, so it includes whatever the encryption added in Finish.
    return pos_ - folderStart_;
  }
  uint64_t PlainSize() const { return plainSize_; }
  uint64_t Position() const { return pos_; }

 private:
  void Put(const std::vector<uint8_t> &data) {
    WriteAllAt(fd_, data.data(), data.size(), pos_, name_);
    pos_ += data.size();
  }

  int fd_;
  // Only a reference is kept, so the caller's string must outlive this object.
  const std::string &name_;
  uint64_t pos_;
  CFolderEncryption *enc_;
  uint64_t folderStart_ = 0;
  uint64_t plainSize_ = 0;
  std::vector<uint8_t> buffer_;
};

// The largest piece of the folder, which its coder is set up for; 0 when there are no pieces.
uint64_t MaxPiece(const CPlannedFolder &f) {
  uint64_t m = 0;
  for (const uint64_t p : f.Pieces)
    m = p > m ? p : m;
  return m;
}

// Coders of a folder in the header's order: encryption (takes the packed
// stream), the compressor, then the branch filter (gives the data).
CFolderRecord FolderRecord(const CPieceCoder &coder, EBranchFilter filter, uint64_t size,
                           uint64_t compressedSize, const std::vector<uint8_t> &aesProps,
                           bool encrypted, uint64_t packSize) {
  CFolderRecord r;
  if (encrypted) {
    // UnpackSizes runs parallel to Coders and holds the output size of each. If 1000 bytes
    // compress to 300 and encrypt to 304, the sizes are 300 and 1000, with a second 1000 for a
    // filter, and PackSize is 304.
    r.Coders.push_back({NEngine::NMethodId::kAes, aesProps});
    r.UnpackSizes.push_back(compressedSize);
  }
  r.Coders.push_back({CoderMethodId(coder), CoderProps(coder)});
  r.UnpackSizes.push_back(size);
  if (filter != EBranchFilter::kNone) {
    r.Coders.push_back({FilterMethodId(filter), {}});
    r.UnpackSizes.push_back(size);
  }
  r.PackSize = packSize;
  return r;
}

uint32_t Attributes(const CSourceEntry &e) {
  // The Unix mode goes into the high 16 bits. A regular file with mode 0100644 (0x81A4) gives
  // 0x81A48000; a directory with 040755 (0x41ED) gives 0x41ED8010.
  uint32_t a = kAttribUnixExtension | ((e.Mode & 0xFFFF) << 16);
  if (e.Kind == EEntryKind::kDir)
    a |= kAttribDirectory;
  return a;
}

}  // namespace


CArchiveSummary WriteArchive(int fd, const std::string &name, uint64_t archiveStart,
                             const std::vector<CSourceEntry> &entries,
                             const CArchiveSettings &settings, CProgressMeter &progress) {
  const CCompressionSettings &comp = settings.Compression;
  const std::vector<CPlannedFolder> plan = PlanFolders(entries, comp);
  CArchiveSummary summary;
  summary.Folders = plan.size();
  for (const CPlannedFolder &f : plan) {
    summary.DataSize += f.Size;
    summary.Pieces += f.Pieces.size();
  }
  progress.SetTotal(summary.DataSize);

  // The start header is written last, once the header's place is known.
  const std::vector<uint8_t> blank(NEngine::NSevenZip::kStartHeaderSize, 0);
  WriteAllAt(fd, blank.data(), blank.size(), archiveStart, name);
  const uint64_t packBase = archiveStart + blank.size();
  if (settings.Padding != 0) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(settings.Padding), 0);
    WriteAllAt(fd, zeros.data(), zeros.size(), packBase, name);
  }
  CPackedOutput out(fd, name, packBase + settings.Padding, settings.Encryption);

  std::vector<CFolderRecord> folders;
  std::vector<std::vector<uint64_t>> subSizes;
  std::vector<std::vector<uint32_t>> subCrcs;
  {
    CPiecePool pool(comp.Threads);
    // Limits how many pieces are held in memory at once: 4 threads allow 8 pending pieces, and a
    // thread count of 0 is treated as 1 and allows 2.
    const size_t window = 2 * (comp.Threads == 0 ? 1 : comp.Threads);
    uint64_t bytesRead = 0;
    // Folders whose pieces are all queued, waiting for their output.
    struct COpenFolder {
      size_t Index;
      size_t PiecesLeft;
      CPieceCoder Coder;
      std::vector<uint8_t> AesProps;
      bool Begun = false;
    };
    std::vector<COpenFolder> open;
    // Index into open of the folder whose output is being written; folders before it are complete.
    size_t nextToFinish = 0;
    folders.resize(plan.size());
    subCrcs.resize(plan.size());

    // Writes one finished piece. It relies on the pool returning pieces in the order they were
    // submitted, since the result is credited to the oldest unfinished folder.
    auto collectOne = [&]() {
      COpenFolder &f = open[nextToFinish];
      // A folder begins only when its first piece is written, because its start position is
      // unknown until the folder before it has ended.
      if (!f.Begun) {
        f.AesProps = out.BeginFolder();
        f.Begun = true;
      }
      out.Write(pool.CollectNext());
      if (--f.PiecesLeft == 0) {
        const CPlannedFolder &p = plan[f.Index];
        // Both sizes must be read now, as the next BeginFolder resets the counters.
        const uint64_t compressed = out.PlainSize();
        const uint64_t packed = out.EndFolder();
        folders[f.Index] = FolderRecord(f.Coder, p.Filter, p.Size, compressed, f.AesProps,
                                        settings.Encryption != nullptr, packed);
        nextToFinish++;
      }
    };

    for (size_t fi = 0; fi < plan.size(); fi++) {
      const CPlannedFolder &p = plan[fi];
      // The folder is queued before its pieces, so collectOne can already find it when the window
      // fills halfway through.
      open.push_back({fi, p.Pieces.size(), MakePieceCoder(comp.Method, comp.Level, MaxPiece(p)), {}});
      CFolderReader reader(entries, p);
      for (size_t k = 0; k < p.Pieces.size(); k++) {
        // Makes room before the next piece is read, which keeps memory bounded however large the
        // input is.
        while (pool.Pending() >= window)
          collectOne();
        std::vector<uint8_t> data(static_cast<size_t>(p.Pieces[k]));
        // Piece sizes were fixed by the plan, so a short read cannot be packed and ends the run.
        if (reader.Read(data.data(), data.size()) != data.size())
          ThrowPackError("a file became shorter while it was packed");
        bytesRead += data.size();
        // The last argument marks the final piece of the folder.
        pool.Submit(open.back().Coder, std::move(data), k + 1 == p.Pieces.size());
        progress.SetDone(bytesRead);
      }
      // Taken after the last piece, when the reader has gone through the whole folder.
      subCrcs[fi] = reader.Crcs();
    }
    while (pool.Pending() != 0)
      collectOne();
  }

  std::vector<CFileRecord> files;
  auto addFile = [&](const CSourceEntry &e, bool hasStream) {
    CFileRecord r;
    r.Name = Utf8ToWideOrBytes(e.RelPath);
    r.HasStream = hasStream;
    r.IsDir = e.Kind == EEntryKind::kDir;
    // A time in the settings replaces the file's own time for every entry.
    r.MTime = settings.MTime ? FileTimeOfUnix(*settings.MTime) : FileTimeOfUnix(e.MTimeSec, e.MTimeNsec);
    r.Attrib = Attributes(e);
    files.push_back(r);
  };
  // Directories and empty files first (in path order), then the streams
  // in folder order.
  for (const CSourceEntry &e : entries)
    if (e.StreamSize() == 0)
      addFile(e, false);
  subSizes.resize(plan.size());
  for (size_t fi = 0; fi < plan.size(); fi++)
    for (const size_t i : plan[fi].Items) {
      // Files, sizes and checksums are matched by position alone, so the records with a stream
      // must follow exactly the order in which the folders were packed.
      addFile(entries[i], true);
      subSizes[fi].push_back(entries[i].StreamSize());
    }

  const std::vector<uint8_t> header = BuildHeader(settings.Padding, folders, subSizes, subCrcs, files);
  // The header is packed with LZMA (and encrypted when asked) as a stream
  // of its own after the folders.
  CPieceCoder headerCoder;
  const std::vector<uint8_t> packedHeader = EncodeLzmaBuffer(header.data(), header.size(), headerCoder);
  const bool encryptHeader = settings.Encryption && settings.EncryptHeaders;
  // Continues where the last folder ended; without header encryption it writes plainly even when
  // the folders are encrypted.
  CPackedOutput headerOut(fd, name, out.Position(), encryptHeader ? settings.Encryption : nullptr);
  const std::vector<uint8_t> aesProps = headerOut.BeginFolder();
  headerOut.Write(packedHeader);
  const uint64_t headerPackSize = headerOut.EndFolder();
  CFolderRecord headerFolder = FolderRecord(headerCoder, EBranchFilter::kNone, header.size(),
                                            packedHeader.size(), aesProps, encryptHeader,
                                            headerPackSize);
  headerFolder.CrcDefined = true;
  headerFolder.Crc = lzma_crc32(header.data(), header.size(), 0);
  // If packBase is 1000 and the folders end at 1500, the stored offset is 500. Padding lies after
  // packBase and is therefore part of the offset.
  const std::vector<uint8_t> next = BuildEncodedHeader(out.Position() - packBase, headerFolder);
  const uint64_t nextPos = headerOut.Position();
  WriteAllAt(fd, next.data(), next.size(), nextPos, name);

  // Holds the position, size and checksum of the record just written, so it can be made only now;
  // it replaces the zeros reserved at archiveStart.
  const std::vector<uint8_t> start = BuildStartHeader(
      nextPos - packBase, next.size(), lzma_crc32(next.data(), next.size(), 0));
  WriteAllAt(fd, start.data(), start.size(), archiveStart, name);
  // Spans everything from the start header to the end of the last record, padding included.
  summary.Size = nextPos + next.size() - archiveStart;
  progress.SetDone(summary.DataSize);
  return summary;
}
