// Fuzz target: a round trip through the vendor's writer and the stub's
// reader. The fuzzer's bytes describe a small tree (directories, files of
// literal, repeating, x86-like or empty content, links, modes, times,
// names with multi-byte characters) and the archive's settings (method,
// level, branch filter or automatic choice, solid block, threads, fixed
// time, encryption of data and headers, padding). The tree is made on
// disk, scanned and written by the writer into memory, then opened by the
// 7z handler, on one or two decoding threads: every item must come back
// with its name, kind, mode, time and bytes, or the target aborts.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/alloc_string.h"
#include "common/file_time.h"
#include "common/interfaces.h"
#include "common/prop_ids.h"
#include "common/prop_variant.h"
#include "common/utf8.h"
#include "engine/sevenz/handler.h"
#include "fuzz/memory_in_stream.h"
#include "pack/archive_writer.h"
#include "pack/folder_encryption.h"
#include "pack/installer_reader.h"
#include "pack/pack_error.h"
#include "pack/progress_meter.h"
#include "pack/source_tree.h"

namespace {

// The fuzzer's bytes, read front to back; zeros once they run out.
class CFuzzBytes {
 public:
  CFuzzBytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Spends one byte, so n must not be zero and values from 256 up are out of reach; byte 200 with
  // n 3 gives 2.
  uint32_t Below(uint32_t n) { return Byte() % n; }
  uint32_t Word() { return Byte() | (Byte() << 8); }
  uint32_t Long() { return Word() | (Word() << 16); }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// Aborts, so that the fuzzer keeps the input as a crash. Failed setup steps such as mkdir end here
// too, not only real differences.
[[noreturn]] void Disagree(const std::string &what) {
  std::fprintf(stderr, "round trip: %s\n", what.c_str());
  std::abort();
}

// The second password mixes two-, three- and four-byte UTF-8 sequences, so its conversion to wide
// text is tried beyond ASCII.
const char *const kPasswords[] = {"fuzz", "p\xC3\xA4sswort \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x94\x91"};
// No syllable holds a slash, so a joined name stays one path component. None holds a digit either,
// which PlanTree's numbering relies on.
const char *const kSyllables[] = {"a",  "bin", "lib",          "x.so",     "\xC3\xA9t\xC3\xA9",
                                  " ",  "-",   "\xE6\x97\xA5", "\xF0\x9F\x93\xA6", ".cfg",
                                  "Z",  "..x", "long_name_part"};

struct CPlannedEntry {
  std::string RelPath;
  EEntryKind Kind = EEntryKind::kFile;
  uint32_t Permissions = 0;
  int64_t MTimeSec = 0;
  uint32_t MTimeNsec = 0;
  std::string Content;  // file bytes or link target
};

std::string NameFrom(CFuzzBytes &in) {
  std::string name;
  const uint32_t parts = 1 + in.Below(3);
  for (uint32_t i = 0; i < parts; i++)
    name += kSyllables[in.Below(sizeof(kSyllables) / sizeof(kSyllables[0]))];
  return name == "." || name == ".." ? name + "_" : name;
}

// Shape and length are drawn before the switch, so even an empty file spends their bytes. A new
// draw here shifts the meaning of all input after it.
std::string ContentFrom(CFuzzBytes &in) {
  const uint32_t shape = in.Below(4);
  const uint32_t length = in.Word() % 16384;
  std::string s;
  switch (shape) {
    case 0:  // literal bytes, at most a few hundred
      for (uint32_t i = 0; i < length % 512; i++)
        s.push_back(static_cast<char>(in.Byte()));
      break;
    case 1: {  // a short pattern repeated: long runs, several pieces
      std::string pattern;
      // The pattern has 1 to 16 bytes and is never empty, otherwise the loop that repeats it would
      // not end.
      for (uint32_t i = 0, n = 1 + in.Below(16); i < n; i++)
        pattern.push_back(static_cast<char>(in.Byte()));
      while (s.size() < length)
        s += pattern;
      // Cuts the last repeat: a 5-byte pattern for length 12 grows to 15 bytes, then shrinks to
      // 12.
      s.resize(length);
      break;
    }
    case 2: {  // an x86-64 ELF file with call and jump instructions
      // The literal is split because the E of ELF would otherwise be read as another hex digit of
      // the escape. The machine field sits at offset 18, hence the zero fill up to there.
      s = std::string("\x7F" "ELF\x02\x01\x01", 7);
      s.resize(18, '\0');
      s += std::string("\x3E\x00", 2);
      // Each pass adds an opcode or input byte and a counter byte, so the size can end one over
      // the limit: for 25 it runs 20, 22, 24, 26. Pass 0 gives a call, pass 7 a jump.
      for (uint32_t i = 0; s.size() < 20 + length % 8192; i++) {
        s.push_back(static_cast<char>(i % 3 == 0 ? 0xE8 : i % 7 == 0 ? 0xE9 : in.Byte()));
        s.push_back(static_cast<char>(i * 13));
      }
      break;
    }
    default:  // empty
      break;
  }
  return s;
}

std::vector<CPlannedEntry> PlanTree(CFuzzBytes &in) {
  std::vector<CPlannedEntry> plan;
  // The empty string stands for the root, so there is a parent to choose from the start. Only
  // directories already planned are added, so parents precede their children in the plan.
  std::vector<std::string> dirs = {""};
  const uint32_t count = 1 + in.Below(12);
  for (uint32_t i = 0; i < count; i++) {
    CPlannedEntry e;
    const uint32_t kind = in.Below(4);
    e.Kind = kind == 0 ? EEntryKind::kDir : kind == 3 ? EEntryKind::kLink : EEntryKind::kFile;
    // This refers into dirs, so the push_back below, which may move the elements, must stay after
    // its last use.
    const std::string &parent = dirs[in.Below(static_cast<uint32_t>(dirs.size()))];
    // The index keeps paths unique even when two names match: "lib" drawn for entries 1 and 11
    // under one parent gives lib1 and lib11.
    e.RelPath = (parent.empty() ? "" : parent + "/") + NameFrom(in) + std::to_string(i);
    // Directories stay open to their owner, files readable: the scanner
    // must reach everything.
    const uint32_t bits = in.Word() & 07777;
    e.Permissions = e.Kind == EEntryKind::kDir ? (bits | 0700) : (bits | 0400);
    // Widened before multiplying, so times past 32 bits of seconds are reached: 0xFFFFFFFF times 4
    // does not wrap.
    e.MTimeSec = static_cast<int64_t>(in.Long()) * (1 + in.Below(4));
    e.MTimeNsec = in.Long() % 1000000000u;
    if (e.Kind == EEntryKind::kFile)
      e.Content = ContentFrom(in);
    else if (e.Kind == EEntryKind::kLink)
      e.Content = NameFrom(in) + "/../" + NameFrom(in);
    if (e.Kind == EEntryKind::kDir)
      dirs.push_back(e.RelPath);
    plan.push_back(e);
  }
  return plan;
}

// O_EXCL turns a path that already exists into a failure, and a short write counts as one too. The
// mode is provisional; MakeTree sets the planned one.
void WriteWhole(const std::string &path, const std::string &bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    Disagree("cannot write " + path);
  close(fd);
}

// Makes the planned tree under root; times last, so that making a child
// does not move its directory's time.
void MakeTree(const std::string &root, const std::vector<CPlannedEntry> &plan) {
  for (const CPlannedEntry &e : plan) {
    const std::string path = root + "/" + e.RelPath;
    if (e.Kind == EEntryKind::kDir) {
      if (mkdir(path.c_str(), 0700) != 0)
        Disagree("cannot make " + path);
    } else if (e.Kind == EEntryKind::kLink) {
      if (symlink(e.Content.c_str(), path.c_str()) != 0)
        Disagree("cannot link " + path);
    } else {
      WriteWhole(path, e.Content);
    }
  }
  // Modes and times need a second pass: creating a later entry would change the time of the
  // directory it goes into.
  for (auto it = plan.rbegin(); it != plan.rend(); ++it) {
    const std::string path = root + "/" + it->RelPath;
    // chmod follows links, so on a link it would change the target or fail where there is none; a
    // link's planned mode is therefore not applied.
    if (it->Kind != EEntryKind::kLink && chmod(path.c_str(), it->Permissions) != 0)
      Disagree("cannot change the mode of " + path);
    const struct timespec times[2] = {{it->MTimeSec, static_cast<long>(it->MTimeNsec)},
                                      {it->MTimeSec, static_cast<long>(it->MTimeNsec)}};
    // Without the no-follow flag the target would be stamped, or the call would fail on a dangling
    // link.
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      Disagree("cannot set the time of " + path);
  }
}

struct CRoundTripSettings {
  CArchiveSettings Archive;
  UString Password = L"none";
};

// Splits three bytes into independent choices by division and remainder. With a = 100 the method
// is 1, the filter number 1 and the password the first; b = 45 gives level 5, one thread and
// encrypted headers; c = 25 gives solid block 1024, padding 1 and a fixed time, which alone spends
// four more bytes.
CRoundTripSettings SettingsFrom(CFuzzBytes &in) {
  // Owns the encryption objects for the whole process; the settings only carry a plain pointer to
  // one, so they may be copied freely.
  static std::unique_ptr<CFolderEncryption> encryptions[2];
  CRoundTripSettings r;
  CArchiveSettings &s = r.Archive;
  const uint32_t a = in.Byte(), b = in.Byte(), c = in.Byte();
  s.Compression.Method = static_cast<EMethod>(a % 3);
  const uint32_t filter = (a / 3) % 8;
  s.Compression.AutoFilter = filter == 0;
  // Number 0 means automatic choice, so 1 to 7 move down by one to the enumerators 0 to 6.
  s.Compression.Filter = filter == 0 ? EBranchFilter::kNone : static_cast<EBranchFilter>(filter - 1);
  s.Compression.Level = b % 10;
  s.Compression.Threads = 1 + (b / 10) % 2;
  // Small blocks give many folders and pieces (each costs an encoder).
  const uint64_t solidBlocks[] = {300, 1024, 4096, 16384, 65536, 0};
  s.Compression.SolidBlock = solidBlocks[c % 6];
  const uint32_t padding[] = {0, 1, 1024};
  s.Padding = padding[(c / 6) % 3];
  if ((c / 18) % 2)
    s.MTime = static_cast<int64_t>(in.Long());
  const uint32_t encryption = (b / 20) % 3;
  if (encryption != 0) {
    // One key derivation per password and process: the decoder's process
    // cache keeps it too, so a run costs what its data costs.
    const char *password = kPasswords[(a / 24) % 2];
    // A reference to the slot, not a copy, so that the object made here is found again by later
    // runs.
    std::unique_ptr<CFolderEncryption> &e = encryptions[(a / 24) % 2];
    if (!e)
      e.reset(new CFolderEncryption(password));
    s.Encryption = e.get();
    // 0 encrypts nothing, 1 the data only, 2 the headers as well.
    s.EncryptHeaders = encryption == 2;
    r.Password = Utf8ToWideOrBytes(password);
  }
  return r;
}

// Supplies the password while the archive is opened: with encrypted headers, the item list cannot
// be read without it.
class COpenCallback : public IArchiveOpenCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveOpenCallback, ICryptoGetTextPassword)
  explicit COpenCallback(const UString &password) : password_(password) {}
  HRESULT SetOpenTotal(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT SetOpenCompleted(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT GetTextPassword(BSTR *password) override { return StringToAlloc(password_, password); }

 private:
  UString password_;
};

// Appends to a string it does not own. CExtractCallback sizes its vector of strings once, in the
// constructor, so the reference stays valid while that callback lives.
class CCollectingStream : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(ISequentialOutStream)
  explicit CCollectingStream(std::string &out) : out_(out) {}
  HRESULT Write(const void *data, uint32_t size, uint32_t *processed) override {
    out_.append(static_cast<const char *>(data), size);
    if (processed)
      *processed = size;
    return S_OK;
  }

 private:
  std::string &out_;
};

// Collects every item's bytes and result.
class CExtractCallback : public IArchiveExtractCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveExtractCallback, ICryptoGetTextPassword)
  CExtractCallback(const UString &password, size_t items)
      : password_(password), bytes_(items), results_(items, -1) {}
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t *) override { return S_OK; }
  HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **out, int32_t askMode) override {
    *out = nullptr;
    // SetItemResult gets no index, so the item is remembered here, before the early return, and a
    // skipped item's result still lands in its own slot.
    current_ = index;
    if (askMode == NAskMode::kSkip || index >= bytes_.size())
      return S_OK;
    // The smart pointer holds the stream's reference until Detach passes it to the caller; a plain
    // copy of the pointer would be left dangling on return.
    CMyComPtr<ISequentialOutStream> stream(new CCollectingStream(bytes_[index]));
    *out = stream.Detach();
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t result) override {
    if (current_ < results_.size())
      results_[current_] = result;
    return S_OK;
  }
  HRESULT GetTextPassword(BSTR *password) override { return StringToAlloc(password_, password); }

  const std::string &Bytes(uint32_t i) const { return bytes_[i]; }
  int32_t Result(uint32_t i) const { return results_[i]; }

 private:
  UString password_;
  std::vector<std::string> bytes_;
  // Starts at -1, so an item whose result was never reported fails the comparison with kOK.
  std::vector<int32_t> results_;
  uint32_t current_ = UINT32_MAX;
};

