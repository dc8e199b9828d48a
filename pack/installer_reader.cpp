/*
 * Takes a finished installer apart in two independent ways. ReadLayout maps the file and finds the
 * configuration block and logo by their marker bytes, returning early with whatever it has filled
 * in once a part is missing. CInstallerArchive opens the 7z archive through the engine's handler
 * and copies the archive and item properties into plain fields in its constructor, so the getters
 * need no further engine calls. ReadLinkTargets is a separate later step, since it has to decode
 * data; it uses a callback that keeps the output in memory.
 */
#include "pack/installer_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

#include "common/alloc_string.h"
#include "common/config_markers.h"
#include "common/file_time.h"
#include "common/prop_ids.h"
#include "common/utf8.h"
#include "config/config_block.h"
#include "extract/file_streams.h"
#include "pack/pack_error.h"
#include "signing/signature_trailer.h"

IInArchive *CreateSevenZipHandler();

namespace {

constexpr uint64_t kLogoSearchLimit = 2097152;  // the stub's: bytes after the image end
constexpr uint64_t kLogoLookahead = 1024;
constexpr uint64_t kMaxArchiveStart = uint64_t(1) << 30;

// The installer's bytes, mapped read-only.
class CMappedFile {
 public:
  // A mapping outlives its descriptor, so once fd is open it is closed on each path out. That is
  // done by hand because a constructor that throws runs no destructor.
  explicit CMappedFile(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      ThrowSystemError("cannot open " + path, errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      ThrowPackError(path + " is not a regular file");
    }
    size_ = static_cast<size_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file keeps a null data_ with size 0.
    if (size_ != 0) {
      void *p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p == MAP_FAILED) {
        // close may overwrite errno, so it is saved first.
        const int err = errno;
        close(fd);
        ThrowSystemError("cannot read " + path, err);
      }
      data_ = static_cast<const uint8_t *>(p);
    }
    close(fd);
  }
  ~CMappedFile() {
    if (data_)
      munmap(const_cast<uint8_t *>(data_), size_);
  }
  const uint8_t *Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

// Goes from the last byte down, so that the first ends up lowest: 34 12 gives 0x1234. n may be at
// most 8.
uint64_t ReadLe(const uint8_t *p, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = n; i-- > 0;)
    v = (v << 8) | p[i];
  return v;
}

const uint8_t *Find(const uint8_t *begin, const uint8_t *end, const char *needle, size_t n) {
  if (end < begin || static_cast<size_t>(end - begin) < n)
    return nullptr;
  return static_cast<const uint8_t *>(memmem(begin, static_cast<size_t>(end - begin), needle, n));
}

class COpenCallback : public IArchiveOpenCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveOpenCallback, ICryptoGetTextPassword)
  explicit COpenCallback(const std::optional<std::string> &password) : password_(password) {}
  HRESULT SetOpenTotal(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT SetOpenCompleted(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT GetTextPassword(BSTR *password) override {
    // Set even when there is no password to give, so that the constructor of CInstallerArchive can
    // tell a missing password from other failures.
    Asked = true;
    if (!password_)
      return E_ABORT;
    return StringToAlloc(Utf8ToWideOrBytes(*password_), password);
  }
  bool Asked = false;

 private:
  std::optional<std::string> password_;
};

class CMemoryOutStream : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(ISequentialOutStream)
  HRESULT Write(const void *data, uint32_t size, uint32_t *processed) override {
    // Checked before the append, so Data stays within 64 KiB whatever the item's size.
    if (Data.size() + size > 65536)
      return E_FAIL;  // no link target is that long
    Data.append(static_cast<const char *>(data), size);
    if (processed)
      *processed = size;
    return S_OK;
  }
  std::string Data;
};

