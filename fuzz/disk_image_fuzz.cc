// Fuzzes the disk image reader: an image of any layout whose directory track
// (the header, the BAM and the directory chain) and first sectors (where
// files begin) are the fuzzer's bytes, the rest zero. The image is opened,
// listed, and every file in it read; the reader may refuse any of it with an
// ImageFault, but it must never read outside the image, never walk a chain for
// ever, and never give more data than the disk holds. The names of the
// directory also go through the name pattern and the Linux file names. The
// image is opened a second time as a file is, read a block of sectors at a
// time (never shown whole): it must give the same entries, files and faults.
//
// Input layout: the first byte picks the layout (its value modulo 10: D64 of
// 35, 40 and 42 tracks, D71, D81, each without and with error bytes), then up
// to 19 sectors go to the directory track from its sector 0 on, and the rest
// to the start of the disk (track 1); with error bytes, the last 64 bytes of
// the input are the error bytes of the first 64 sectors.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "formats/cbm_name.h"
#include "formats/disk_image.h"

namespace {

struct Layout {
  std::size_t sectors;
  bool errors;
  std::size_t directory_track_at;  // the byte where the directory's track begins
};

// Track 18 begins after 17 tracks of 21 sectors; track 40 of a D81 after 39 of 40.
constexpr Layout kLayouts[] = {
    {683, false, 357 * 256},  {683, true, 357 * 256},  {768, false, 357 * 256},
    {768, true, 357 * 256},   {802, false, 357 * 256}, {802, true, 357 * 256},
    {1366, false, 357 * 256}, {1366, true, 357 * 256}, {3200, false, 1560 * 256},
    {3200, true, 1560 * 256},
};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "disk_image_fuzz: %s\n", what);
    std::abort();
  }
}

// The image read a piece at a time, as from a file, each read inside it.
class ReadSource final : public cbm_disk::ImageSource {
 public:
  explicit ReadSource(const std::string& bytes) : bytes_(bytes) {}
  std::size_t size() const override { return bytes_.size(); }
  void read(std::size_t offset, std::uint8_t* to, std::size_t count) override {
    check(offset <= bytes_.size() && count <= bytes_.size() - offset, "a read outside the image");
    std::memcpy(to, bytes_.data() + offset, count);
  }

 private:
  const std::string& bytes_;
};

// What an image gives: its listing (or the fault of its BAM), then each
// file's bytes or fault, one after another.
std::string everything_of(const cbm_disk::DiskImage& disk) {
  std::string all;
  try {
    all += disk.listing();
  } catch (const cbm_disk::ImageFault& fault) {
    all += "fault: " + fault.message;
  }
  for (const cbm_disk::DirEntry& entry : disk.entries()) {
    all += '\n';
    try {
      all += disk.read_file(entry);
    } catch (const cbm_disk::ImageFault& fault) {
      all += "fault: " + fault.message;
    }
  }
  return all;
}

// What opening the image gives: everything_of, or the fault of the opening.
std::string opened(const std::function<cbm_disk::DiskImage()>& open) {
  try {
    return everything_of(open());
  } catch (const cbm_disk::ImageFault& fault) {
    return "fault: " + fault.message;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Layout& layout = kLayouts[data[0] % 10];
  ++data;
  --size;
  std::string image(layout.sectors * (layout.errors ? 257 : 256), '\0');
  if (layout.errors && size >= 64) {
    std::memcpy(&image[layout.sectors * 256], data + size - 64, 64);
    size -= 64;
  }
  const std::size_t to_directory = std::min<std::size_t>(size, 19 * 256);
  std::memcpy(&image[layout.directory_track_at], data, to_directory);
  std::memcpy(&image[0], data + to_directory, std::min<std::size_t>(size - to_directory, 4096));

  try {
    const cbm_disk::DiskImage disk(image);
    try {
      const std::string listing = disk.listing();
      check(!listing.empty() && listing.back() == '\r', "a listing that does not end its line");
    } catch (const cbm_disk::ImageFault& fault) {
      check(!fault.message.empty(), "a fault without a message");
    }
    check(disk.entries().size() <= disk.total_sectors() * 8, "more entries than the disk holds");
    for (const cbm_disk::DirEntry& entry : disk.entries()) {
      const std::string name = cbm_disk::linux_file_name(entry.visible_name());
      check(
          !name.empty() && name.find('/') == std::string::npos && name[0] != '.' && name[0] != '-',
          "an unsafe Linux name");
      std::string error;
      if (const auto pattern = cbm_disk::CbmNamePattern::parse(entry.visible_name(), error)) {
        static_cast<void>(pattern->matches(entry.visible_name()));
      }
      try {
        const std::string file = disk.read_file(entry);
        check(file.size() <= disk.total_sectors() * 254, "a file larger than the disk");
      } catch (const cbm_disk::ImageFault& fault) {
        check(!fault.message.empty(), "a fault without a message");
      }
    }
  } catch (const cbm_disk::ImageFault& fault) {
    check(!fault.message.empty(), "a fault without a message");
  }
  check(opened([&] { return cbm_disk::DiskImage(image); }) ==
            opened([&] { return cbm_disk::DiskImage(std::make_unique<ReadSource>(image)); }),
        "the image read in blocks gives other than the image in memory");
  return 0;
}
