// The 7zAES coder as the engine builds it (CreateAesDecoder): folders
// encrypted by py7zr are decrypted from their raw packed stream, which
// the test takes out of the archive with py7zr's own header reader.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "engine/coders.h"
#include "tests/engine/aes_test_util.h"
#include "tests/support/test_support.h"

namespace {

using aestest::Bytes;
using aestest::CMemorySource;

// Reads two digits per byte; an empty string gives no bytes, and an odd last digit is ignored.
Bytes FromHex(const std::string &hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

// The one encrypted folder of an archive as the engine would see it.
struct EncryptedFolder {
  Bytes props;
  Bytes packed;
  uint64_t outSize = 0;  // unpacked size of the AES coder
  Bytes password;        // UTF-16LE
};

// The script looks up the AES coder by its method id, since its place among the folder's coders
// can vary, and prints five fields separated by spaces. Checks here are EXPECT, because ASSERT
// needs a function returning void.
EncryptedFolder ReadFolder(const std::string &archive, const std::string &password) {
  const std::string script = R"(
import sys, py7zr
z = py7zr.SevenZipFile(sys.argv[1], 'r', password=sys.argv[2])
f = z.header.main_streams.unpackinfo.folders[0]
i = [c['method'] for c in f.coders].index(bytes.fromhex('06f10701'))
pi = z.header.main_streams.packinfo
print((f.coders[i]['properties'] or b'').hex() or '-', z.afterheader + pi.packpos,
      pi.packsizes[0], f.unpacksizes[i], sys.argv[2].encode('utf-16-le').hex() or '-')
)";
  const sfxtest::ProcessResult r = sfxtest::Run({sfxtest::SystemPython(), "-c", script, archive, password});
  EncryptedFolder f;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::istringstream in(r.output);
  std::string props, pw;
  uint64_t offset = 0, packSize = 0;
  in >> props >> offset >> packSize >> f.outSize >> pw;
  // The script prints "-" for an empty value: operator>> skips white space, so a blank field would
  // make it take the next one instead.
  f.props = FromHex(props == "-" ? "" : props);
  f.password = FromHex(pw == "-" ? "" : pw);
  const std::string data = sfxtest::ReadFile(archive);
  EXPECT_LE(offset + packSize, data.size());
  f.packed.assign(data.begin() + offset, data.begin() + offset + packSize);
  return f;
}

// Reads the coder to its end in pieces of `readSize`; returns the last result.
HRESULT Drain(NEngine::CByteSource &src, size_t readSize, Bytes &out) {
  // A size of 0 would end the loop at once, as `got` stays 0.
  Bytes piece(readSize);
  for (;;) {
    size_t got = 0;
    const HRESULT res = src.Read(piece.data(), piece.size(), &got);
    // Appended before the result is checked, so bytes delivered together with an error are kept;
    // the tests for cut and failing input compare them.
    out.insert(out.end(), piece.begin(), piece.begin() + got);
    if (res != S_OK || got == 0)
      return res;
  }
}

// The password is separate from the folder so that a test can pass a wrong one. The new source
// reads from `input` while it is drained, so `input` must outlive it.
HRESULT Create(const EncryptedFolder &f, const Bytes &password, CMemorySource &input,
               std::unique_ptr<NEngine::CByteSource> &out) {
  NEngine::CDecoderArgs args;
  args.Props = f.props;
  args.Inputs = {&input};
  args.OutSize = f.outSize;
  args.Password = &password;
  return NEngine::CreateAesDecoder(args, out);
}

// The name is both the test suffix and the key of the archive cache in Prepare, so it must be
// unique: a second case with the same name would get the first one's archive.
struct ArchiveCase {
  std::string name;
  std::string passwordUtf8;
  size_t fileSize;
};

// The archive of one case, made once and shared by that case's tests.
struct PreparedArchive {
  std::string content;
  EncryptedFolder folder;
};

const PreparedArchive &Prepare(const ArchiveCase &c) {
  // References into a std::map stay valid when more entries are inserted, so the returned one can
  // be kept while other cases are prepared.
  static std::map<std::string, PreparedArchive> made;
  auto it = made.find(c.name);
  if (it != made.end())
    return it->second;
  sfxtest::ScratchDir dir;
  PreparedArchive a;
  sfxtest::MakeDirs(dir / "in");
  a.content = sfxtest::RandomBytes(c.fileSize, 4242);
  sfxtest::WriteFile(dir / "in/data.bin", a.content);
  // make7z.py directly: an empty password must still encrypt.
  const sfxtest::ProcessResult r =
      sfxtest::Run({sfxtest::SystemPython(), sfxtest::Make7zScript(), dir / "a.7z", dir / "in",
                    "--filters", "copy", "--password", c.passwordUtf8});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  a.folder = ReadFolder(dir / "a.7z", c.passwordUtf8);
  return made.emplace(c.name, std::move(a)).first->second;
}

class AesPy7zrFolder : public ::testing::TestWithParam<ArchiveCase> {
 protected:
  void SetUp() override {
    const PreparedArchive &a = Prepare(GetParam());
    content_ = a.content;
    folder_ = a.folder;
  }