// Decodes chosen items into memory.
class CCaptureCallback : public IArchiveExtractCallback, public ICryptoGetTextPassword,
                         public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveExtractCallback, ICryptoGetTextPassword)
  explicit CCaptureCallback(const std::optional<std::string> &password) : password_(password) {}
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t *) override { return S_OK; }
  HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **out, int32_t askMode) override {
    *out = nullptr;
    current_ = nullptr;
    if (askMode != NAskMode::kExtract)
      return S_OK;
    // streams_ holds a reference of its own, which keeps the raw current_ valid; the AddRef below
    // is for the caller.
    CMemoryOutStream *s = new CMemoryOutStream;
    streams_[index] = s;
    current_ = s;
    currentIndex_ = index;
    *out = s;
    s->AddRef();
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t opRes) override {
    // Only items whose result is kOK reach Results; ReadLinkTargets takes a missing index as a
    // failure.
    if (current_ && opRes == NOperationResult::kOK)
      Results[currentIndex_] = current_->Data;
    current_ = nullptr;
    return S_OK;
  }
  HRESULT GetTextPassword(BSTR *password) override {
    if (!password_)
      return E_ABORT;
    return StringToAlloc(Utf8ToWideOrBytes(*password_), password);
  }
  std::map<uint32_t, std::string> Results;

 private:
  std::optional<std::string> password_;
  std::map<uint32_t, CMyComPtr<CMemoryOutStream>> streams_;
  CMemoryOutStream *current_ = nullptr;
  uint32_t currentIndex_ = 0;
};

}  // namespace

std::string FileTimeText(uint64_t fileTime) {
  const int64_t seconds = UnixSecondsOfFileTime(fileTime);
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  char buf[32];
  if (!gmtime_r(&t, &tm) || std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm) == 0)
    return "?";
  return buf;
}

std::string ModeText(uint32_t mode) {
  std::string s = S_ISDIR(mode) ? "d" : S_ISLNK(mode) ? "l" : "-";
  const char *rwx = "rwxrwxrwx";
  // 0400 shifted right by i walks from the owner's read bit to the others' execute bit. The
  // special bits then overwrite an execute column, in upper case when execute is off: 04755 gives
  // -rwsr-xr-x, 04644 gives -rwSr--r--.
  for (int i = 0; i < 9; i++)
    s += (mode & (0400u >> i)) ? rwx[i] : '-';
  if (mode & S_ISUID)
    s[3] = (mode & S_IXUSR) ? 's' : 'S';
  if (mode & S_ISGID)
    s[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX)
    s[9] = (mode & S_IXOTH) ? 't' : 'T';
  return s;
}

