// PPMd extraction speed: our 7z engine against bsdtar on the same archive.
// Run by hand:  bench_ppmd [TEXT_FILE] [ORDER MEM_MIB]
// Without a file, about 50 MB of text is gathered from /usr/include and
// /usr/share. The archive is written by bsdtar (its PPMd defaults) or, with
// ORDER and MEM_MIB, by py7zr. Each side extracts every item to /dev/null
// three times; the best CPU (user + system) and wall times are compared.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_streams.h"
#include "common/interfaces.h"
#include "common/prop_variant.h"
#include "common/unknown.h"

IInArchive *CreateSevenZipHandler();

namespace {

constexpr size_t kTarget = 50u * 1000 * 1000;

struct Times {
  double wall = 1e30;
  double cpu = 1e30;
};

double Now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec + tv.tv_usec / 1e6;
}
double Cpu(const rusage &ru) {
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

void Gather(const std::string &dir, std::string &out, int depth) {
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    if (out.size() >= kTarget)
      return;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode) && depth < 6) {
      Gather(path, out, depth + 1);
    } else if (S_ISREG(st.st_mode) && st.st_size < (8 << 20)) {
      const bool text = name.size() > 2 && (name.compare(name.size() - 2, 2, ".h") == 0 ||
                                            name.compare(name.size() - 3, 3, ".py") == 0 ||
                                            name.compare(name.size() - 3, 3, ".pm") == 0 || name == "copyright");
      if (!text)
        continue;
      FILE *f = std::fopen(path.c_str(), "rb");
      if (!f)
        continue;
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
      std::fclose(f);
    }
  }
}

int System(const std::vector<std::string> &argv, const char *stdoutPath = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(stdoutPath, O_WRONLY);
    dup2(fd, 1);
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}



class CDiscardCallback : public IArchiveExtractCallback, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_0(IArchiveExtractCallback)
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t *) override { return S_OK; }
  HRESULT GetItemOutStream(uint32_t, ISequentialOutStream **out, int32_t) override {
    out_ = new CNullOutStream;
    out_->AddRef();
    *out = out_;
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t res) override {
    if (res != 0)
      failures++;
    if (out_) {
      bytes += out_->bytes;
      out_->Release();
      out_ = nullptr;
    }
    return S_OK;
  }
  int failures = 0;
  uint64_t bytes = 0;

 private:
  CNullOutStream *out_ = nullptr;
};

// Extracts every item with our engine; returns the bytes produced.
uint64_t ExtractOurs(const std::string &archive, int *failures) {
  CMyComPtr<IInStream> stream;
  stream.Attach(OpenBenchInput(archive));
  CMyComPtr<IInArchive> handler(CreateSevenZipHandler());
  const uint64_t maxStart = 1 << 20;
  if (handler->OpenArchive(stream, &maxStart, nullptr) != S_OK) {
    *failures = -1;
    return 0;
  }
  uint32_t count = 0;
  handler->GetItemCount(&count);
  std::vector<uint32_t> indices(count);
  for (uint32_t i = 0; i < count; i++)
    indices[i] = i;
  CDiscardCallback *cb = new CDiscardCallback;
  CMyComPtr<IArchiveExtractCallback> cbRef(cb);
  const HRESULT res = handler->ExtractItems(indices.data(), count, 0, cb);
  *failures = cb->failures + (res != S_OK);
  handler->CloseArchive();
  return cb->bytes;
}

}  // namespace

int main(int argc, char **argv) {
  char tmpl[] = "/tmp/bench_ppmd.XXXXXX";
  if (!mkdtemp(tmpl))
    return 1;
  const std::string dir = tmpl;
  std::string data;
  if (argc > 1) {
    FILE *f = std::fopen(argv[1], "rb");
    if (!f)
      return 1;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
      data.append(buf, n);
    std::fclose(f);
  } else {
    for (const char *root : {"/usr/include", "/usr/share", "/usr/lib/python3"})
      Gather(root, data, 0);
    data.resize(std::min(data.size(), kTarget));
  }
  mkdir((dir + "/in").c_str(), 0755);
  FILE *f = std::fopen((dir + "/in/text.txt").c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);

  const std::string archive = dir + "/text.7z";
  int rc;
  if (argc > 3) {
    // The helper script sits beside this file's folder in the source tree.
    std::string src = __FILE__;
    src = src.substr(0, src.rfind('/'));
    src = src.substr(0, src.rfind('/') + 1) + "tests/support/make7z.py";
    rc = System({"/usr/bin/python3", src, archive, dir + "/in", "--filters",
                 std::string("ppmd:") + argv[2] + ":" + argv[3]});
  } else {
    rc = System({"bsdtar", "--format", "7zip", "--options", "7zip:compression=ppmd", "-cf", archive, "-C",
                 dir + "/in", "text.txt"});
  }
  if (rc != 0) {
    std::fprintf(stderr, "could not write the archive\n");
    return 1;
  }
  struct stat st;
  stat(archive.c_str(), &st);
  std::printf("text %zu bytes, archive %lld bytes\n", data.size(), static_cast<long long>(st.st_size));

  Times theirs, ours;
  for (int round = 0; round < 3; round++) {
    rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    double t0 = Now();
    if (System({"bsdtar", "-xOf", archive}) != 0)
      std::fprintf(stderr, "bsdtar failed\n");
    double t1 = Now();
    getrusage(RUSAGE_CHILDREN, &after);
    theirs.wall = std::min(theirs.wall, t1 - t0);
    theirs.cpu = std::min(theirs.cpu, Cpu(after) - Cpu(before));

    getrusage(RUSAGE_SELF, &before);
    t0 = Now();
    int failures = 0;
    const uint64_t bytes = ExtractOurs(archive, &failures);
    t1 = Now();
    getrusage(RUSAGE_SELF, &after);
    if (failures != 0 || bytes != data.size())
      std::fprintf(stderr, "our extraction failed (%d failures, %llu bytes)\n", failures,
                   static_cast<unsigned long long>(bytes));
    ours.wall = std::min(ours.wall, t1 - t0);
    ours.cpu = std::min(ours.cpu, Cpu(after) - Cpu(before));
  }
  std::printf("bsdtar: %.3f s cpu, %.3f s wall\n", theirs.cpu, theirs.wall);
  std::printf("ours:   %.3f s cpu, %.3f s wall\n", ours.cpu, ours.wall);
  std::printf("ratio (ours / bsdtar): %.3f cpu, %.3f wall (target <= 1.2)\n", ours.cpu / theirs.cpu,
              ours.wall / theirs.wall);
  System({"rm", "-rf", dir});
  return 0;
}
