// The disk image reader over images built in memory: files read back whole,
// the listing as LIST prints it, and each way a hostile image can be broken
// refused with its own message.

#include "formats/disk_image.h"

#include <gtest/gtest.h>

#include "formats/test_disk.h"

namespace {

using cbm_disk::DiskImage;
using cbm_disk::ImageFault;
using cbm_disk_test::TestD64;

std::string pattern_bytes(std::size_t n) {
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + i / 254) & 0xFF);
  return data;
}

// The message of the fault that `action` throws, or "" when it throws none.
template <typename F>
std::string fault_of(F action) {
  try {
    action();
  } catch (const ImageFault& fault) {
    return fault.message;
  }
  return "";
}

TEST(DiskImage, ReadsFilesBackByteForByte) {
  TestD64 disk;
  // Sizes around the sector's 254 bytes, and one that crosses tracks.
  const std::size_t sizes[] = {0, 1, 253, 254, 255, 508, 6000};
  int i = 0;
  for (const std::size_t size : sizes)
    disk.add_file("F" + std::to_string(i++), pattern_bytes(size));
  const DiskImage image(disk.bytes());
  ASSERT_EQ(image.entries().size(), std::size(sizes));
  for (std::size_t n = 0; n < std::size(sizes); ++n) {
    EXPECT_EQ(image.read_file(image.entries()[n]), pattern_bytes(sizes[n])) << sizes[n];
  }
  EXPECT_EQ(image.entries()[6].blocks, 24);
  EXPECT_EQ(image.entries()[6].visible_name(), "F6");
}

TEST(DiskImage, ListsTheDirectoryAsListPrintsIt) {
  TestD64 disk("MY DISK");
  disk.add_file("HELLO", pattern_bytes(300), 0x82);
  disk.add_file("NOTES", pattern_bytes(10), 0xC1);  // locked
  disk.add_file("OPEN", "", 0x01);                  // never closed
  disk.add_file("RUN\xA0,8,1", "x");                // a name with a tail after its end
  const DiskImage image(disk.bytes());
  EXPECT_EQ(image.blocks_free(), 664u - 5u);
  EXPECT_EQ(image.entries()[3].visible_name(), "RUN");
  EXPECT_EQ(image.listing(),
            "0 \x12\"MY DISK         \" AB 2A\r"
            "2    \"HELLO\"           PRG\r"
            "1    \"NOTES\"           SEQ<\r"
            "1    \"OPEN\"           *SEQ\r"
            "1    \"RUN\",8,1         PRG\r"
            "659 BLOCKS FREE.\r");
}

TEST(DiskImage, RefusesASizeNoImageHas) {
  EXPECT_EQ(fault_of([] { DiskImage image(std::string(174847, '\0')); }),
            "is 174847 bytes, not the size of a disk image: " +
                std::string(cbm_disk::image_sizes_text()));
}

TEST(DiskImage, RefusesBrokenFileChains) {
  struct Case {
    const char* what;
    int track;
    int sector;
    const char* message;
  };
  const Case cases[] = {
      {"off the last track", 36, 0,
       "leaves the disk at track 36 sector 0 (the disk has 35 tracks)"},
      {"past the track's sectors", 20, 19, "leaves the disk at track 20 sector 19"},
      {"back to its start", 1, 0, "loops at track 1 sector 0"},
  };
  for (const Case& c : cases) {
    TestD64 disk;
    disk.add_file("LONG", pattern_bytes(std::size_t{254} * 3));
    disk.at(1, 1)[0] = static_cast<std::uint8_t>(c.track);
    disk.at(1, 1)[1] = static_cast<std::uint8_t>(c.sector);
    const DiskImage image(disk.bytes());
    const std::string message = fault_of([&] { image.read_file(image.entries()[0]); });
    EXPECT_NE(message.find(std::string("the chain of \"LONG\" ") + c.message), std::string::npos)
        << c.what << ": " << message;
  }
}

TEST(DiskImage, RefusesABrokenDirectoryChain) {
  TestD64 disk;
  disk.at(18, 1)[0] = 18;
  disk.at(18, 1)[1] = 1;
  EXPECT_EQ(fault_of([&] { DiskImage image(disk.bytes()); }),
            "its directory chain loops at track 18 sector 1");
  disk.at(18, 1)[1] = 19;
  EXPECT_EQ(fault_of([&] { DiskImage image(disk.bytes()); }),
            "its directory chain leaves the disk at track 18 sector 19");
}

TEST(DiskImage, RefusesABamThatLies) {
  TestD64 disk;
  disk.add_file("A", pattern_bytes(600));
  {
    TestD64 lying = disk;
    lying.at(18, 0)[std::size_t{4} * 5] = 3;  // track 5: 21 free in its map
    const DiskImage image(lying.bytes());
    EXPECT_EQ(fault_of([&] { image.blocks_free(); }),
              "its BAM gives track 5 3 free sectors where its map shows 21");
  }
  {
    TestD64 lying = disk;
    lying.at(18, 0)[std::size_t{4} * 31] = 200;
    const DiskImage image(lying.bytes());
    EXPECT_EQ(fault_of([&] { image.blocks_free(); }),
              "its BAM gives track 31 200 free sectors, of the 17 it has");
  }
  {
    TestD64 lying = disk;
    lying.set_free(1, 2, true);
    const DiskImage image(lying.bytes());
    EXPECT_EQ(fault_of([&] { image.read_file(image.entries()[0]); }),
              "the chain of \"A\" runs through track 1 sector 2, which the BAM marks free");
  }
}

TEST(DiskImage, RefusesASectorTheErrorBytesMarkUnreadable) {
  TestD64 disk;
  disk.add_file("A", pattern_bytes(600));
  disk.add_file("B", pattern_bytes(10));
  std::string with_errors = disk.bytes() + std::string(683, '\x01');
  with_errors[174848 + 1] = 5;  // track 1 sector 1: a checksum error
  const DiskImage image(with_errors);
  EXPECT_EQ(fault_of([&] { image.read_file(image.entries()[0]); }),
            "the chain of \"A\" runs through track 1 sector 1, marked unreadable in the error "
            "bytes (drive error 23)");
  EXPECT_EQ(image.read_file(image.entries()[1]), pattern_bytes(10));
}

TEST(DiskImage, ReadsEveryLayoutBySize) {
  struct Size {
    std::size_t bytes;
    int tracks;
  };
  for (const Size s : {Size{175531, 35}, Size{196608, 40}, Size{197376, 40}, Size{205312, 42}}) {
    TestD64 disk;
    disk.add_file("X", pattern_bytes(300));
    std::string bytes = disk.bytes();
    bytes.resize(s.bytes, '\0');
    const DiskImage image(bytes);
    EXPECT_EQ(image.tracks(), s.tracks);
    EXPECT_EQ(image.read_file(image.entries()[0]), pattern_bytes(300));
  }
}

}  // namespace