CInstallerLayout ReadLayout(const std::string &path) {
  const CMappedFile file(path);
  CInstallerLayout l;
  const uint8_t *d = file.Data();
  l.FileSize = file.Size();
  // A signature trailer is not part of the layout: it follows the archive.
  CSignatureTrailer trailer;
  // From here on FileSize is the length without the trailer, and it bounds each marker search
  // below.
  if (ReadTrailer(d, file.Size(), file.Size(), trailer) == ETrailerRead::kWellFormed)
    l.FileSize = trailer.SignedLength;
  const uint8_t *end = d + l.FileSize;
  // 64 bytes is the whole ELF64 header, so the reads up to offset 62 stay inside it. Bytes 4 and 5
  // select 64-bit little-endian.
  if (file.Size() >= 64 && std::memcmp(d, "\x7F" "ELF", 4) == 0 && d[4] == 2 && d[5] == 1) {
    l.Elf = true;
    // Section table offset plus entry size times entry count: the image is taken to end where that
    // table ends. Offset 20000 with 30 entries of 64 bytes gives 21920.
    l.ImageEnd = ReadLe(d + 40, 8) + ReadLe(d + 58, 2) * ReadLe(d + 60, 2);
  }
  // The block starts at the second start marker, as the stub scans.
  const uint8_t *first = Find(d, end, kConfigStartMarker, kConfigStartMarkerSize);
  const uint8_t *second = first ? Find(first + 1, end, kConfigStartMarker, kConfigStartMarkerSize) : nullptr;
  if (!second)
    return l;
  l.BlockFound = true;
  const uint8_t *text = second + kConfigStartMarkerSize;
  const uint8_t *endMarker = Find(text, end, kConfigEndMarker, kConfigEndMarkerSize);
  l.ConfigText.assign(reinterpret_cast<const char *>(text),
                      static_cast<size_t>((endMarker ? endMarker : end) - text));
  if (endMarker) {
    l.BlockEnded = true;
    l.BlockEnd = static_cast<uint64_t>(endMarker - d) + kConfigEndMarkerSize;
  }
  std::vector<CConfigPair> pairs;
  if (l.ConfigText.find('\0') == std::string::npos && ParseConfigText(l.ConfigText, pairs)) {
    l.ConfigParsed = true;
    for (const CConfigPair &p : pairs)
      l.Config.push_back({WideToUtf8(p.Key), WideToUtf8(p.Value)});
  }
  if (!l.BlockEnded)
    return l;
  uint64_t pos = l.BlockEnd;
  while (pos < l.FileSize && d[pos] == '\n')
    pos++;
  // This value stands when no logo follows or the logo is broken; a whole logo moves it on by the
  // logo's size.
  l.ExpectedArchiveStart = pos;
  if (l.FileSize - pos < 4 || std::memcmp(d + pos, "\x89PNG", 4) != 0)
    return l;
  // A logo is there: is it where the stub finds it, and is it whole?
  try {
    l.Logo = CheckPng(d + pos, l.FileSize - pos);
  } catch (const CPackError &e) {
    l.LogoProblem = e.what();
    return l;
  }
  l.ExpectedArchiveStart = pos + l.Logo.Size;
  // The first end marker past the image must be the very one found above, or the logo counts as
  // not found. An ImageEnd beyond the file gives null, which never equals endMarker here, since a
  // block without an end has already returned.
  const uint8_t *firstEnd = l.Elf && l.ImageEnd <= l.FileSize
                                ? Find(d + l.ImageEnd, end, kConfigEndMarker, kConfigEndMarkerSize)
                                : nullptr;
  if (!l.Elf || firstEnd != endMarker || l.BlockEnd > l.ImageEnd + kLogoSearchLimit)
    l.LogoProblem = "the stub does not find the logo (the block must end within 2 MiB of the program image)";
  else if (l.FileSize - l.BlockEnd < kLogoLookahead || pos + 4 > l.BlockEnd + kLogoLookahead)
    l.LogoProblem = "the stub does not find the logo (1024 bytes must follow the block, the logo within them)";
  else {
    // The four signature bytes must fit in the 1024 after the block, so at most 1020 line feeds
    // may come before the logo.
    l.LogoFound = true;
    l.LogoOffset = pos;
  }
  return l;
}

