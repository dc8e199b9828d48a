// Stream faces over real files and the standard descriptors: result
// codes, counters and interface queries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/error_text.h"
#include "common/unknown.h"
#include "extract/file_streams.h"
#include "tests/extract/file_test_helpers.h"
#include "tests/support/test_support.h"

using sfxtest::Wide;

namespace {

// Runs the file streams and the standard-descriptor streams against real descriptors and checks
// the result code, the byte count and the running counters. Scratch files, a folder, links and
// /dev/full provoke both success and system errors, and a failed read or write on a file stream
// must carry its errno inside the HRESULT. The standard-stream tests put a pipe in place of
// descriptor 0 or 1 just while the stream works. They store the results and check them after the
// descriptor is restored, so that test output cannot end up in the pipe.
TEST(InFileStreamTest, ReadsSeeksAndSizes) {
  sfxtest::ScratchDir dir;
  const std::string data = sfxtest::RandomBytes(5000, 3);
  sfxtest::WriteFile(dir / "f", data);
  CMyComPtr<CInFileStream> stream(new CInFileStream());
  ASSERT_TRUE(stream->Open(Wide(dir / "f")));
  uint64_t size = 0;
  ASSERT_EQ(stream->GetSize(&size), S_OK);
  EXPECT_EQ(size, data.size());
  uint64_t pos = 0;
  // Origin 2 counts from the end, so -100 in a 5000-byte file lands at 4900.
  ASSERT_EQ(stream->Seek(-100, 2, &pos), S_OK);
  EXPECT_EQ(pos, 4900u);
  std::string buf(200, '\0');
  uint32_t got = 0;
  // Only 100 of the 200 bytes asked for are left; a short read at the end is a success, and the
  // count tells how much of the buffer is valid.
  ASSERT_EQ(stream->Read(&buf[0], 200, &got), S_OK);
  EXPECT_EQ(got, 100u);
  EXPECT_EQ(buf.substr(0, got), data.substr(4900));
  // Origin 0 counts from the start, so this asks for a position before the file; the answer is
  // plain E_FAIL, not a code built from errno.
  EXPECT_EQ(stream->Seek(-1, 0, &pos), E_FAIL);
}

TEST(InFileStreamTest, ReadErrorBecomesSystemResultCode) {
  sfxtest::ScratchDir dir;
  CMyComPtr<CInFileStream> stream(new CInFileStream());
  ASSERT_TRUE(stream->Open(Wide(dir.path())));  // a folder opens, but reading it fails
  char buf[16];
  // Starts nonzero so that the check for 0 shows that a failed read sets the count itself.
  uint32_t got = 99;
  EXPECT_EQ(stream->Read(buf, sizeof(buf), &got), HresultFromErrno(EISDIR));
  EXPECT_EQ(got, 0u);
}

TEST(InFileStreamTest, ReadsThroughLinksByDefault) {
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "archive", "archive bytes");
  ASSERT_EQ(symlink("archive", (dir / "link").c_str()), 0);
  struct Case {
    // True reads the file behind the link; false delivers the link's own target text as the data,
    // here the seven bytes "archive".
    bool ignoreLinks;
    std::string expected;
  };
  for (const Case &c : {Case{true, "archive bytes"}, Case{false, "archive"}}) {
    CMyComPtr<CInFileStream> stream(new CInFileStream(c.ignoreLinks));
    ASSERT_TRUE(stream->Open(Wide(dir / "link")));
    char buf[64];
    uint32_t got = 0;
    ASSERT_EQ(stream->Read(buf, sizeof(buf), &got), S_OK);
    EXPECT_EQ(std::string(buf, got), c.expected);
  }
}

