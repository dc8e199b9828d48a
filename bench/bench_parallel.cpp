// Parallel extraction benchmark, run by hand: three archives of the same
// payload (half text, half random, in 8 MiB files), each installed
// silently by the real stub and extracted by `bsdtar -x`, side by side:
//   1. 8 LZMA2 folders;
//   2. one LZMA2 folder whose dictionary resets every 16 MiB (independent
//      streams joined, as multi-threaded encoders write them);
//   3. one LZMA2 stream without resets, written by bsdtar.
// Each stub run is also repeated with one decoding thread, and its peak
// memory is shown next to the memory budget.
// With an older stub, its installs are timed in the same rounds (before
// and after a change, side by side).
// usage: bench_parallel [payload MiB, default 200] [stub, default this build tree's app/trsfx] [older stub]
#include <lzma.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "bench/bench_util.h"
#include "engine/sevenz/decode_queue.h"
#include "tests/engine/sevenz_test_bytes.h"

namespace {

using namespace sevenztest;

constexpr size_t kFileSize = size_t(8) << 20;

struct CFile {
  std::string name;
  std::string data;
  uint32_t mode = 0644;
};

struct CFolderOut {
  std::string packed;
  uint8_t dictProp = 0;
  std::vector<const CFile *> files;
};

std::vector<CFile> MakePayload(size_t mib) {
  std::vector<CFile> files;
  CFile run;
  run.name = "run";
  run.data = "#!/bin/sh\nexit 0\n";
  run.mode = 0755;
  files.push_back(run);
  const char *words[] = {"installer", "archive", "extracts", "every", "item", "into", "a", "fresh",
                         "temporary", "directory", "and", "starts", "the", "program"};
  uint64_t x = 88172645463325252ull;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (size_t i = 0; i * kFileSize < (mib << 20); i++) {
    CFile f;
    f.name = "data/f" + std::to_string(i) + ".bin";
    f.data.reserve(kFileSize);
    if (i % 2 == 0) {
      while (f.data.size() < kFileSize) {
        f.data += words[next() % 14];
        f.data += next() % 12 == 0 ? '\n' : ' ';
      }
    } else {
      while (f.data.size() < kFileSize) {
        const uint64_t v = next();
        f.data.append(reinterpret_cast<const char *>(&v), 8);
      }
    }
    f.data.resize(kFileSize);
    files.push_back(std::move(f));
  }
  return files;
}

// Raw LZMA2 at level 1 (1 MiB dictionary), with its end byte.
std::string EncodeLzma2(const std::string &data) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 1);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out(lzma_raw_encoder_memusage(filters) ? data.size() + data.size() / 8 + 4096 : 0, '\0');
  size_t outPos = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t *>(data.data()), data.size(),
                             reinterpret_cast<uint8_t *>(&out[0]), &outPos, out.size()) != LZMA_OK) {
    std::fprintf(stderr, "encoding failed\n");
    std::exit(1);
  }
  out.resize(outPos);
  return out;
}

// Encodes the jobs on two threads.
void EncodeAll(const std::vector<std::string> &in, std::vector<std::string> &out) {
  out.assign(in.size(), std::string());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 2; t++)
    threads.emplace_back([&, t] {
      for (size_t i = t; i < in.size(); i += 2)
        out[i] = EncodeLzma2(in[i]);
    });
  for (std::thread &th : threads)
    th.join();
}