CInstallerArchive::CInstallerArchive(const std::string &path, const std::optional<std::string> &password)
    : password_(password) {
  CInFileStream *fileStream = new CInFileStream(false);
  stream_ = fileStream;
  if (!fileStream->Open(Utf8ToWideOrBytes(path)))
    ThrowSystemError("cannot open " + path, errno);
  handler_ = CreateSevenZipHandler();
  COpenCallback *openCallback = new COpenCallback(password);
  CMyComPtr<IArchiveOpenCallback> openHolder = openCallback;
  const uint64_t maxStart = kMaxArchiveStart;
  const HRESULT res = handler_->OpenArchive(stream_, &maxStart, openCallback);
  headerEncrypted_ = openCallback->Asked;
  if (res == E_ABORT && openCallback->Asked)
    ThrowPackError(path + ": the archive's headers are encrypted: give the password with -k");
  // The order of these tests matters: with encrypted headers a wrong password can look like
  // damage, so the password is named first. Flags that are absent, zero or marked as not an
  // archive are reported as no archive found.
  if (res != S_OK) {
    CPropVariant flags;
    handler_->GetArcProperty(kpidErrorFlags, &flags);
    if (headerEncrypted_)
      ThrowPackError(path + ": cannot read the archive's encrypted headers (wrong password?)");
    if (flags.vt == VT_UI4 && (flags.ulVal & NArcErrorFlags::kIsNotArc) == 0 && flags.ulVal != 0)
      ThrowPackError(path + ": the archive is damaged (its headers cannot be read)");
    ThrowPackError(path + ": no archive found in the file");
  }
  // Properties are taken only when they have the expected type; otherwise the field keeps its
  // default. Clear releases the previous value, such as a string, before prop is used again.
  CPropVariant prop;
  handler_->GetArcProperty(kpidOffset, &prop);
  if (prop.vt == VT_UI8)
    offset_ = prop.uhVal;
  prop.Clear();
  handler_->GetArcProperty(kpidPhySize, &prop);
  if (prop.vt == VT_UI8)
    phySize_ = prop.uhVal;
  prop.Clear();
  handler_->GetArcProperty(kpidNumBlocks, &prop);
  if (prop.vt == VT_UI4)
    numFolders_ = prop.ulVal;
  prop.Clear();
  handler_->GetArcProperty(kpidMethod, &prop);
  if (prop.vt == VT_BSTR)
    method_ = WideToUtf8(prop.bstrVal);

  uint32_t count = 0;
  handler_->GetItemCount(&count);
  for (uint32_t i = 0; i < count; i++) {
    CArchiveItem item;
    CPropVariant v;
    handler_->GetItemProperty(i, kpidPath, &v);
    if (v.vt == VT_BSTR)
      item.Path = WideToUtf8(v.bstrVal);
    v.Clear();
    handler_->GetItemProperty(i, kpidIsDir, &v);
    item.IsDir = v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
    v.Clear();
    handler_->GetItemProperty(i, kpidSize, &v);
    if (v.vt == VT_UI8)
      item.Size = v.uhVal;
    v.Clear();
    handler_->GetItemProperty(i, kpidPackSize, &v);
    if (v.vt == VT_UI8 && v.uhVal != 0)
      item.PackSize = v.uhVal;
    v.Clear();
    handler_->GetItemProperty(i, kpidMethod, &v);
    if (v.vt == VT_BSTR)
      item.Method = WideToUtf8(v.bstrVal);
    v.Clear();
    handler_->GetItemProperty(i, kpidAttrib, &v);
    // Bit 0x8000 says that the upper 16 bits hold a Unix mode: 0x81A48000 gives 0100644. Without
    // it the mode is made up from the directory bit 0x10, and with no attributes at all it stays
    // 0.
    if (v.vt == VT_UI4 && (v.ulVal & 0x8000) != 0)
      item.Mode = v.ulVal >> 16;
    else if (v.vt == VT_UI4)
      item.Mode = (v.ulVal & 0x10) != 0 ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    v.Clear();
    // Depends on Mode and IsDir, so both must be set before it.
    item.IsLink = S_ISLNK(item.Mode) && !item.IsDir;
    handler_->GetItemProperty(i, kpidMTime, &v);
    if (v.vt == VT_FILETIME) {
      item.HasMTime = true;
      item.MTime = (uint64_t(v.filetime.dwHighDateTime) << 32) | v.filetime.dwLowDateTime;
    }
    v.Clear();
    handler_->GetItemProperty(i, kpidEncrypted, &v);
    item.Encrypted = v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
    items_.push_back(std::move(item));
  }
}

CInstallerArchive::~CInstallerArchive() {
  if (handler_)
    handler_->CloseArchive();
}

bool CInstallerArchive::ReadLinkTargets() {
  std::vector<uint32_t> links;
  for (uint32_t i = 0; i < items_.size(); i++)
    if (items_[i].IsLink)
      links.push_back(i);
  if (links.empty())
    return true;
  CCaptureCallback *callback = new CCaptureCallback(password_);
  CMyComPtr<IArchiveExtractCallback> holder = callback;
  // The 0 asks for real extraction rather than a test, so GetItemOutStream supplies streams.
  // holder keeps the callback alive until Results has been read.
  const HRESULT res = handler_->ExtractItems(links.data(), static_cast<uint32_t>(links.size()), 0, callback);
  bool all = res == S_OK;
  for (const uint32_t i : links) {
    const auto it = callback->Results.find(i);
    if (it == callback->Results.end())
      all = false;
    else
      items_[i].LinkTarget = it->second;
  }
  return all;
}
