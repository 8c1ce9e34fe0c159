#include "formats/disk_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "formats/cbm_name.h"

namespace cbm_disk {

namespace {

// The sizes of the images: 256 bytes a sector, and where an image carries
// them one error byte a sector after the data.
struct Layout {
  std::size_t sectors;
  int tracks;
  ImageKind kind;
  bool errors;
};

constexpr Layout kLayouts[] = {
    {683, 35, ImageKind::d64, false},  {683, 35, ImageKind::d64, true},
    {768, 40, ImageKind::d64, false},  {768, 40, ImageKind::d64, true},
    {802, 42, ImageKind::d64, false},  {802, 42, ImageKind::d64, true},
    {1366, 70, ImageKind::d71, false}, {1366, 70, ImageKind::d71, true},
    {3200, 80, ImageKind::d81, false}, {3200, 80, ImageKind::d81, true},
};

// The 1541's zones: 21, 19, 18 and 17 sectors a track, from the outside in.
int d64_sectors(int track) {
  if (track <= 17) return 21;
  if (track <= 24) return 19;
  if (track <= 30) return 18;
  return 17;
}

std::uint16_t little_endian(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

ByteView file_type_name(std::uint8_t type_code) {
  static constexpr const char* kNames[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM", "???", "???"};
  return kNames[type_code & 7];
}

ByteView DirEntry::visible_name() const {
  std::size_t length = 0;
  while (length < name.size() && name[length] != 0xA0) ++length;
  // Some writers pad with NUL bytes in place of shifted spaces.
  while (length > 0 && name[length - 1] == 0) --length;
  return {reinterpret_cast<const char*>(name.data()), length};
}

ByteView image_sizes_text() {
  return "a D64 is 174848 bytes (175531 with error bytes; 40 tracks 196608 or 197376), "
         "a D71 349696 (351062), a D81 819200 (822400)";
}

bool has_image_extension(ByteView path) {
  if (path.size() < 4 || path[path.size() - 4] != '.') return false;
  const ByteView ext = path.substr(path.size() - 3);
  const char d = ext[0];
  if (d != 'd' && d != 'D') return false;
  return ext.substr(1) == "64" || ext.substr(1) == "71" || ext.substr(1) == "81";
}

DiskImage::DiskImage(ByteString bytes)
    : DiskImage(std::make_unique<MemoryImage>(std::move(bytes))) {}

DiskImage::DiskImage(std::unique_ptr<ImageSource> source)
    : source_(std::move(source)), cache_(*source_, source_->size() / 256) {
  const std::size_t size = source_->size();
  const Layout* layout = nullptr;
  for (const Layout& l : kLayouts) {
    if (size == l.sectors * (l.errors ? 257 : 256)) layout = &l;
  }
  if (!layout) {
    throw ImageFault{"is " + std::to_string(size) +
                     " bytes, not the size of a disk image: " + ByteString(image_sizes_text())};
  }
  kind_ = layout->kind;
  tracks_ = layout->tracks;
  has_errors_ = layout->errors;
  total_sectors_ = layout->sectors;
  std::size_t start = 0;
  for (int t = 1; t <= tracks_; ++t) {
    track_start_[static_cast<std::size_t>(t)] = start;
    start += static_cast<std::size_t>(sectors_in(t));
  }
  const bool d81 = kind_ == ImageKind::d81;
  // The header and the BAM are looked at again and again: they are kept.
  std::vector<std::pair<int, int>> kept = {{18, 0}};
  if (kind_ == ImageKind::d71) kept.emplace_back(53, 0);
  if (d81) kept = {{40, 0}, {40, 1}, {40, 2}};
  for (const auto& [track, sector] : kept) {
    SystemSector& s = system_.emplace_back();
    s.track = track;
    s.sector = sector;
    source_->read(sector_index(track, sector) * 256, s.bytes.data(), s.bytes.size());
  }
  if (has_errors_) {
    errors_.resize(total_sectors_);
    source_->read(total_sectors_ * 256, errors_.data(), errors_.size());
  }
  const std::uint8_t* header = d81 ? system_sector(40, 0) : system_sector(18, 0);
  const std::size_t name_at = d81 ? 0x04 : 0x90;
  const std::size_t id_at = d81 ? 0x16 : 0xA2;
  for (std::size_t i = 0; i < 16; ++i) disk_name_[i] = static_cast<char>(header[name_at + i]);
  for (std::size_t i = 0; i < 5; ++i) disk_id_[i] = static_cast<char>(header[id_at + i]);
  read_directory();
}

const std::uint8_t* DiskImage::system_sector(int track, int sector) const {
  for (const SystemSector& s : system_) {
    if (s.track == track && s.sector == sector) return s.bytes.data();
  }
  return sector_data(track, sector);  // not reached: the BAM's sectors are all kept
}

int DiskImage::sectors_in(int track) const {
  if (kind_ == ImageKind::d81) return 40;
  return d64_sectors(track > 35 && kind_ == ImageKind::d71 ? track - 35 : track);
}

ByteString DiskImage::where(int track, int sector) const {
  return "track " + std::to_string(track) + " sector " + std::to_string(sector);
}

int DiskImage::sector_error(int track, int sector) const {
  if (!has_errors_) return 0;
  const std::uint8_t code = errors_[sector_index(track, sector)];
  // 0 (no information) and 1 read well; the others are the drive's errors 20-29
  // (2-11) and 74, drive not ready (15).
  if (code <= 1) return 0;
  if (code <= 11) return 18 + code;
  if (code == 15) return 74;
  return 0;
}

void DiskImage::read_directory() {
  // The drives look for the directory at its fixed start, whatever the header's
  // link says.
  int track = kind_ == ImageKind::d81 ? 40 : 18;
  int sector = kind_ == ImageKind::d81 ? 3 : 1;
  std::vector<bool> seen(total_sectors_, false);
  while (track != 0) {
    if (!in_range(track, sector)) {
      throw ImageFault{"its directory chain leaves the disk at " + where(track, sector)};
    }
    const std::size_t at = sector_index(track, sector);
    if (seen[at]) throw ImageFault{"its directory chain loops at " + where(track, sector)};
    seen[at] = true;
    if (const int error = sector_error(track, sector); error != 0) {
      throw ImageFault{"its directory sector at " + where(track, sector) +
                       " is marked unreadable in the error bytes (drive error " +
                       std::to_string(error) + ")"};
    }
    // Read past the cache, which is made for the files' data when the first
    // of them is read: made then, it stays above the buffers of each file's
    // conversion in the heap, which are then given back to it and not to the
    // system at the end of every file, to be asked for again for the next.
    std::array<std::uint8_t, 256> sector_bytes{};
    const std::uint8_t* data = sector_bytes.data();
    if (const std::uint8_t* all = source_->bytes()) {
      data = all + at * 256;
    } else {
      source_->read(at * 256, sector_bytes.data(), sector_bytes.size());
    }
    for (std::size_t slot = 0; slot < 8; ++slot) {
      const std::uint8_t* e = data + slot * 32;
      if (e[2] == 0) continue;  // an empty or scratched entry
      DirEntry entry;
      entry.type_byte = e[2];
      entry.track = e[3];
      entry.sector = e[4];
      for (std::size_t i = 0; i < 16; ++i) entry.name[i] = e[5 + i];
      entry.blocks = little_endian(e + 30);
      entry.index = entries_.size();
      entries_.push_back(entry);
    }
    track = data[0];
    sector = data[1];
  }
}

bool DiskImage::bam_covers(int track) const {
  if (kind_ == ImageKind::d64) return track <= 35;
  return true;
}

// The BAM of a track: a count of its free sectors and a map with a bit set for
// each free sector, the first sector in the lowest bit. D64: 4 bytes a track in
// 18/0 from byte 4, the count first. D71: its first side the same, its second
// side's counts in 18/0 from byte 0xDD and maps of 3 bytes in 53/0. D81: 6
// bytes a track from byte 0x10 of 40/1 (tracks 1-40) and 40/2 (41-80).
unsigned DiskImage::bam_count(int track) const {
  const auto t = static_cast<std::size_t>(track);
  switch (kind_) {
    case ImageKind::d64:
      return system_sector(18, 0)[4 * t];
    case ImageKind::d71:
      return t <= 35 ? system_sector(18, 0)[4 * t] : system_sector(18, 0)[0xDD + t - 36];
    case ImageKind::d81:
      return t <= 40 ? system_sector(40, 1)[0x10 + 6 * (t - 1)]
                     : system_sector(40, 2)[0x10 + 6 * (t - 41)];
  }
  return 0;
}

const std::uint8_t* DiskImage::bam_map(int track) const {
  const auto t = static_cast<std::size_t>(track);
  switch (kind_) {
    case ImageKind::d64:
      break;
    case ImageKind::d71:
      if (t > 35) return system_sector(53, 0) + 3 * (t - 36);
      break;
    case ImageKind::d81:
      return t <= 40 ? system_sector(40, 1) + 0x10 + 6 * (t - 1) + 1
                     : system_sector(40, 2) + 0x10 + 6 * (t - 41) + 1;
  }
  return system_sector(18, 0) + 4 * t + 1;
}

bool DiskImage::bam_marks_free(int track, int sector) const {
  return (bam_map(track)[sector / 8] >> (sector % 8) & 1) != 0;
}

unsigned DiskImage::bam_map_free(int track) const {
  unsigned free = 0;
  for (int s = 0; s < sectors_in(track); ++s) free += bam_marks_free(track, s) ? 1 : 0;
  return free;
}

unsigned DiskImage::blocks_free() const {
  // The counts of a D71's second side are used by the 1571 alone, and some
  // writers leave them all 0: then its map counts.
  bool second_side_counts = false;
  for (int t = 36; kind_ == ImageKind::d71 && t <= 70; ++t) {
    second_side_counts = second_side_counts || bam_count(t) != 0;
  }
  unsigned free = 0;
  for (int t = 1; t <= tracks_ && bam_covers(t); ++t) {
    const bool counted = kind_ != ImageKind::d71 || t <= 35 || second_side_counts;
    const unsigned count = counted ? bam_count(t) : bam_map_free(t);
    const unsigned mapped = bam_map_free(t);
    if (count > static_cast<unsigned>(sectors_in(t))) {
      throw ImageFault{"its BAM gives track " + std::to_string(t) + " " + std::to_string(count) +
                       " free sectors, of the " + std::to_string(sectors_in(t)) + " it has"};
    }
    if (count != mapped) {
      throw ImageFault{"its BAM gives track " + std::to_string(t) + " " + std::to_string(count) +
                       " free sectors where its map shows " + std::to_string(mapped)};
    }
    // The directory's own tracks are not counted, as the drives count.
    const bool directory = kind_ == ImageKind::d81 ? t == 40 : (t == 18 || t == 53);
    if (!directory) free += count;
  }
  return free;
}

DiskImage::Chain DiskImage::file_chain(const DirEntry& entry) const {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) of a literal put before a string.
  ByteString name(1, '"');
  name += shown_cbm_name(entry.visible_name());
  name += '"';
  Chain chain;
  int track = entry.track;
  int sector = entry.sector;
  std::vector<bool> seen(total_sectors_, false);
  while (track != 0) {
    if (!in_range(track, sector)) {
      throw ImageFault{"the chain of " + name + " leaves the disk at " + where(track, sector) +
                       " (the disk has " + std::to_string(tracks_) + " tracks)"};
    }
    const std::size_t at = sector_index(track, sector);
    if (seen[at]) throw ImageFault{"the chain of " + name + " loops at " + where(track, sector)};
    seen[at] = true;
    if (const int error = sector_error(track, sector); error != 0) {
      throw ImageFault{"the chain of " + name + " runs through " + where(track, sector) +
                       ", marked unreadable in the error bytes (drive error " +
                       std::to_string(error) + ")"};
    }
    if (bam_covers(track) && bam_marks_free(track, sector)) {
      throw ImageFault{"the chain of " + name + " runs through " + where(track, sector) +
                       ", which the BAM marks free"};
    }
    const std::uint8_t* block = sector_data(track, sector);
    chain.sectors.push_back(static_cast<std::uint16_t>(at));
    if (block[0] == 0) {
      // The last sector: its second byte is the place of its last byte of data.
      chain.last_end = block[1];
      break;
    }
    track = block[0];
    sector = block[1];
  }
  return chain;
}

ByteString DiskImage::read_file(const DirEntry& entry) const {
  FileReader reader(*this, entry);
  ByteString data(reader.size(), '\0');
  const std::size_t got = reader.read(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
  data.resize(got);
  return data;
}

FileReader::FileReader(const DiskImage& image, const DirEntry& entry)
    : image_(image), chain_(image.file_chain(entry)) {
  if (!chain_.sectors.empty()) {
    size_ = (chain_.sectors.size() - 1) * 254 + (chain_.last_end >= 2 ? chain_.last_end - 1u : 0);
  }
}

std::size_t FileReader::read(std::uint8_t* to, std::size_t count) {
  std::size_t done = 0;
  while (done < count && next_ < chain_.sectors.size()) {
    // The data of a sector follows its link; the last one's ends where the
    // chain said when it was followed.
    const bool last = next_ + 1 == chain_.sectors.size();
    const std::size_t data = last ? (chain_.last_end >= 2 ? chain_.last_end - 1u : 0) : 254;
    const std::size_t n = std::min(count - done, data - in_sector_);
    if (n > 0) {
      const std::uint8_t* block = image_.cache_.sector(chain_.sectors[next_]);
      std::memcpy(to + done, block + 2 + in_sector_, n);
    }
    done += n;
    in_sector_ += n;
    if (in_sector_ == data) {
      ++next_;
      in_sector_ = 0;
    }
  }
  return done;
}

ByteString DiskImage::listing() const {
  const auto shift_space_to_space = [](char c) { return to_byte(c) == 0xA0 ? ' ' : c; };
  ByteString out = "0 \x12\"";
  for (const char c : disk_name_) {
    if (c != 0) out += shift_space_to_space(c);
  }
  out += "\" ";
  for (const char c : disk_id_) {
    if (c != 0) out += shift_space_to_space(c);
  }
  out += '\r';
  for (const DirEntry& e : entries_) {
    // LIST prints the number and a space; the drive's line pads it to four.
    const ByteString blocks = std::to_string(e.blocks);
    out += blocks;
    out += ' ';
    if (blocks.size() < 4) out.append(4 - blocks.size(), ' ');
    out += '"';
    // The closing quote takes the place of the first shifted space; what
    // follows it in the 16 bytes shows after the quote.
    bool closed_quote = false;
    for (const std::uint8_t b : e.name) {
      if (b == 0xA0 && !closed_quote) {
        out += '"';
        closed_quote = true;
      } else if (b != 0) {
        // A NUL would end LIST's line; the rest of the name's bytes go as
        // they are, as the machine prints them.
        out += b == 0xA0 ? ' ' : from_byte(b);
      }
    }
    if (!closed_quote) out += '"';
    out += e.closed() ? ' ' : '*';
    out += file_type_name(e.type_code());
    if (e.locked()) out += '<';
    out += '\r';
  }
  out += std::to_string(blocks_free()) + " BLOCKS FREE.\r";
  return out;
}

}  // namespace cbm_disk