// A 7z archive of LZMA2 folders, one coder each, with names, Unix modes
// and CRCs.
std::string Write7z(const std::vector<CFolderOut> &folders) {
  std::string packed, h;
  for (const CFolderOut &f : folders)
    packed += f.packed;
  h.push_back(kIdHeader);
  h.push_back(kIdMainStreamsInfo);
  h.push_back(kIdPackInfo);
  PutNumber(h, 0);
  PutNumber(h, folders.size());
  h.push_back(kIdSize);
  for (const CFolderOut &f : folders)
    PutNumber(h, f.packed.size());
  h.push_back(kIdEnd);
  h.push_back(kIdUnpackInfo);
  h.push_back(kIdFolder);
  PutNumber(h, folders.size());
  h.push_back(0);
  for (const CFolderOut &f : folders) {
    PutNumber(h, 1);
    PutCoder(h, "\x21", std::string(1, static_cast<char>(f.dictProp)));
  }
  h.push_back(kIdCodersUnpackSize);
  for (const CFolderOut &f : folders) {
    uint64_t size = 0;
    for (const CFile *file : f.files)
      size += file->data.size();
    PutNumber(h, size);
  }
  h.push_back(kIdEnd);
  h.push_back(kIdSubStreamsInfo);
  h.push_back(kIdNumUnpackStream);
  for (const CFolderOut &f : folders)
    PutNumber(h, f.files.size());
  h.push_back(kIdSize);
  for (const CFolderOut &f : folders)
    for (size_t i = 0; i + 1 < f.files.size(); i++)
      PutNumber(h, f.files[i]->data.size());
  h.push_back(kIdCrc);
  h.push_back(1);
  for (const CFolderOut &f : folders)
    for (const CFile *file : f.files)
      PutU32(h, Crc(file->data));
  h.push_back(kIdEnd);
  h.push_back(kIdEnd);
  std::vector<const CFile *> all;
  for (const CFolderOut &f : folders)
    all.insert(all.end(), f.files.begin(), f.files.end());
  h.push_back(kIdFilesInfo);
  PutNumber(h, all.size());
  std::string names(1, '\0');
  for (const CFile *f : all) {
    for (char c : f->name) {
      names.push_back(c);
      names.push_back('\0');
    }
    names.append(2, '\0');
  }
  h.push_back(kIdName);
  PutNumber(h, names.size());
  h += names;
  std::string attribs;
  attribs.push_back(1);
  attribs.push_back(0);
  for (const CFile *f : all)
    PutU32(attribs, 0x8000u | ((0100000u | f->mode) << 16));  // Unix mode in the high half
  h.push_back(kIdWinAttrib);
  PutNumber(h, attribs.size());
  h += attribs;
  h.push_back(kIdEnd);
  h.push_back(kIdEnd);
  return StartHeader(packed.size(), h) + packed + h;
}

// Folders of whole files: the first holds the program and the first data
// files, then every folder about the same size.
std::string EightFolders(const std::vector<CFile> &files) {
  const size_t n = 8;
  std::vector<CFolderOut> folders(n);
  std::vector<std::string> in(n);
  for (size_t i = 0; i < files.size(); i++) {
    const size_t f = i == 0 ? 0 : (i - 1) * n / (files.size() - 1);
    folders[f].files.push_back(&files[i]);
    in[f] += files[i].data;
  }
  std::vector<std::string> out;
  EncodeAll(in, out);
  for (size_t f = 0; f < n; f++) {
    folders[f].packed = std::move(out[f]);
    folders[f].dictProp = 16;  // 1 MiB
  }
  return Write7z(folders);
}

// One folder whose stream resets the dictionary every 16 MiB.
std::string ResetsEvery16MiB(const std::vector<CFile> &files) {
  CFolderOut folder;
  std::string all;
  for (const CFile &f : files) {
    folder.files.push_back(&f);
    all += f.data;
  }
  std::vector<std::string> in, out;
  for (size_t pos = 0; pos < all.size(); pos += size_t(16) << 20)
    in.push_back(all.substr(pos, size_t(16) << 20));
  EncodeAll(in, out);
  for (std::string &piece : out) {
    piece.pop_back();  // each stream's end byte; one ends the whole
    folder.packed += piece;
  }
  folder.packed.push_back('\0');
  folder.dictProp = 16;
  return Write7z({folder});
}

// Starts the timed programs. A child's peak memory (ru_maxrss) counts
// the pages of the process it was forked from, which for this benchmark
// holds the payload and the archives (hundreds of MiB). So the programs
// are started by a small process forked before any of that was made; it
// times each one and reports what wait4 says of that child alone.
class CLauncher {
 public:
  void Start() {
    int toRunner[2], fromRunner[2];
    if (pipe(toRunner) != 0 || pipe(fromRunner) != 0 || (pid_ = fork()) < 0) {
      std::perror("launcher");
      std::exit(1);
    }
    if (pid_ == 0) {
      close(toRunner[1]);
      close(fromRunner[0]);
      Serve(toRunner[0], fromRunner[1]);
      _exit(0);
    }
    close(toRunner[0]);
    close(fromRunner[1]);
    out_ = toRunner[1];
    in_ = fromRunner[0];
  }
  void Stop() {
    close(out_);
    close(in_);
    WaitForChild(pid_);
  }
  // Runs argv with extra environment, output discarded; false when it
  // failed. Wall seconds and the child's own peak memory.
  bool Run(const std::vector<std::string> &argv, const std::vector<std::string> &env, double &seconds,
           long &maxRssKiB) {
    std::string request;
    PutList(request, argv);
    PutList(request, env);
    CReply reply;
    if (!WriteAll(out_, request.data(), request.size()) || !ReadAll(in_, &reply, sizeof(reply))) {
      std::fprintf(stderr, "the launcher is gone\n");
      std::exit(1);
    }
    seconds = reply.seconds;
    maxRssKiB = reply.maxRssKiB;
    return reply.exitCode == 0;
  }

