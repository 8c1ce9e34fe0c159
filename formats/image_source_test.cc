// An image read where it is wanted, a block of sectors at a time, gives what
// the image held in memory gives: the same files, listing and faults, from a
// few reads of its source however many sectors the files cross.

#include "formats/image_source.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/disk_image.h"
#include "formats/test_disk.h"

namespace {

using cbm_disk::DiskImage;
using cbm_disk::ImageFault;
using cbm_disk_test::TestD64;

// An image read a piece at a time, as from a file: it never shows its bytes
// whole, and counts its reads.
class ReadSource final : public cbm_disk::ImageSource {
 public:
  explicit ReadSource(std::string bytes, std::size_t* reads)
      : bytes_(std::move(bytes)), reads_(reads) {}
  std::size_t size() const override { return bytes_.size(); }
  void read(std::size_t offset, std::uint8_t* to, std::size_t count) override {
    ASSERT_LE(offset + count, bytes_.size());
    std::memcpy(to, bytes_.data() + offset, count);
    ++*reads_;
  }

 private:
  std::string bytes_;
  std::size_t* reads_;
};

std::string pattern_bytes(std::size_t n, int seed) {
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + i / 254 + seed) & 0xFF);
  return data;
}

TEST(ImageSource, ReadGivesWhatMemoryGives) {
  TestD64 disk("READ DISK");
  // Small files, and one of 240 sectors that crosses more blocks than the
  // cache keeps.
  const std::size_t sizes[] = {0, 1, 254, 255, 6000, std::size_t{254} * 240, 300};
  for (std::size_t n = 0; n < std::size(sizes); ++n) {
    disk.add_file("F" + std::to_string(n), pattern_bytes(sizes[n], static_cast<int>(n)));
  }
  std::size_t reads = 0;
  const DiskImage memory(disk.bytes());
  const DiskImage placed(std::make_unique<ReadSource>(disk.bytes(), &reads));
  ASSERT_EQ(placed.entries().size(), std::size(sizes));
  EXPECT_EQ(placed.listing(), memory.listing());
  for (std::size_t n = 0; n < std::size(sizes); ++n) {
    SCOPED_TRACE(sizes[n]);
    const std::string want = pattern_bytes(sizes[n], static_cast<int>(n));
    EXPECT_EQ(placed.read_file(placed.entries()[n]), want);
    // In pieces that end inside sectors and across them.
    cbm_disk::FileReader reader(placed, placed.entries()[n]);
    EXPECT_EQ(reader.size(), want.size());
    std::string got;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{253}, std::size_t{1000}}) {
      std::string buffer(piece, '\0');
      const std::size_t n_read = reader.read(reinterpret_cast<std::uint8_t*>(buffer.data()), piece);
      got.append(buffer, 0, n_read);
    }
    for (;;) {
      char buffer[4096];
      const std::size_t n_read =
          reader.read(reinterpret_cast<std::uint8_t*>(buffer), sizeof buffer);
      if (n_read == 0) break;
      got.append(buffer, n_read);
    }
    EXPECT_EQ(got, want);
  }
  // Blocks of 32 sectors, not sectors: the 683 of the disk are 22 blocks,
  // and the files were followed twice each (once by read_file, once in
  // pieces), their links and then their data.
  EXPECT_LT(reads, 120u);
}

TEST(ImageSource, ReadFindsTheFaultsMemoryFinds) {
  TestD64 disk;
  disk.add_file("LONG", pattern_bytes(std::size_t{254} * 3, 0));
  disk.at(1, 1)[0] = 1;
  disk.at(1, 1)[1] = 0;  // back to its start
  std::size_t reads = 0;
  const DiskImage memory(disk.bytes());
  const DiskImage placed(std::make_unique<ReadSource>(disk.bytes(), &reads));
  std::string faults[2];
  for (int i = 0; i < 2; ++i) {
    const DiskImage& image = i == 0 ? memory : placed;
    try {
      cbm_disk::FileReader reader(image, image.entries()[0]);
    } catch (const ImageFault& fault) {
      faults[i] = fault.message;
    }
  }
  EXPECT_EQ(faults[0], "the chain of \"LONG\" loops at track 1 sector 0");
  EXPECT_EQ(faults[1], faults[0]);
}

}  // namespace