// pread starts from offset 0 wherever the writer left the file's position, so no seek is needed
// before it.
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  ssize_t n;
  off_t pos = 0;
  while ((n = pread(fd, buffer, sizeof(buffer), pos)) > 0) {
    bytes.append(buffer, static_cast<size_t>(n));
    pos += n;
  }
  return bytes;
}

// What the archive must say of an entry.
struct CExpected {
  bool IsDir = false;
  uint32_t Attrib = 0;
  uint64_t MTime = 0;
  std::string Bytes;
  bool Seen = false;
};

// Joins two sources: kind and mode come from the scan, time and content from the plan. The scanner
// is thus checked for paths and their number, the archive for everything else.
std::map<std::string, CExpected> Expectations(const std::vector<CSourceEntry> &scanned,
                                              const std::vector<CPlannedEntry> &plan,
                                              const CArchiveSettings &settings) {
  std::map<std::string, const CPlannedEntry *> planned;
  for (const CPlannedEntry &p : plan)
    planned[p.RelPath] = &p;
  std::map<std::string, CExpected> expected;
  for (const CSourceEntry &e : scanned) {
    const auto it = planned.find(e.RelPath);
    if (it == planned.end())
      Disagree("the scanner found an entry that was not made: " + e.RelPath);
    CExpected &x = expected[e.RelPath];
    x.IsDir = e.Kind == EEntryKind::kDir;
    // The Unix mode goes in the high 16 bits, 0x8000 says it is there, and 0x10 marks a directory:
    // mode 040755 is 0x41ED and gives 0x41ED8010.
    x.Attrib = 0x8000 | ((e.Mode & 0xFFFF) << 16) | (x.IsDir ? 0x10 : 0);
    // A fixed time in the settings replaces each entry's own; both go through the same conversion
    // to file time.
    x.MTime = settings.MTime ? FileTimeOfUnix(*settings.MTime)
                            : FileTimeOfUnix(it->second->MTimeSec, it->second->MTimeNsec);
    x.Bytes = it->second->Content;
  }
  // Each scanned path was found in the plan above, so fewer entries here means that a planned one
  // is missing.
  if (expected.size() != plan.size())
    Disagree("the scanner missed entries");
  return expected;
}

