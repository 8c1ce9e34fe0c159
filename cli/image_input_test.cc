// Files of disk images as the command line names them: the operand split into
// image and name, a name matched in the directory, and -d's outputs named.

#include "cli/image_input.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "formats/test_disk.h"
#include "platform/fake_platform.h"
#include "tests/bytes.h"

namespace {

using cbm_disk_test::TestD64;

TEST(ImageMember, SplitsAtTheColonAfterAnImage) {
  struct Case {
    const char* operand;
    const char* image;  // nullptr: not a member
    const char* name;
  };
  // The files that exist here.
  const std::set<ByteString> files = {"disk.d64:HELLO", "disk.d64", "b.d64:c.d64"};
  const auto exists = [&files](const ByteString& path) { return files.count(path) != 0; };
  // clang-format off
  const Case cases[] = {
      {"disk.d64:HI", "disk.d64", "HI"},
      {"a/b.D81:x:y", "a/b.D81", "x:y"},
      {"old.d71:$", "old.d71", "$"},
      {"disk.d64:", "disk.d64", ""},
      {"x.d64.d64:n", "x.d64.d64", "n"},
      {"dir:x.d64:n", "dir:x.d64", "n"},
      {"b.d64:c.d64:n", "b.d64:c.d64", "n"},  // the image that exists
      {"notes.txt:HELLO", nullptr, nullptr},
      {"disk.d64", nullptr, nullptr},
      {"disk.d64:HELLO", nullptr, nullptr},   // a file of that very name
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::optional<ImageMember> member = image_member(c.operand, exists);
    if (!c.image) {
      EXPECT_FALSE(member) << c.operand;
      continue;
    }
    ASSERT_TRUE(member) << c.operand;
    EXPECT_EQ(member->image, c.image);
    EXPECT_EQ(member->name, c.name);
  }
}

// A batch's plain files cost no look at the file system: only an operand that
// could be a member has its whole name looked up, and that before its image.
TEST(ImageMember, LooksUpOnlyTheOperandsThatCouldBeMembers) {
  std::vector<ByteString> looked_up;
  const auto exists = [&looked_up](const ByteString& path) {
    looked_up.push_back(path);
    return false;
  };
  for (const char* plain : {"F00001.SEQ", "notes.txt:HELLO", "a:b:c", "disk.d64"}) {
    EXPECT_FALSE(image_member(plain, exists)) << plain;
  }
  EXPECT_EQ(looked_up, std::vector<ByteString>{});
  ASSERT_TRUE(image_member("x:y.d64:a.d64:n", exists));
  EXPECT_EQ(looked_up, (std::vector<ByteString>{"x:y.d64:a.d64:n", "x:y.d64", "x:y.d64:a.d64"}));
}

class ImageInputsTest : public ::testing::Test {
 protected:
  ImageInputsTest() {
    disk.add_file("HELLO", "hello data");
    disk.add_file(bytes({0xC8, 'I'}), "shifted", 0x81);
    disk.add_file("HELP", "help data", 0x83);
    disk.add_file("TABLE", "records", 0x84);  // REL
    disk.add_file("HALF", "open", 0x01);      // never closed
  }
  ImageInputs inputs{[this](const ByteString& path, std::size_t) {
    ++reads;
    if (path != "disk.d64") fail_file("No such file or directory", path);
    return disk.bytes();
  }};
  // The message of the failure of `action`, or "" when it does not fail.
  template <typename F>
  std::string failure_of(F action) {
    try {
      action();
    } catch (const RunFailure& failure) {
      return failure.message;
    }
    return "";
  }
  ImageMember member(const char* name) { return {"disk.d64", name, std::nullopt}; }

  TestD64 disk;
  int reads = 0;
};

TEST_F(ImageInputsTest, TakesTheFirstFileThatMatches) {
  EXPECT_EQ(inputs.bytes_of(member("hello")), "hello data");
  EXPECT_EQ(inputs.bytes_of(member("H*")), "hello data");
  EXPECT_EQ(inputs.bytes_of(member("HEL?")), "help data");
  EXPECT_EQ(inputs.bytes_of(member("hi")), "shifted");
  EXPECT_TRUE(inputs.bytes_of(member("$")).starts_with("0 \x12\"TEST DISK"));
  EXPECT_EQ(reads, 1) << "the image is read once";
}

TEST_F(ImageInputsTest, SaysWhyANameGivesNoFile) {
  EXPECT_EQ(failure_of([&] { inputs.bytes_of(member("nothing")); }),
            "no file of that name on the disk");
  EXPECT_EQ(failure_of([&] { inputs.bytes_of(member("x*")); }),
            "no SEQ, PRG or USR file on the disk matches");
  EXPECT_EQ(failure_of([&] { inputs.bytes_of(member("table")); }),
            "is a REL file; only SEQ, PRG and USR files are read");
  EXPECT_EQ(failure_of([&] { inputs.bytes_of(member("half")); }),
            "was never closed (*SEQ in the listing): its data may be incomplete; not read");
  EXPECT_EQ(failure_of([&] { inputs.bytes_of(member("")); }), "no file name after the image's ':'");
  EXPECT_EQ(failure_of([&] { inputs.bytes_of(member("\\x4")); }),
            "\\x in a file name must be followed by two hex digits");
}

TEST_F(ImageInputsTest, NamesTheOutputsOfDirectoryApart) {
  std::set<ByteString> taken = {"out/hello.txt"};  // a loose file of the same batch
  const std::vector<DirectoryMember> members =
      inputs.directory_members(member(""), "out", ".txt", taken);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].output, "out/hello-2.txt");
  EXPECT_EQ(members[0].input, "disk.d64:HELLO");
  EXPECT_EQ(members[1].output, "out/Hi.txt");
  EXPECT_EQ(members[2].output, "out/help.txt");
  EXPECT_EQ(inputs.bytes_of(members[1].member), "shifted");
  // By type when the output is the bytes as they are.
  std::set<ByteString> none;
  const std::vector<DirectoryMember> raw = inputs.directory_members(member("h*"), "out/", "", none);
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0].output, "out/hello.prg");
  EXPECT_EQ(raw[1].output, "out/Hi.seq");
  EXPECT_EQ(raw[2].output, "out/help.usr");
}

}  // namespace

namespace {

// An image file read at its places through the platform: its bytes, a
// failed read as the input's failed read, and a file cut short while it is
// read as a failure of its own.
TEST(PlacedImage, ReadsThroughThePlatformAndFailsAsAnInputDoes) {
  platform::FakePlatform fake;
  fake.files["disk.d64"].data = "0123456789";
  std::unique_ptr<cbm_disk::ImageSource> image =
      placed_image(fake, fake.open_handle("disk.d64", false), 10);
  EXPECT_EQ(image->size(), 10u);
  std::uint8_t got[4] = {};
  image->read(3, got, 4);
  EXPECT_EQ(ByteString(reinterpret_cast<const char*>(got), 4), "3456");

  fake.files["disk.d64"].read_fails_after = 8;
  try {
    image->read(6, got, 4);
    ADD_FAILURE() << "a failed read was not told";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.site, Site::input_read);
    EXPECT_EQ(failure.cause, DosError::io_error);
  }

  fake.files["disk.d64"].read_fails_after = std::numeric_limits<std::size_t>::max();
  fake.files["disk.d64"].data = "01234";
  try {
    image->read(3, got, 4);
    ADD_FAILURE() << "a file cut short was not told";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message, "grew shorter while it was read");
  }
  image.reset();
  EXPECT_EQ(fake.open_handles(), 0u) << "the image closes its file";
}

}  // namespace
