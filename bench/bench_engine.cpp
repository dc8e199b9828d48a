// The 7z engine against liblzma alone and bsdtar on one large single-folder
// LZMA2 archive, and the cost of finding an archive after a 10 MB stub.
// Run by hand (see README.md):
//   bench_engine [payload MiB, default 200] [work dir, default /tmp]
// Targets: extraction to disk <= 1.05 x liblzma alone decoding the same
// raw stream to memory, and no slower than bsdtar; peak memory <=
// dictionary + 64 MiB; opening after a 10 MB stub < 20 ms beyond the
// open of the bare archive.
#include <fcntl.h>
#include <lzma.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_streams.h"
#include "bench/bench_util.h"
#include "common/interfaces.h"
#include "common/prop_ids.h"

namespace {

// An empty directory at path, whatever was there before.
void FreshDir(const std::string &path) {
  RemoveTree(path);
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

// Text-like data: `rawBytes` random bytes as `base64` prints them.
bool WriteBase64File(const std::string &path, uint64_t rawBytes) {
  const std::string raw = path + ".raw";
  const bool ok = WriteRandomFile(raw, rawBytes) && RunCommand({"base64", raw}, path.c_str()) == 0;
  std::remove(raw.c_str());
  return ok;
}

class CFileOutStream : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(ISequentialOutStream)
  explicit CFileOutStream(int fd) : fd_(fd) {}
  ~CFileOutStream() override { close(fd_); }
  HRESULT Write(const void *data, uint32_t size, uint32_t *processed) override {
    const ssize_t n = write(fd_, data, size);
    if (n <= 0)
      return E_FAIL;
    *processed = static_cast<uint32_t>(n);
    return S_OK;
  }

 private:
  int fd_;
};

// Writes every file item under a directory (flat names are enough here).
class CDiskCallback : public IArchiveExtractCallback, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(IArchiveExtractCallback)
  CDiskCallback(IInArchive *arc, std::string dir) : arc_(arc), dir_(std::move(dir)) {}
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t *) override { return S_OK; }
  HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **out, int32_t) override {
    *out = nullptr;
    CPropVariant dir;
    arc_->GetItemProperty(index, kpidIsDir, &dir);
    if (dir.vt == VT_BOOL && dir.boolVal)
      return S_OK;
    const std::string path = dir_ + "/item" + std::to_string(index);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
      return E_FAIL;
    *out = new CFileOutStream(fd);
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t res) override {
    if (res != 0)
      failures++;
    return S_OK;
  }
  int failures = 0;

 private:
  IInArchive *arc_;
  std::string dir_;
};

// Our extraction in a child process so that its peak memory is its own.
bool ExtractOurs(const std::string &archive, const std::string &outDir, double &seconds, long &maxRssKiB) {
  FreshDir(outDir);
  const double t0 = WallSeconds();
  const pid_t pid = fork();
  if (pid == 0) {
    const CMyComPtr<IInArchive> arc = OpenBenchArchive(archive, 1ull << 30);
    if (!arc)
      _exit(2);
    CDiskCallback *cb = new CDiskCallback(arc, outDir);
    CMyComPtr<IArchiveExtractCallback> holder(cb);
    const HRESULT res = arc->ExtractItems(nullptr, UINT32_MAX, 0, cb);
    _exit(res == S_OK && cb->failures == 0 ? 0 : 3);
  }
  rusage ru{};
  const int rc = pid < 0 ? 128 : WaitForChild(pid, &ru);
  seconds = WallSeconds() - t0;
  maxRssKiB = ru.ru_maxrss;
  return rc == 0;
}

// liblzma alone: the folder's raw LZMA2 stream decoded into memory.
double LiblzmaAlone(const std::string &archive, uint64_t unpackSize, uint32_t dict) {
  std::string bytes;
  if (!AppendFileContents(archive, bytes) || bytes.size() < 32)
    return -1;
  // bsdtar writes the single packed stream right after the start header.
  const std::string packed = bytes.substr(32);
  std::vector<uint8_t> out(unpackSize);
  lzma_stream strm = LZMA_STREAM_INIT;
  bool decoded = false;
  const double seconds = MeasureOnce([&] {
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    opt.dict_size = dict;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&strm, filters) != LZMA_OK)
      return;
    strm.next_in = reinterpret_cast<const uint8_t *>(packed.data());
    strm.avail_in = packed.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    while (strm.avail_out != 0) {
      const lzma_ret r = lzma_code(&strm, LZMA_RUN);
      if (r != LZMA_OK)
        break;
    }
    decoded = strm.avail_out == 0;
  }).wall;
  lzma_end(&strm);
  return decoded ? seconds : -1;
}