TEST(FileStreamSeekTest, OriginAboveTwoIsAnInvalidFunction) {
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "f", "0123456789");
  CMyComPtr<CInFileStream> in(new CInFileStream());
  ASSERT_TRUE(in->Open(Wide(dir / "f")));
  CMyComPtr<COutFileStream> out(new COutFileStream());
  ASSERT_TRUE(out->Open(Wide(dir / "g"), NWindows::NFile::NIO::NDisposition::kCreateNew));
  // Origins 0 to 2 are valid, so 3 is the first bad one and 0xFFFFFFFF the largest; both streams
  // must refuse them and leave pos at 77.
  for (const uint32_t origin : {3u, 4u, 0xFFFFFFFFu}) {
    uint64_t pos = 77;
    EXPECT_EQ(in->Seek(0, origin, &pos), static_cast<HRESULT>(0x80030001u)) << origin;
    EXPECT_EQ(out->Seek(0, origin, &pos), static_cast<HRESULT>(0x80030001u)) << origin;
    EXPECT_EQ(pos, 77u);
  }
}

TEST(OutFileStreamTest, CountsWrittenBytesAndResizesInPlace) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "out";
  CMyComPtr<COutFileStream> stream(new COutFileStream());
  ASSERT_TRUE(stream->Open(Wide(path), NWindows::NFile::NIO::NDisposition::kCreateAlways));
  // The counter is public and set by the caller; from here the writes add what they wrote, 10 and
  // then 2.
  stream->ProcessedSize = 0;
  uint32_t done = 0;
  ASSERT_EQ(stream->Write("0123456789", 10, &done), S_OK);
  EXPECT_EQ(done, 10u);
  // The count pointer may be null, and ProcessedSize grows all the same.
  ASSERT_EQ(stream->Write("ab", 2, nullptr), S_OK);
  EXPECT_EQ(stream->ProcessedSize, 12u);

  // SetSize keeps the position: the next write lands after a hole.
  ASSERT_EQ(stream->SetSize(4), S_OK);
  ASSERT_EQ(stream->Write("Z", 1, &done), S_OK);
  ASSERT_EQ(stream->Close(), S_OK);
  // The position stays at 12 when the file is cut to 4 bytes, so 'Z' lands at offset 12 and bytes
  // 4 to 11 read as zeros: 4 + 8 + 1 = 13. The explicit length is needed because the literal
  // contains NUL bytes.
  EXPECT_EQ(sfxtest::ReadFile(path), std::string("0123\0\0\0\0\0\0\0\0Z", 13));
  EXPECT_EQ(stream->Write("late", 4, &done), HresultFromErrno(EBADF));
  EXPECT_EQ(done, 0u);
  // 10 + 2 + 1 bytes were written; the write after Close adds nothing.
  EXPECT_EQ(stream->ProcessedSize, 13u);
}

TEST(OutFileStreamTest, FullDiskGivesTheSystemsReason) {
  CMyComPtr<COutFileStream> stream(new COutFileStream());
  // On Linux /dev/full opens normally but fails writes with ENOSPC, which gives a full disk
  // without filling one.
  ASSERT_TRUE(stream->Open(L"/dev/full", NWindows::NFile::NIO::NDisposition::kOpenExisting));
  uint32_t done = 7;
  const HRESULT result = stream->Write("data", 4, &done);
  EXPECT_EQ(result, HresultFromErrno(ENOSPC));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ResultCodeTextNarrow(result), "No space left on device");
}

