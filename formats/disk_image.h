#pragma once

// CBM disk images, read by their structure: the D64 of the 1541 (35, 40 or
// 42 tracks), the D71 of the 1571 (both sides) and the D81 of the 1581, each
// with or without the block of error bytes that copies of worn disks carry.
// The image is held whole in memory (at most 822,400 bytes); every link read
// from it is checked before it is followed, so a hostile image gives an
// ImageFault, never a read outside it or a walk that does not end.

#include <array>
#include <cstdint>
#include <vector>

#include "chars/byte_string.h"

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

/// A disk image opened over its bytes, which it keeps (a copy).
class DiskImage {
 public:
  /// Reads the layout of `bytes` (its kind from its size), the header and the
  /// whole directory chain. Throws ImageFault when the size is none of an
  /// image's or the directory cannot be followed to its end.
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
  /// error bytes mark unreadable.
  ByteString read_file(const DirEntry& entry) const;
  /// The directory as the machine's LIST of "$" prints it, as CBM bytes: the
  /// header line in reverse, a line per entry, the blocks free; each line ends
  /// with a CR.
  ByteString listing() const;

 private:
  int sectors_in(int track) const;
  bool in_range(int track, int sector) const {
    return track >= 1 && track <= tracks_ && sector >= 0 && sector < sectors_in(track);
  }
  std::size_t sector_index(int track, int sector) const {
    return track_start_[static_cast<std::size_t>(track)] + static_cast<std::size_t>(sector);
  }
  const std::uint8_t* sector_data(int track, int sector) const {
    return reinterpret_cast<const std::uint8_t*>(bytes_.data()) + sector_index(track, sector) * 256;
  }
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

  ByteString bytes_;
  ImageKind kind_ = ImageKind::d64;
  int tracks_ = 35;
  bool has_errors_ = false;
  std::size_t total_sectors_ = 0;
  std::array<std::size_t, 82> track_start_{};
  std::array<char, 16> disk_name_{};
  std::array<char, 5> disk_id_{};
  std::vector<DirEntry> entries_;
};

/// Whether a path's extension names a disk image (.d64, .d71, .d81, any case).
bool has_image_extension(ByteView path);

}  // namespace cbm_disk