// Best of five opens (the file stream and handler made outside the time).
double OpenSeconds(const std::string &path) {
  double best = 1e9;
  for (int i = 0; i < 5; i++) {
    CMyComPtr<IInStream> in;
    in.Attach(OpenBenchInput(path));
    CMyComPtr<IInArchive> arc(CreateSevenZipHandler());
    const uint64_t maxStart = 1ull << 30;
    HRESULT res = S_OK;
    best = std::min(best, MeasureOnce([&] { res = arc->OpenArchive(in, &maxStart, nullptr); }).wall);
    if (res != S_OK)
      return -1;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  const unsigned mib = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 200;
  const std::string work = std::string(argc > 2 ? argv[2] : "/tmp") + "/bench_engine";
  FreshDir(work);
  FreshDir(work + "/src");
  // Payload: text-like data with some incompressible stretches, ~3:1.
  std::printf("making a %u MiB payload and its archive...\n", mib);
  std::fflush(stdout);
  if (!WriteBase64File(work + "/src/a.txt", uint64_t(mib * 3 / 4) << 20) ||
      !WriteRandomFile(work + "/src/b.bin", uint64_t(mib / 8) << 20)) {
    std::fprintf(stderr, "cannot write the payload in %s/src\n", work.c_str());
    return 1;
  }
  const std::string archive = work + "/a.7z";
  if (RunCommand({"bsdtar", "--format", "7zip", "--options", "7zip:compression=lzma2,7zip:compression-level=1",
                  "-cf", archive, "-C", work + "/src", "a.txt", "b.bin"}) != 0)
    return 1;
  uint64_t unpack = 0;
  for (const char *n : {"/src/a.txt", "/src/b.bin"})
    unpack += static_cast<uint64_t>(std::max(0ll, FileSize(work + n)));

  const CMyComPtr<IInArchive> arc = OpenBenchArchive(archive);
  if (!arc)
    return 1;
  CPropVariant method;
  arc->GetArcProperty(kpidMethod, &method);
  uint32_t dict = 1 << 26;
  if (method.vt == VT_BSTR) {
    const wchar_t *colon = std::wcschr(method.bstrVal, L':');
    if (colon)
      dict = 1u << std::wcstoul(colon + 1, nullptr, 10);
    std::printf("archive method: %ls, unpacked %.1f MiB\n", method.bstrVal, unpack / 1048576.0);
  }
  CPropVariant blocks;
  arc->GetArcProperty(kpidNumBlocks, &blocks);
  std::printf("folders: %u\n", blocks.ulVal);

  // Best of three rounds each, interleaved, against other load on the machine.
  double lib = 1e9, ours = 1e9, bsd = 1e9;
  long rss = 0;
  bool ok = true;
  const std::string bsdOut = work + "/out_bsdtar";
  for (int round = 0; round < 3; round++) {
    lib = std::min(lib, LiblzmaAlone(archive, unpack, dict));
    double t = 0;
    long r = 0;
    ok = ExtractOurs(archive, work + "/out_ours", t, r) && ok;
    ours = std::min(ours, t);
    rss = std::max(rss, r);
    FreshDir(bsdOut);
    int rc = 0;
    bsd = std::min(bsd, MeasureOnce([&] { rc = RunCommand({"bsdtar", "-xf", archive, "-C", bsdOut}); }).wall);
    if (rc != 0)
      std::fprintf(stderr, "bsdtar -x failed (%d)\n", rc);
  }
  std::printf("liblzma alone to memory: %.3f s\n", lib);
  std::printf("ours to disk:            %.3f s (%s)  ratio to liblzma %.3f, to bsdtar %.3f\n", ours,
              ok ? "ok" : "FAILED", ours / lib, ours / bsd);
  std::printf("bsdtar -x to disk:       %.3f s  ratio to liblzma %.3f\n", bsd, bsd / lib);
  std::printf("our peak RSS: %.1f MiB (dictionary %.1f MiB + 64 MiB allowed)\n", rss / 1024.0,
              dict / 1048576.0);

  // Opening after a 10 MB stub, against opening the bare archive.
  const std::string stubbed = work + "/stubbed.7z";
  if (!WriteRandomFile(stubbed, 10u << 20) || !AppendFileTo(archive, stubbed)) {
    std::fprintf(stderr, "cannot write %s\n", stubbed.c_str());
    return 1;
  }
  {
    std::string scratch;  // both from the page cache
    AppendFileContents(stubbed, scratch);
  }
  const double bare = OpenSeconds(archive);
  const double withStub = OpenSeconds(stubbed);
  std::printf("open bare: %.2f ms, after a 10 MB stub: %.2f ms, difference %.2f ms\n", bare * 1e3,
              withStub * 1e3, (withStub - bare) * 1e3);
  RemoveTree(work);
  return ok ? 0 : 1;
}