TEST(StreamInterfaceTest, EachStreamAnswersItsFacesOnly) {
  CMyComPtr<CInFileStream> in(new CInFileStream());
  CMyComPtr<COutFileStream> out(new COutFileStream());
  CMyComPtr<CStdInFileStream> stdIn(new CStdInFileStream());
  CMyComPtr<CStdOutFileStream> stdOut(new CStdOutFileStream());
  struct Case {
    IUnknown *object;
    GUID iid;
    bool answered;
  };
  // The input stream answers for two stream interfaces, so the cast names the base through which
  // it is passed as IUnknown. The standard streams answer IUnknown but neither IInStream nor
  // IOutStream.
  const Case cases[] = {
      {static_cast<IInStream *>(in), IID_IUnknown, true},
      {static_cast<IInStream *>(in), IInStream::kIid, true},
      {static_cast<IInStream *>(in), IStreamGetSize::kIid, true},
      {static_cast<IInStream *>(in), IOutStream::kIid, false},
      {out, IID_IUnknown, true},
      {out, IOutStream::kIid, true},
      {out, IInStream::kIid, false},
      {stdIn, IID_IUnknown, true},
      {stdIn, IInStream::kIid, false},
      {stdOut, IID_IUnknown, true},
      {stdOut, IOutStream::kIid, false},
  };
  for (const Case &c : cases) {
    // A junk non-null start value means that a refused query has to write null itself to pass the
    // check below.
    void *face = reinterpret_cast<void *>(1);
    const HRESULT res = c.object->QueryInterface(c.iid, &face);
    EXPECT_EQ(res, c.answered ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(face != nullptr, c.answered);
    // A successful query took a reference for the caller, which has to be given back here.
    if (face)
      static_cast<IUnknown *>(face)->Release();
  }
}

// Puts one end of a pipe in place of a standard descriptor for a test.
class StdDescriptorSwap {
 public:
  // The duplicate is taken in the initialiser list, before dup2 closes the target, or the original
  // descriptor would be lost.
  StdDescriptorSwap(int target, int replacement) : target_(target), saved_(dup(target)) {
    dup2(replacement, target);
  }
  ~StdDescriptorSwap() {
    dup2(saved_, target_);
    close(saved_);
  }

 private:
  int target_;
  int saved_;
};

TEST(StdStreamsTest, ShortWriteToStandardOutputIsReportedAndCounted) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nothing reads the pipe until later, so a blocking write of this size would hang. The flag
  // belongs to the open file description and thus also holds for the copy that dup2 puts on
  // descriptor 1.
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // More than the pipe can hold: with a capacity of 65536, for example, 66536 bytes are offered
  // and 1000 must stay behind.
  const std::string data(static_cast<size_t>(capacity) + 1000, 'x');

  CMyComPtr<CStdOutFileStream> stream(new CStdOutFileStream());
  uint32_t first = 0, second = 5;
  HRESULT firstRes, secondRes;
  {
    StdDescriptorSwap swap(1, fds[1]);
    firstRes = stream->Write(data.data(), static_cast<uint32_t>(data.size()), &first);
    secondRes = stream->Write(data.data(), 10, &second);  // the pipe is full now
  }
  // The swap has already closed its copy, so this is the last write end; if it stayed open, the
  // loop below would wait for more data instead of seeing the end.
  close(fds[1]);
  std::string drained;
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0)
    drained.append(buf, static_cast<size_t>(n));
  close(fds[0]);

  EXPECT_EQ(firstRes, S_OK);
  EXPECT_EQ(first, static_cast<uint32_t>(capacity));
  // A write that gets part of its data through is a success with a smaller count, but one that
  // gets nothing through is E_FAIL; TotalSize grows only by what went through.
  EXPECT_EQ(secondRes, E_FAIL);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(stream->TotalSize(), static_cast<uint64_t>(capacity));
  EXPECT_EQ(drained.size(), static_cast<size_t>(capacity));
}

TEST(StdStreamsTest, StandardInputReadsWhatIsThere) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "hello", 5), 5);
  // Five bytes fit in the pipe without a reader, and closing the write end makes the second read
  // see the end of input rather than wait.
  close(fds[1]);
  CMyComPtr<CStdInFileStream> stream(new CStdInFileStream());
  char buf[16];
  uint32_t first = 0, second = 9;
  HRESULT firstRes, secondRes;
  {
    StdDescriptorSwap swap(0, fds[0]);
    firstRes = stream->Read(buf, sizeof(buf), &first);
    secondRes = stream->Read(buf + first, sizeof(buf) - first, &second);
  }
  close(fds[0]);
  EXPECT_EQ(firstRes, S_OK);
  EXPECT_EQ(std::string(buf, first), "hello");
  EXPECT_EQ(secondRes, S_OK);
  EXPECT_EQ(second, 0u);  // end of input
}

}  // namespace