  std::string content_;
  EncryptedFolder folder_;
};

TEST_P(AesPy7zrFolder, DecryptsToTheFileContent) {
  // The output size is the exact file size, while the packed stream is made of whole blocks. For
  // the 45-byte file that is at least 48 bytes, and the coder must drop the padding.
  ASSERT_EQ(folder_.outSize, content_.size());
  ASSERT_EQ(folder_.packed.size() % 16, 0u);
  // Input chunks of 5 bytes are shorter than a block, so the coder has to gather each block from
  // several. Read sizes 1 and 4093 end inside blocks, and 1 << 20 exceeds every test file.
  for (size_t inputChunk : {size_t(5), SIZE_MAX}) {
    for (size_t readSize : {size_t(1), size_t(4093), size_t(1) << 20}) {
      SCOPED_TRACE("input chunk " + std::to_string(inputChunk) + ", read size " + std::to_string(readSize));
      CMemorySource input(folder_.packed, {inputChunk});
      std::unique_ptr<NEngine::CByteSource> aes;
      ASSERT_EQ(Create(folder_, folder_.password, input, aes), S_OK);
      Bytes out;
      EXPECT_EQ(Drain(*aes, readSize, out), S_OK);
      EXPECT_EQ(std::string(out.begin(), out.end()), content_);
    }
  }
}

// A wrong password is not detected by the coder: same size, other bytes.
TEST_P(AesPy7zrFolder, WrongPasswordYieldsOtherData) {
  Bytes wrong = folder_.password;
  // One more UTF-16LE character, which also makes a different password out of the empty one.
  wrong.push_back('x');
  wrong.push_back(0);
  CMemorySource input(folder_.packed);
  std::unique_ptr<NEngine::CByteSource> aes;
  ASSERT_EQ(Create(folder_, wrong, input, aes), S_OK);
  Bytes out;
  EXPECT_EQ(Drain(*aes, 4096, out), S_OK);
  EXPECT_EQ(out.size(), content_.size());
  EXPECT_NE(std::string(out.begin(), out.end()), content_);
}

TEST_P(AesPy7zrFolder, CutCiphertextEndsWithUnexpectedEnd) {
  EncryptedFolder cut = folder_;
  cut.packed.resize(cut.packed.size() - 17);  // a partial last block and one block missing
  CMemorySource input(cut.packed);
  std::unique_ptr<NEngine::CByteSource> aes;
  ASSERT_EQ(Create(cut, cut.password, input, aes), S_OK);
  Bytes out;
  EXPECT_EQ(Drain(*aes, 4096, out), NEngine::kResultUnexpectedEnd);
  // A packed size of 48 is cut to 31: one whole block remains, so 16 bytes must come out before
  // the error, and the other 15 bytes yield nothing.
  const size_t wholeBlocks = (cut.packed.size() / 16) * 16;
  ASSERT_EQ(out.size(), std::min<size_t>(wholeBlocks, content_.size()));
  EXPECT_EQ(std::string(out.begin(), out.end()), content_.substr(0, out.size()));
}

TEST_P(AesPy7zrFolder, InputFailurePassesThroughAfterTheGoodBytes) {
  const size_t good = folder_.packed.size() / 2;
  CMemorySource input(folder_.packed);
  input.FailAt(good, NEngine::kResultDataError);
  NEngine::CDecoderArgs args;
  args.Props = folder_.props;
  args.Inputs = {&input};
  args.OutSize = folder_.outSize;
  args.Password = &folder_.password;
  std::unique_ptr<NEngine::CByteSource> aes;
  ASSERT_EQ(NEngine::CreateAesDecoder(args, aes), S_OK);
  Bytes out;
  EXPECT_EQ(Drain(*aes, 4096, out), NEngine::kResultDataError);
  // The failure point need not be on a block boundary: of 48 packed bytes 24 are good, which hold
  // only one whole block. The test accepts fewer bytes, but those delivered must be the start of
  // the content.
  EXPECT_LE(out.size(), good);
  EXPECT_EQ(std::string(out.begin(), out.end()), content_.substr(0, out.size()));
}

// 100003 and 45 end inside a block, so they need padding; 4096 and 70000 are multiples of 16.
INSTANTIATE_TEST_SUITE_P(
    Passwords, AesPy7zrFolder,
    ::testing::Values(ArchiveCase{"Ascii", "secret", 100003}, ArchiveCase{"Empty", "", 45},
                      ArchiveCase{"Latin1", "p\xC3\xA4ssw\xC3\xB6rd", 4096},
                      ArchiveCase{"CjkAndNonBmp", "\xE9\x8D\xB5\xF0\x9F\x94\x91x", 70000}),
    [](const auto &info) { return info.param.name; });

struct FactoryFailure {
  std::string name;
  Bytes props;
  bool withPassword;
  HRESULT result;
};

class AesFactoryFailure : public ::testing::TestWithParam<FactoryFailure> {};

TEST_P(AesFactoryFailure, GivesTheResultAndNoCoder) {
  const Bytes password = aestest::UniquePassword("factory");
  CMemorySource input(Bytes(64, 0));
  NEngine::CDecoderArgs args;
  args.Props = GetParam().props;
  args.Inputs = {&input};
  args.OutSize = 64;
  // A null pointer means that no password was given. An empty password is a valid one and is
  // passed as a pointer to an empty buffer.
  args.Password = GetParam().withPassword ? &password : nullptr;
  std::unique_ptr<NEngine::CByteSource> aes;
  EXPECT_EQ(NEngine::CreateAesDecoder(args, aes), GetParam().result);
  EXPECT_FALSE(aes);
}

// 0x13 announces neither salt nor IV, so a second byte breaks the length rule. 0x3F is valid by
// itself, which leaves the missing password as the reason for E_NOTIMPL.
INSTANTIATE_TEST_SUITE_P(
    Cases, AesFactoryFailure,
    ::testing::Values(FactoryFailure{"BadLength", {0x13, 0x00}, true, E_INVALIDARG},
                      FactoryFailure{"Exponent25", {0x19}, true, E_NOTIMPL},
                      FactoryFailure{"NoPassword", {0x3F}, false, E_NOTIMPL}),
    [](const auto &info) { return info.param.name; });

TEST(AesSource, ZeroOutputSizeEndsAtOnce) {
  const Bytes password = aestest::UniquePassword("zero");
  CMemorySource input(Bytes(32, 0));
  NEngine::CDecoderArgs args;
  args.Props = {0x3F};
  args.Inputs = {&input};
  args.OutSize = 0;
  args.Password = &password;
  std::unique_ptr<NEngine::CByteSource> aes;
  ASSERT_EQ(NEngine::CreateAesDecoder(args, aes), S_OK);
  uint8_t byte = 0;
  // Starts at 1 so that the check below proves Read set it to 0. The input still holds 32 bytes,
  // so the end comes from OutSize alone.
  size_t got = 1;
  EXPECT_EQ(aes->Read(&byte, 1, &got), S_OK);
  EXPECT_EQ(got, 0u);
}

}  // namespace
