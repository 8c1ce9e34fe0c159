#pragma once

// A D64 built in memory for the tests: a formatted, empty disk and files
// written into it the way a 1541 lays them out, so that a test can then break
// one link or one byte of the BAM and see what the reader says.

#include <cstddef>
#include <cstdint>
#include <string>

namespace cbm_disk_test {

class TestD64 {
 public:
  /// An empty 35-track disk named `name`, id "AB", DOS type "2A".
  explicit TestD64(const std::string& name = "TEST DISK") : image_(174848, '\0') {
    std::uint8_t* bam = at(18, 0);
    bam[0] = 18;
    bam[1] = 1;
    bam[2] = 0x41;
    for (int t = 1; t <= 35; ++t) {
      for (int s = 0; s < sectors(t); ++s) set_free(t, s, true);
    }
    for (int i = 0; i < 27; ++i) bam[0x90 + i] = 0xA0;
    for (std::size_t i = 0; i < name.size() && i < 16; ++i) bam[0x90 + i] = name[i];
    bam[0xA2] = 'A';
    bam[0xA3] = 'B';
    bam[0xA5] = '2';
    bam[0xA6] = 'A';
    set_free(18, 0, false);
    set_free(18, 1, false);
    at(18, 1)[1] = 0xFF;
  }

  static int sectors(int t) { return t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17; }
  static std::size_t offset(int t, int s) {
    std::size_t n = 0;
    for (int i = 1; i < t; ++i) n += static_cast<std::size_t>(sectors(i));
    return (n + static_cast<std::size_t>(s)) * 256;
  }
  std::uint8_t* at(int t, int s) { return reinterpret_cast<std::uint8_t*>(&image_[offset(t, s)]); }

  void set_free(int t, int s, bool free) {
    std::uint8_t* entry = at(18, 0) + std::ptrdiff_t{4} * t;
    const auto bit = static_cast<std::uint8_t>(1 << (s % 8));
    const bool was = (entry[1 + s / 8] & bit) != 0;
    if (free == was) return;
    entry[1 + s / 8] = static_cast<std::uint8_t>(entry[1 + s / 8] ^ bit);
    entry[0] = static_cast<std::uint8_t>(entry[0] + (free ? 1 : -1));
  }

  /// Writes a file into the next free sectors from track 1 on, and its entry
  /// into the directory (one sector: up to 8 files). `name` is PETSCII bytes.
  /// Returns the first track and sector.
  std::pair<int, int> add_file(const std::string& name, const std::string& data,
                               std::uint8_t type = 0x82) {
    const std::size_t blocks = data.empty() ? 1 : (data.size() + 253) / 254;
    const std::pair<int, int> first = next_;
    for (std::size_t b = 0; b < blocks; ++b) {
      const auto [t, s] = next_;
      advance();
      std::uint8_t* block = at(t, s);
      const std::size_t from = b * 254;
      const std::size_t n = std::min<std::size_t>(254, data.size() - std::min(from, data.size()));
      for (std::size_t i = 0; i < n; ++i) block[2 + i] = static_cast<std::uint8_t>(data[from + i]);
      if (b + 1 < blocks) {
        block[0] = static_cast<std::uint8_t>(next_.first);
        block[1] = static_cast<std::uint8_t>(next_.second);
      } else {
        block[0] = 0;
        block[1] = static_cast<std::uint8_t>(n + 1);
      }
      set_free(t, s, false);
    }
    std::uint8_t* e = at(18, 1) + std::ptrdiff_t{32} * files_;
    e[2] = type;
    e[3] = static_cast<std::uint8_t>(first.first);
    e[4] = static_cast<std::uint8_t>(first.second);
    for (int i = 0; i < 16; ++i) e[5 + i] = 0xA0;
    for (std::size_t i = 0; i < name.size() && i < 16; ++i) e[5 + i] = name[i];
    e[30] = static_cast<std::uint8_t>(blocks);
    e[31] = static_cast<std::uint8_t>(blocks >> 8);
    ++files_;
    return first;
  }

  std::string& bytes() { return image_; }

 private:
  void advance() {
    auto& [t, s] = next_;
    if (++s == sectors(t)) {
      s = 0;
      if (++t == 18) t = 19;
    }
  }

  std::string image_;
  std::pair<int, int> next_{1, 0};
  int files_ = 0;
};

}  // namespace cbm_disk_test