// Matches items to expectations one to one: the counts are equal, each name must be known, and
// Seen refuses a second use. Seen is left set, so a map serves a single call.
void CheckArchive(const std::string &archiveBytes, std::map<std::string, CExpected> &expected,
                  const UString &password, uint32_t threads, uint64_t pieceBytes) {
  CMyComPtr<IInArchive> archive(CreateSevenZipHandler());
  // The stream borrows archiveBytes, which must stay unchanged until the archive is done with it.
  CMyComPtr<IInStream> stream(
      new CMemoryStream(reinterpret_cast<const uint8_t *>(archiveBytes.data()), archiveBytes.size()));
  CMyComPtr<IArchiveOpenCallback> openCallback(new COpenCallback(password));
  const uint64_t maxStart = 0;
  if (archive->OpenArchive(stream, &maxStart, openCallback) != S_OK)
    Disagree("the written archive does not open");
  uint32_t items = 0;
  archive->GetItemCount(&items);
  if (items != expected.size())
    Disagree("item count " + std::to_string(items) + ", written " + std::to_string(expected.size()));
  CMyComPtr<IArchiveDecodeSettings> settings;
  // The interface is optional; a handler without it is checked with its default decoding.
  if (archive.QueryInterface(settings) == S_OK && settings)
    settings->SetDecodeSettings(threads, 0, pieceBytes);
  // Held by its own class rather than the interface, because Result and Bytes are read after
  // extraction.
  CMyComPtr<CExtractCallback> callback(new CExtractCallback(password, items));
  // The callback refuses a stream only for kSkip or an index out of range, so bytes are collected
  // whether items are asked for as test or extraction.
  if (archive->ExtractItems(nullptr, UINT32_MAX, 1, callback) != S_OK)
    Disagree("extraction failed");
  for (uint32_t i = 0; i < items; i++) {
    CPropVariant path, isDir, attrib, mtime;
    archive->GetItemProperty(i, kpidPath, &path);
    archive->GetItemProperty(i, kpidIsDir, &isDir);
    archive->GetItemProperty(i, kpidAttrib, &attrib);
    archive->GetItemProperty(i, kpidMTime, &mtime);
    if (path.vt != VT_BSTR)
      Disagree("an item without a name");
    const std::string name = WideToUtf8(path.bstrVal);
    const auto it = expected.find(name);
    if (it == expected.end() || it->second.Seen)
      Disagree("unexpected or repeated item " + name);
    CExpected &x = it->second;
    x.Seen = true;
    // The type tag is tested before the union is read, here and below, so a property that is
    // absent or of another type counts as a difference.
    if (isDir.vt != VT_BOOL || (isDir.boolVal != VARIANT_FALSE) != x.IsDir)
      Disagree(name + ": kind differs");
    if (attrib.vt != VT_UI4 || attrib.ulVal != x.Attrib)
      Disagree(name + ": attributes differ");
    if (mtime.vt != VT_FILETIME || mtime.filetime.Value() != x.MTime)
      Disagree(name + ": time differs");
    if (callback->Result(i) != NOperationResult::kOK)
      Disagree(name + ": extraction result " + std::to_string(callback->Result(i)));
    if (callback->Bytes(i) != x.Bytes)
      Disagree(name + ": bytes differ");
  }
  archive->CloseArchive();
}

