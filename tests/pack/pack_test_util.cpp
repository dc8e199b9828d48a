/*
 * Builds the payload tree the packing tests start from, runs trsfx-pack on it and turns the
 * results into text or bytes that can be compared. A test usually makes a payload, packs it
 * through RunPack, unpacks it and compares two DescribeTree lists, one line per entry. Content
 * comes from fixed seeds and times are set explicitly, so runs are repeatable, apart from
 * /bin/true, which is copied from the host. ArchiveOffset asks the tool itself where the archive
 * starts, and SliceArchive builds on that to hand the archive to other readers.
 */
#include "tests/pack/pack_test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

namespace packtest {

using namespace sfxtest;

std::string PackTool() { return BinaryDir() + "/pack/trsfx-pack"; }

ProcessResult RunPack(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv) {
  std::vector<std::string> argv = {PackTool()};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, "", extraEnv);
}

namespace {

// Sets the time of a link itself, not of its target; without the flag the dangling link would
// fail. A failed assertion leaves only this function, and the caller carries on.
void SetTime(const std::string &path, int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Walks depth first and puts a directory's line before those of its contents, so "docs dir" comes
// ahead of "docs/deep dir". rel is empty at the root, which gets no line of its own.
void Describe(const std::string &root, const std::string &rel, bool full, std::vector<std::string> &out) {
  for (const std::string &name : ListDir(rel.empty() ? root : root + "/" + rel)) {
    const std::string r = rel.empty() ? name : rel + "/" + name;
    const std::string path = root + "/" + r;
    struct stat st;
    // lstat keeps links as links, so the walk never goes through deep-link and lists its target
    // twice. An entry that can't be read becomes a line, making the comparison fail with its name.
    if (lstat(path.c_str(), &st) != 0) {
      out.push_back(r + " unreadable");
      continue;
    }
    std::string line = r;
    if (S_ISDIR(st.st_mode))
      line += " dir";
    else if (S_ISLNK(st.st_mode))
      line += " link";
    else
      line += " file";
    if (full && !S_ISLNK(st.st_mode)) {
      char buf[64];
      std::snprintf(buf, sizeof(buf), " %04o %lld", static_cast<unsigned>(st.st_mode & 07777),
                    static_cast<long long>(st.st_mtim.tv_sec));
      line += buf;
    }
    if (S_ISREG(st.st_mode)) {
      const std::string data = ReadFile(path);
      line += " " + std::to_string(data.size()) + " crc " +
              std::to_string(lzma_crc32(reinterpret_cast<const uint8_t *>(data.data()), data.size(), 0));
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof(target));
      // readlink adds no terminating zero, so the length has to come from its result. A failure
      // gives an empty target.
      line += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    out.push_back(line);
    if (S_ISDIR(st.st_mode))
      Describe(root, r, full, out);
  }
}

}  // namespace

void MakePayload(const std::string &dir, size_t bigBytes) {
  MakeDirs(dir + "/docs/deep/deeper");
  MakeDirs(dir + "/empty-dir");
  MakeDirs(dir + "/bin");
  WriteFile(dir + "/setup", "#!/bin/sh\ncp -a . \"$SFX_RECORD_DIR/tree\"\n", 0755);
  WriteFile(dir + "/docs/readme.txt", TextBytes(20000, 1), 0644);
  WriteFile(dir + "/docs/deep/deeper/private.txt", "only the owner\n", 0600);
  WriteFile(dir + "/docs/random.bin", RandomBytes(700000, 2), 0640);
  WriteFile(dir + "/empty-file", "", 0644);
  WriteFile(dir + "/Grüße – ünïcødé ✓.txt", "non-ASCII name\n", 0644);
  // x86-64 code: the automatic filter puts BCJ in front of it.
  WriteFile(dir + "/bin/true", ReadFile("/bin/true"), 0750);
  if (bigBytes != 0)
    WriteFile(dir + "/docs/big.txt", TextBytes(bigBytes, 3), 0644);
  ASSERT_EQ(symlink("../docs/readme.txt", (dir + "/bin/readme-link").c_str()), 0);
  ASSERT_EQ(symlink("docs/deep", (dir + "/deep-link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere/at-all", (dir + "/dangling").c_str()), 0);
  // Distinct past times; directories last (adding entries changes them).
  int64_t when = 1400000000;
  for (const char *name : {"setup", "docs/readme.txt", "docs/deep/deeper/private.txt", "docs/random.bin",
                           "empty-file", "Grüße – ünïcødé ✓.txt", "bin/true", "bin/readme-link",
                           "deep-link", "dangling", "docs/deep/deeper", "docs/deep", "empty-dir", "bin",
                           "docs"}) {
    SetTime(dir + "/" + name, when);
    // Steps of 3456017 seconds: setup gets 1400000000, readme.txt 1403456017, and so on, so a time
    // restored to the wrong entry shows up.
    when += 86400 * 40 + 17;
  }
  if (bigBytes != 0) {
    SetTime(dir + "/docs/big.txt", when);
    // Replaces the time the loop gave docs, keeping it one second apart from that of big.txt.
    SetTime(dir + "/docs", when + 1);
  }
}

std::vector<std::string> DescribeTree(const std::string &dir, bool withModesAndTimes) {
  std::vector<std::string> out;
  Describe(dir, "", withModesAndTimes, out);
  return out;
}

std::string SixBitSymbols(size_t size, uint32_t seed) {
  std::string out = RandomBytes(size, seed);
  // Keeps the low six bits and shifts them to printable characters from '0' to 'o': 65 becomes 1
  // and then '1', 255 becomes 63 and then 'o'.
  for (char &c : out)
    c = static_cast<char>('0' + (static_cast<unsigned char>(c) & 63));
  return out;
}

uint64_t ArchiveOffset(const std::string &installer, const std::string &password) {
  std::vector<std::string> args = {"list", "--json", installer};
  if (!password.empty())
    args.push_back("-k" + password);
  const ProcessResult r = RunPack(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::smatch m;
  // Tied to the exact spacing of the tool's JSON and to offset being the first member of archive.
  const std::regex offset("\"archive\": \\{\"offset\": ([0-9]+)");
  if (!std::regex_search(r.output, m, offset)) {
    ADD_FAILURE() << "no archive offset in: " << r.output;
    return 0;
  }
  return std::stoull(m[1]);
}

void SliceArchive(const std::string &installer, const std::string &path, const std::string &password) {
  const uint64_t offset = ArchiveOffset(installer, password);
  const std::string bytes = ReadFile(installer);
  // substr throws for an offset past the end; this turns it into a test failure.
  ASSERT_LT(offset, bytes.size());
  WriteFile(path, bytes.substr(offset));
}

std::vector<std::string> FilesContaining(const std::string &dir, const std::string &part) {
  std::vector<std::string> hits;
  for (const std::string &name : ListDir(dir))
    if (name.find(part) != std::string::npos)
      hits.push_back(name);
  return hits;
}

}  // namespace packtest
