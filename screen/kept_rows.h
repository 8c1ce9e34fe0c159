#pragma once

// The rows that scroll off a screen, kept to be drawn above it (--png
// --scroll-back): packed in blocks and compressed by zlib as each fills, so
// that blank, repeated and ordinary rows take a few bytes each rather than
// two a cell; read back a block at a time, top to bottom. Rows that still
// take much room (cells of every code and colour at random) go, once the
// blocks held add up to kHeldBytes, to a temporary file with no name, which
// the system removes however the program ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "screen/cbm_screen.h"
#include "screen/png_renderer.h"

namespace cbm_screen {

class KeptRows {
 public:
  /// The compressed blocks held in memory before the others go to a file.
  static constexpr std::size_t kHeldBytes = std::size_t{64} * 1024;

  /// Rows of `width` cells.
  explicit KeptRows(int width);

  /// Keeps `cells` (the row's first `width`, blanks after a shorter one) in
  /// `set`. A failure (fail_file) when there is not the memory for it.
  void add(std::span<const Cell> cells, CbmCharset set);
  std::size_t size() const { return count_; }
  /// Row `r` (below size()), its cells valid until the next call. Rows are
  /// read fastest in order: a block is unpacked when its first row is asked for.
  PictureRow row(std::size_t r);
  /// The bytes the rows take in memory, as packed.
  std::size_t bytes_held() const;
  /// The bytes of the blocks in the temporary file.
  std::size_t bytes_spilled() const { return spilled_; }

 private:
  /// The bytes of a row in a block: two a cell (its screen code and colour,
  /// each in a part of their own) and its set.
  std::size_t row_bytes() const { return 1 + 2 * width_; }
  void pack_block();
  void unpack_block(std::size_t block);

  std::size_t width_;
  std::size_t rows_per_block_;
  std::size_t count_ = 0;
  /// A full block, compressed: held, or in the file at `offset`.
  struct Block {
    std::string bytes;
    long offset = -1;
    std::size_t length = 0;
  };
  struct CloseFile {
    void operator()(std::FILE* f) const { static_cast<void>(std::fclose(f)); }
  };
  void spill(Block& block, const char* bytes);
  std::string read_back(const Block& block);

  std::vector<Block> packed_;
  std::string scratch_;  // a block as it is compressed
  std::size_t held_ = 0;
  std::size_t spilled_ = 0;
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::vector<std::uint8_t> filling_;  // the rows of the block being filled
  std::size_t unpacked_ = ~std::size_t{0};
  std::size_t unpacked_rows_ = 0;
  std::vector<Cell> cells_;  // the rows of the block unpacked
  std::vector<CbmCharset> sets_;
};

}  // namespace cbm_screen