// A private directory for the trees, made once per process.
const std::string &WorkDir() {
  static const std::string dir = [] {
    // On Linux /dev/shm is normally held in memory, which spares the disk a new tree on each run.
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string t = std::string(base) + "/trsfx-roundtrip-XXXXXX";
    if (!mkdtemp(&t[0]))
      Disagree("cannot make a work directory");
    std::atexit([] { std::filesystem::remove_all(WorkDir()); });
    return t;
  }();
  return dir;
}

}  // namespace

// The order of reads is the input format: settings, one decode byte, then the tree. Changing it
// gives saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFuzzBytes in(data, size);
  const CRoundTripSettings settings = SettingsFrom(in);
  const uint8_t decode = in.Byte();
  const std::vector<CPlannedEntry> plan = PlanTree(in);

  const std::string root = WorkDir() + "/tree";
  // The root's name is the same in each run, so the last tree must go first, or mkdir and the
  // exclusive creates would fail.
  std::filesystem::remove_all(root);
  if (mkdir(root.c_str(), 0700) != 0)
    Disagree("cannot make the tree's root");
  MakeTree(root, plan);

  const int fd = memfd_create("roundtrip", MFD_CLOEXEC);
  if (fd < 0)
    Disagree("cannot make the archive's file");
  std::string archiveBytes;
  std::vector<CSourceEntry> scanned;
  // A planned tree is one the writer must accept, so its refusal is reported as a finding and not
  // passed over.
  try {
    scanned = ScanSourceTree(root);
    CProgressMeter progress("", true);
    WriteArchive(fd, "roundtrip", 0, scanned, settings.Archive, progress);
    archiveBytes = ReadAll(fd);
  } catch (const CPackError &e) {
    Disagree(std::string("the writer refused the tree: ") + e.what());
  }
  close(fd);

  std::map<std::string, CExpected> expected = Expectations(scanned, plan, settings.Archive);
  // The low bit picks one or two threads, the next the piece size: decode 3 gives 2 threads and
  // 1024-byte pieces, decode 4 gives 1 and 0.
  CheckArchive(archiveBytes, expected, settings.Password, 1 + decode % 2, (decode / 2) % 2 ? 1024 : 0);
  return 0;
}
