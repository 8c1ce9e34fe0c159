#pragma once

// CBM disk images, read by their structure: the D64 of the 1541 (35, 40 or
// 42 tracks), the D71 of the 1571 (both sides) and the D81 of the 1581, each
// with or without the block of error bytes that copies of worn disks carry.
// The image is read where it is wanted (formats/image_source.h): its header,
// BAM and error bytes are kept, the rest is read a few sectors at a time. Every
// link read from it is checked before it is followed, so a hostile image gives
// an ImageFault, never a read outside it or a walk that does not end.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "chars/byte_string.h"
#include "formats/image_source.h"

namespace cbm_disk {

/// What is wrong with an image or with one file in it, in words for a message
/// ("the chain of \"HELLO\" loops at track 17 sector 3").
struct ImageFault {
  ByteString message;
};

enum class ImageKind : std::uint8_t { d64, d71, d81 };

/// The type of a directory entry (its low three bits).
enum class FileType : std::uint8_t { del = 0, seq = 1, prg = 2, usr = 3, rel = 4, cbm = 5 };

/// "SEQ", "PRG", ...; "???" for the codes no drive names.
ByteView file_type_name(std::uint8_t type_code);

/// One entry of the directory, as the drive lists it.
struct DirEntry {
  std::uint8_t type_byte = 0;           ///< bit 7: closed, bit 6: locked, bits 0-2: the type
  std::array<std::uint8_t, 16> name{};  ///< padded with 160 (shifted space)
  std::uint8_t track = 0;               ///< the first sector of its data
  std::uint8_t sector = 0;
  std::uint16_t blocks = 0;  ///< the size the directory gives, in sectors
  /// Its place in the directory, from 0: tells apart two entries of one name.
  std::size_t index = 0;

  std::uint8_t type_code() const { return type_byte & 7; }
  bool closed() const { return (type_byte & 0x80) != 0; }
  bool locked() const { return (type_byte & 0x40) != 0; }
  /// A closed SEQ, PRG or USR file: the kinds whose data is one chain of sectors.
  bool is_data_type() const {
    const std::uint8_t t = type_code();
    return closed() && (t == 1 || t == 2 || t == 3);
  }
  /// A file of a data type that has data: an entry whose chain starts at
  /// track 0 is a line of the listing only (a title, a separator).
  bool is_data_file() const { return is_data_type() && track != 0; }
  /// The name as the drive compares it: up to the first shifted space.
  ByteView visible_name() const;
};

/// The image sizes a kind comes in, for messages.
ByteView image_sizes_text();

class FileReader;

/// A disk image opened over its source, which it keeps.
class DiskImage {
 public:
  /// Reads the layout of the image (its kind from its size), the header, the
  /// BAM, the error bytes and the whole directory chain. Throws ImageFault when
  /// the size is none of an image's or the directory cannot be followed to its
  /// end; a failure of the source's reads passes through.
  explicit DiskImage(std::unique_ptr<ImageSource> source);
  /// The image of `bytes`, held in memory.
  explicit DiskImage(ByteString bytes);

  ImageKind kind() const { return kind_; }
  int tracks() const { return tracks_; }
  /// Sectors on the whole disk; no chain can be longer.
  std::size_t total_sectors() const { return total_sectors_; }
  /// The disk's name (16 bytes, padded with 160) and its id and DOS type as
  /// the header shows them (5 bytes: id, a shifted space, DOS type).
  ByteView disk_name() const { return {disk_name_.data(), disk_name_.size()}; }
  ByteView disk_id() const { return {disk_id_.data(), disk_id_.size()}; }
  /// Every entry the drive would list (entries of type byte 0 are empty).
  const std::vector<DirEntry>& entries() const { return entries_; }

