// Finding where a PNG stored inside a larger file ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "gui/png_extent.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;

class PngExtent : public ::testing::Test {
 protected:
  // Makes a real image with ImageMagick, so the tests run on a genuine chunk layout. It must be
  // longer than the 8-byte signature, because the damaged cases cut it there.
  void SetUp() override {
    const ProcessResult r =
        sfxtest::Run({"convert", "-size", "20x10", "gradient:red-blue", "PNG32:" + (dir_ / "a.png")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    png_ = ReadFile(dir_ / "a.png");
    ASSERT_GT(png_.size(), 8u);
  }
  // Writes prefix + image + suffix and looks for the image's end.
  bool Find(const std::string &prefix, const std::string &image, const std::string &suffix,
            uint64_t &end) {
    WriteFile(dir_ / "f", prefix + image + suffix);
    const int fd = open((dir_ / "f").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    // The search starts at the image's offset and is bounded by the size of the whole file, suffix
    // included.
    const bool found = FindPngEnd(fd, prefix.size(), prefix.size() + image.size() + suffix.size(), end);
    close(fd);
    return found;
  }
  ScratchDir dir_;
  std::string png_;
};

TEST_F(PngExtent, EndsRightAfterIendWhateverFollows) {
  const std::string prefix = RandomBytes(1234, 1);
  uint64_t end = 0;
  ASSERT_TRUE(Find(prefix, png_, RandomBytes(5000, 2), end));
  // The end is an offset in the file, not a length: with 1234 bytes in front it is 1234 plus the
  // image size.
  EXPECT_EQ(end, prefix.size() + png_.size());
  ASSERT_TRUE(Find("", png_, "", end));
  EXPECT_EQ(end, png_.size());
}

TEST_F(PngExtent, DamagedImagesAreRefused) {
  // IEND has no data, so it takes 12 bytes: 4 each for length, type and CRC. Dropping them leaves
  // whole chunks but no end mark. The oversized chunk claims 0x7fffffff bytes with none following.
  struct Case {
    const char *what;
    std::string image;
  } cases[] = {
      {"no signature", "GIF89a" + png_.substr(6)},
      {"cut before IEND", png_.substr(0, png_.size() - 12)},
      {"cut inside a chunk", png_.substr(0, png_.size() / 2)},
      {"garbage after the signature", png_.substr(0, 8) + RandomBytes(300, 5)},
      {"chunk length past the end", png_.substr(0, 8) + std::string("\x7f\xff\xff\xffIDAT", 8)},
      {"signature only", png_.substr(0, 8)},
  };
  for (const Case &c : cases) {
    uint64_t end = 0;
    EXPECT_FALSE(Find("prefix", c.image, "", end)) << c.what;
  }
  uint64_t end = 0;
  EXPECT_FALSE(Find("", "", "", end)) << "nothing at the offset";
}

}  // namespace