 private:
  struct CReply {
    double seconds;
    long maxRssKiB;
    int exitCode;
  };

  static bool WriteAll(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size != 0) {
      const ssize_t n = write(fd, p, size);
      if (n <= 0)
        return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static bool ReadAll(int fd, void *data, size_t size) {
    char *p = static_cast<char *>(data);
    while (size != 0) {
      const ssize_t n = read(fd, p, size);
      if (n <= 0)
        return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static void PutList(std::string &out, const std::vector<std::string> &list) {
    const uint32_t count = static_cast<uint32_t>(list.size());
    out.append(reinterpret_cast<const char *>(&count), sizeof(count));
    for (const std::string &item : list) {
      const uint32_t size = static_cast<uint32_t>(item.size());
      out.append(reinterpret_cast<const char *>(&size), sizeof(size));
      out += item;
    }
  }
  static bool GetList(int fd, std::vector<std::string> &list) {
    uint32_t count = 0;
    if (!ReadAll(fd, &count, sizeof(count)))
      return false;
    list.assign(count, std::string());
    for (std::string &item : list) {
      uint32_t size = 0;
      if (!ReadAll(fd, &size, sizeof(size)))
        return false;
      item.resize(size);
      if (size != 0 && !ReadAll(fd, &item[0], size))
        return false;
    }
    return true;
  }
  static void Serve(int in, int out) {
    std::vector<std::string> argv, env;
    while (GetList(in, argv) && GetList(in, env)) {
      std::vector<char *> args;
      for (std::string &a : argv)
        args.push_back(&a[0]);
      args.push_back(nullptr);
      const double t0 = WallSeconds();
      const pid_t pid = fork();
      if (pid == 0) {
        for (std::string &e : env)
          putenv(&e[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(args[0], args.data());
        _exit(127);
      }
      rusage ru{};
      CReply reply;
      reply.exitCode = pid < 0 ? 128 : WaitForChild(pid, &ru);
      reply.seconds = WallSeconds() - t0;
      reply.maxRssKiB = ru.ru_maxrss;
      if (!WriteAll(out, &reply, sizeof(reply)))
        return;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
};

CLauncher launcher;

struct CResult {
  double seconds = 1e30;
  long rssKiB = 0;
};

void Keep(CResult &best, double s, long rss) {
  best.seconds = std::min(best.seconds, s);
  best.rssKiB = std::max(best.rssKiB, rss);
}

double LoadAverage() {
  double load = -1;
  if (FILE *f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1)
      load = -1;
    std::fclose(f);
  }
  return load;
}

void MakeInstaller(const std::string &root, const std::string &stub, const std::string &archive,
                   const std::string &work, const std::string &installer) {
  const std::string config = work + "/config.txt";
  WriteFile(config, "RunProgram=\"run\"");
  if (RunCommand({"bash", root + "/scripts/make_installer.sh", stub, config, archive, installer}, "/dev/null") !=
      0) {
    std::fprintf(stderr, "make_installer.sh failed\n");
    std::exit(1);
  }
}

// With olderStub, that stub's installer is timed in the same rounds.
void Compare(const std::string &name, const std::string &archive, const std::string &root,
             const std::string &stub, const std::string &olderStub, const std::string &work) {
  const std::string installer = work + "/installer", olderInstaller = work + "/older-installer";
  MakeInstaller(root, stub, archive, work, installer);
  if (!olderStub.empty())
    MakeInstaller(root, olderStub, archive, work, olderInstaller);
  const std::string tmp = work + "/tmp", out = work + "/out";
  mkdir(tmp.c_str(), 0700);
  CResult bsdtar, stub1, stubN, older;
  bool ok = true;
  for (int run = 0; run < 3; run++) {
    double s;
    long rss;
    RemoveTree(out);
    mkdir(out.c_str(), 0755);
    sync();
    ok = launcher.Run({"bsdtar", "-xf", archive, "-C", out}, {}, s, rss) && ok;
    Keep(bsdtar, s, rss);
    RemoveTree(out);
    sync();
    ok = launcher.Run({installer, "-s"}, {"TMPDIR=" + tmp}, s, rss) && ok;
    Keep(stubN, s, rss);
    sync();
    ok = launcher.Run({installer, "-s"}, {"TMPDIR=" + tmp, "TRSFX_DECODE_THREADS=1"}, s, rss) && ok;
    Keep(stub1, s, rss);
    if (!olderStub.empty()) {
      sync();
      ok = launcher.Run({olderInstaller, "-s"}, {"TMPDIR=" + tmp}, s, rss) && ok;
      Keep(older, s, rss);
    }
  }
  RemoveTree(out);
  std::printf("== %s (%lld MB archive), load average %.2f\n", name.c_str(),
              static_cast<long long>(FileSize(archive) >> 20), LoadAverage());
  if (!ok)
    std::printf("   (a run failed: the figures below are not valid)\n");
  std::printf("   bsdtar -x:                 %8.0f ms              peak %ld MiB\n", bsdtar.seconds * 1000,
              bsdtar.rssKiB >> 10);
  std::printf("   stub -s (all workers):     %8.0f ms  ratio %.2f  peak %ld MiB\n", stubN.seconds * 1000,
              stubN.seconds / bsdtar.seconds, stubN.rssKiB >> 10);
  std::printf("   stub -s (one worker):      %8.0f ms  ratio %.2f  peak %ld MiB\n", stub1.seconds * 1000,
              stub1.seconds / bsdtar.seconds, stub1.rssKiB >> 10);
  if (!olderStub.empty())
    std::printf("   older stub -s:             %8.0f ms  ratio %.2f  peak %ld MiB\n", older.seconds * 1000,
                older.seconds / bsdtar.seconds, older.rssKiB >> 10);
}

}  // namespace

int main(int argc, char **argv) {
  launcher.Start();  // while this process is still small
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::string stub = std::filesystem::absolute(argc > 2 ? argv[2] : SFX_BINARY_DIR "/app/trsfx").string();
  const std::string olderStub = argc > 3 ? std::filesystem::absolute(argv[3]).string() : std::string();
  const std::string srcRoot = SFX_SOURCE_DIR;
  const std::string work = MakeWorkDir("bench_parallel");
  if (work.empty())
    return 1;

  const NEngine::NSevenZip::CDecodeSettings settings = NEngine::NSevenZip::DefaultDecodeSettings();
  std::printf("decoding threads %u, memory budget %llu MiB, %u cores\n", settings.Workers,
              static_cast<unsigned long long>(settings.Budget >> 20), std::thread::hardware_concurrency());
  std::printf("preparing a %zu MiB payload and three archives...\n", mib);
  const std::vector<CFile> files = MakePayload(mib);
  WriteFile(work + "/folders.7z", EightFolders(files));
  WriteFile(work + "/resets.7z", ResetsEvery16MiB(files));
  // The single stream, as bsdtar writes it.
  for (const CFile &f : files) {
    std::filesystem::create_directories(std::filesystem::path(work + "/payload/" + f.name).parent_path());
    WriteFile(work + "/payload/" + f.name, f.data);
    chmod((work + "/payload/" + f.name).c_str(), f.mode);
  }
  if (RunCommand({"bsdtar", "--format", "7zip", "--options", "7zip:compression=lzma2,7zip:compression-level=1",
                  "-C", work + "/payload", "-cf", work + "/single.7z", "run", "data"}) != 0) {
    std::fprintf(stderr, "bsdtar failed\n");
    return 1;
  }
  RemoveTree(work + "/payload");

  const struct {
    const char *name, *archive;
  } archives[] = {{"8 LZMA2 folders (target <= 0.60)", "/folders.7z"},
                  {"one LZMA2 folder, resets every 16 MiB (target <= 0.60)", "/resets.7z"},
                  {"one LZMA2 stream without resets, by bsdtar (target <= 1.00)", "/single.7z"}};
  for (const auto &a : archives)
    Compare(a.name, work + a.archive, srcRoot, stub, olderStub, work);
  if (getenv("BENCH_KEEP_ARCHIVES"))
    RunCommand({"cp", work + "/folders.7z", work + "/resets.7z", work + "/single.7z", getenv("BENCH_KEEP_ARCHIVES")});
  RemoveTree(work);
  launcher.Stop();
  return 0;
}
