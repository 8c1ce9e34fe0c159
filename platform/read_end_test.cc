// The end of a disk file as the POSIX platform reads it: a short read that
// brings the bytes read to the size the file had when it was first looked at
// was at the end, and the read after it is not made (a batch of small files
// would make it for every one of them only to be told so). Only that one read:
// a file read from elsewhere than its start, one that grew before the short
// read, and the read after the one left out all go to the system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/posix_platform.h"

namespace {

using platform::DosError;

class ReadEnd : public ::testing::Test {
 protected:
  ReadEnd() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/read-end-XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    path_ = scratch_ + "/in.seq";
    append("0123456789");
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  ~ReadEnd() override {
    if (fd_ >= 0) static_cast<void>(os_.close(fd_));
    unlink(path_.c_str());
    rmdir(scratch_.c_str());
  }

  // Another writer adds bytes at the end of the file.
  void append(const std::string& bytes) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  // What one read of at most `size` bytes gives.
  std::string read(std::size_t size = 64) {
    std::string bytes(size, '\0');
    const platform::IoResult got =
        os_.read(fd_, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(got.error, DosError::none);
    bytes.resize(got.count);
    return bytes;
  }

  platform::PosixPlatform os_;
  std::string scratch_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(ReadEnd, TheReadAfterAShortOneAtTheSizeIsNotMade) {
  ASSERT_FALSE(os_.reads_may_wait(fd_));  // looked at here: 10 bytes
  EXPECT_EQ(read(), "0123456789");
  // Bytes that come now are not asked for by the read left out...
  append("abc");
  EXPECT_EQ(read(), "");
  // ...but by the next one, and every read after that goes to the system.
  EXPECT_EQ(read(), "abc");
  append("de");
  EXPECT_EQ(read(), "de");
  EXPECT_EQ(read(), "");
}

TEST_F(ReadEnd, EveryReadIsMadeWhenTheEndIsNotKnown) {
  struct Case {
    const char* name;
    off_t start;        // where the handle is when the file is looked at
    const char* grown;  // bytes added after the look, before the first read
    std::size_t ask;    // the size of the first read
    const char* first;  // what it gives
  };
  const Case cases[] = {
      {"read from past its start", 4, "", 64, "456789"},
      {"grown before the short read", 0, "abc", 64, "0123456789abc"},
      {"a full read that ends at the size", 0, "", 10, "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(os_.close(fd_), DosError::none);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(::lseek(fd_, c.start, SEEK_SET), c.start);
    ASSERT_FALSE(os_.reads_may_wait(fd_));  // the look
    append(c.grown);
    EXPECT_EQ(read(c.ask), c.first);
    append("+");
    EXPECT_EQ(read(), "+");
    EXPECT_EQ(read(), "");
    ASSERT_EQ(::truncate(path_.c_str(), 10), 0);
  }
}

TEST_F(ReadEnd, APipeIsReadAsItComes) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(os_.close(fd_), DosError::none);
  fd_ = ends[0];
  ASSERT_TRUE(os_.reads_may_wait(fd_));
  ASSERT_EQ(::write(ends[1], "abc", 3), 3);
  EXPECT_EQ(read(), "abc");
  ASSERT_EQ(::write(ends[1], "de", 2), 2);
  EXPECT_EQ(read(), "de");
  ::close(ends[1]);
  EXPECT_EQ(read(), "");
}

}  // namespace
