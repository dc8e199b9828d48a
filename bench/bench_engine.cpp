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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_streams.h"
#include "common/interfaces.h"
#include "common/prop_ids.h"

IInArchive *CreateSevenZipHandler();

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Sh(const std::string &cmd) { return std::system(cmd.c_str()); }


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
  Sh("rm -rf " + outDir + " && mkdir -p " + outDir);
  const double t0 = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    CMyComPtr<IInStream> in;
    in.Attach(OpenBenchInput(archive));
    CMyComPtr<IInArchive> arc(CreateSevenZipHandler());
    const uint64_t maxStart = 1ull << 30;
    if (arc->OpenArchive(in, &maxStart, nullptr) != S_OK)
      _exit(2);
    CDiskCallback *cb = new CDiskCallback(arc, outDir);
    CMyComPtr<IArchiveExtractCallback> holder(cb);
    const HRESULT res = arc->ExtractItems(nullptr, UINT32_MAX, 0, cb);
    _exit(res == S_OK && cb->failures == 0 ? 0 : 3);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  seconds = Now() - t0;
  maxRssKiB = ru.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return s;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    s.append(buf, n);
  fclose(f);
  return s;
}

// liblzma alone: the folder's raw LZMA2 stream decoded into memory.
double LiblzmaAlone(const std::string &archive, uint64_t unpackSize, uint32_t dict) {
  const std::string bytes = ReadAll(archive);
  // bsdtar writes the single packed stream right after the start header.
  const std::string packed = bytes.substr(32);
  std::vector<uint8_t> out(unpackSize);
  const double t0 = Now();
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  opt.dict_size = dict;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&strm, filters) != LZMA_OK)
    return -1;
  strm.next_in = reinterpret_cast<const uint8_t *>(packed.data());
  strm.avail_in = packed.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  while (strm.avail_out != 0) {
    const lzma_ret r = lzma_code(&strm, LZMA_RUN);
    if (r != LZMA_OK)
      break;
  }
  const double t = Now() - t0;
  lzma_end(&strm);
  return strm.avail_out == 0 ? t : -1;
}

double OpenSeconds(const std::string &path) {
  double best = 1e9;
  for (int i = 0; i < 5; i++) {
    CMyComPtr<IInStream> in;
    in.Attach(OpenBenchInput(path));
    CMyComPtr<IInArchive> arc(CreateSevenZipHandler());
    const uint64_t maxStart = 1ull << 30;
    const double t0 = Now();
    if (arc->OpenArchive(in, &maxStart, nullptr) != S_OK)
      return -1;
    best = std::min(best, Now() - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  const unsigned mib = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 200;
  const std::string work = std::string(argc > 2 ? argv[2] : "/tmp") + "/bench_engine";
  Sh("rm -rf " + work + " && mkdir -p " + work + "/src");
  // Payload: text-like data with some incompressible stretches, ~3:1.
  std::printf("making a %u MiB payload and its archive...\n", mib);
  std::fflush(stdout);
  Sh("head -c " + std::to_string(mib * 3 / 4) + "M /dev/urandom | base64 > " + work + "/src/a.txt");
  Sh("head -c " + std::to_string(mib / 8) + "M /dev/urandom > " + work + "/src/b.bin");
  const std::string archive = work + "/a.7z";
  if (Sh("bsdtar --format 7zip --options 7zip:compression=lzma2,7zip:compression-level=1 -cf " + archive +
         " -C " + work + "/src a.txt b.bin") != 0)
    return 1;
  struct stat st;
  uint64_t unpack = 0;
  for (const char *n : {"/src/a.txt", "/src/b.bin"})
    if (stat((work + n).c_str(), &st) == 0)
      unpack += static_cast<uint64_t>(st.st_size);

  CMyComPtr<IInStream> in;
  in.Attach(OpenBenchInput(archive));
  CMyComPtr<IInArchive> arc(CreateSevenZipHandler());
  const uint64_t maxStart = 0;
  if (arc->OpenArchive(in, &maxStart, nullptr) != S_OK)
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
  for (int round = 0; round < 3; round++) {
    lib = std::min(lib, LiblzmaAlone(archive, unpack, dict));
    double t = 0;
    long r = 0;
    ok = ExtractOurs(archive, work + "/out_ours", t, r) && ok;
    ours = std::min(ours, t);
    rss = std::max(rss, r);
    Sh("rm -rf " + work + "/out_bsdtar && mkdir -p " + work + "/out_bsdtar");
    const double t0 = Now();
    Sh("bsdtar -xf " + archive + " -C " + work + "/out_bsdtar");
    bsd = std::min(bsd, Now() - t0);
  }
  std::printf("liblzma alone to memory: %.3f s\n", lib);
  std::printf("ours to disk:            %.3f s (%s)  ratio to liblzma %.3f, to bsdtar %.3f\n", ours,
              ok ? "ok" : "FAILED", ours / lib, ours / bsd);
  std::printf("bsdtar -x to disk:       %.3f s  ratio to liblzma %.3f\n", bsd, bsd / lib);
  std::printf("our peak RSS: %.1f MiB (dictionary %.1f MiB + 64 MiB allowed)\n", rss / 1024.0,
              dict / 1048576.0);

  // Opening after a 10 MB stub, against opening the bare archive.
  const std::string stubbed = work + "/stubbed.7z";
  Sh("head -c 10M /dev/urandom > " + stubbed + " && cat " + archive + " >> " + stubbed);
  Sh("cat " + stubbed + " > /dev/null");  // both from the page cache
  const double bare = OpenSeconds(archive);
  const double withStub = OpenSeconds(stubbed);
  std::printf("open bare: %.2f ms, after a 10 MB stub: %.2f ms, difference %.2f ms\n", bare * 1e3,
              withStub * 1e3, (withStub - bare) * 1e3);
  Sh("rm -rf " + work);
  return ok ? 0 : 1;
}