  /// The free blocks the drive reports, from the BAM. Throws ImageFault when
  /// the BAM contradicts itself (a count that is not that of its map, or more
  /// free sectors than the track has).
  unsigned blocks_free() const;
  /// The bytes of a SEQ, PRG or USR file (the load address of a PRG
  /// included). Throws ImageFault naming the file when its chain leaves the
  /// disk, loops, runs through a sector that the BAM marks free or that the
  /// error bytes mark unreadable. FileReader gives them a piece at a time.
  ByteString read_file(const DirEntry& entry) const;
  /// The directory as the machine's LIST of "$" prints it, as CBM bytes: the
  /// header line in reverse, a line per entry, the blocks free; each line ends
  /// with a CR.
  ByteString listing() const;

 private:
  friend class FileReader;
  /// The sectors of a file's chain in order (each by its place in the image),
  /// and the second byte of its last one, which tells where its data ends.
  struct Chain {
    std::vector<std::uint16_t> sectors;
    std::uint8_t last_end = 0;
  };
  /// Follows the chain of `entry` to its end, checking every link (see
  /// read_file).
  Chain file_chain(const DirEntry& entry) const;

  int sectors_in(int track) const;
  bool in_range(int track, int sector) const {
    return track >= 1 && track <= tracks_ && sector >= 0 && sector < sectors_in(track);
  }
  std::size_t sector_index(int track, int sector) const {
    return track_start_[static_cast<std::size_t>(track)] + static_cast<std::size_t>(sector);
  }
  /// A sector through the cache: valid until the next sector read.
  const std::uint8_t* sector_data(int track, int sector) const {
    return cache_.sector(sector_index(track, sector));
  }
  /// One of the header and BAM sectors, kept from the start.
  const std::uint8_t* system_sector(int track, int sector) const;
  /// The DOS error that the error bytes give a sector (20-29, 74), or 0.
  int sector_error(int track, int sector) const;
  /// Whether the BAM covers `track`, and whether it marks `sector` free.
  bool bam_covers(int track) const;
  bool bam_marks_free(int track, int sector) const;
  /// The BAM's map of a track, a bit for each sector.
  const std::uint8_t* bam_map(int track) const;
  /// The free count and the map bits of a track, from the BAM.
  unsigned bam_count(int track) const;
  unsigned bam_map_free(int track) const;
  void read_directory();
  ByteString where(int track, int sector) const;

  std::unique_ptr<ImageSource> source_;
  mutable SectorCache cache_;
  ImageKind kind_ = ImageKind::d64;
  int tracks_ = 35;
  bool has_errors_ = false;
  std::size_t total_sectors_ = 0;
  std::array<std::size_t, 82> track_start_{};
  std::array<char, 16> disk_name_{};
  std::array<char, 5> disk_id_{};
  std::vector<DirEntry> entries_;
  /// The header and BAM sectors (18/0, and 53/0 of a D71; 40/0 to 40/2 of a
  /// D81), each with its track and sector.
  struct SystemSector {
    int track = 0;
    int sector = 0;
    std::array<std::uint8_t, 256> bytes{};
  };
  std::vector<SystemSector> system_;
  /// An error byte for each sector, when the image carries them.
  std::vector<std::uint8_t> errors_;
};

/// A file of an image read in order, its whole chain checked first: the
/// faults of read_file are thrown on opening, before any byte is given.
class FileReader {
 public:
  FileReader(const DiskImage& image, const DirEntry& entry);
  /// The file's size in bytes.
  std::size_t size() const { return size_; }
  /// Up to `count` of the next bytes into `to`; 0 at the end.
  std::size_t read(std::uint8_t* to, std::size_t count);

 private:
  const DiskImage& image_;
  DiskImage::Chain chain_;
  std::size_t size_ = 0;
  std::size_t next_ = 0;       // the sector of the chain being read
  std::size_t in_sector_ = 0;  // bytes of it already given
};

/// Whether a path's extension names a disk image (.d64, .d71, .d81, any case).
bool has_image_extension(ByteView path);

}  // namespace cbm_disk
