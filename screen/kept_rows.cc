#include "screen/kept_rows.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "failure/failure.h"

namespace cbm_screen {
namespace {

// The raw bytes of a block before it is compressed.
constexpr std::size_t kBlockBytes = std::size_t{16} * 1024;
// zlib's window and memory level: a block's rows lie within 16 KiB and most
// match a row or two above, so a small state does as well as a large one
// (48 KiB while a block is compressed, 7 while one is read back).
constexpr int kWindowBits = 12;
constexpr int kMemLevel = 6;

[[noreturn]] void fail_memory() {
  fail_file("not enough memory for the rows that scrolled off");
}
[[noreturn]] void fail_spill() {
  fail_file("cannot keep the rows that scrolled off in a temporary file (in /tmp)");
}

}  // namespace

KeptRows::KeptRows(int width)
    : width_(static_cast<std::size_t>(std::max(width, 1))),
      rows_per_block_(std::max<std::size_t>(1, kBlockBytes / row_bytes())) {}

void KeptRows::add(std::span<const Cell> cells, CbmCharset set) {
  try {
    // A block holds its rows' screen codes, then their colours, then their
    // sets, each in its own part: a part's bytes are much alike (the colours
    // mostly one), which zlib packs far better than the three mixed.
    if (filling_.empty()) filling_.resize(rows_per_block_ * row_bytes());
    const std::size_t at = count_ % rows_per_block_;
    std::uint8_t* codes = filling_.data() + at * width_;
    std::uint8_t* colours = filling_.data() + (rows_per_block_ + at) * width_;
    for (std::size_t c = 0; c < width_; ++c) {
      const Cell cell = c < cells.size() ? cells[c] : Cell{};
      codes[c] = cell.code;
      colours[c] = cell.colour;
    }
    filling_[2 * rows_per_block_ * width_ + at] = set == CbmCharset::graphics ? 1 : 0;
    ++count_;
    if (count_ % rows_per_block_ == 0) pack_block();
  } catch (const std::bad_alloc&) {
    fail_memory();
  }
}

void KeptRows::pack_block() {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    fail_memory();
  }
  // Compressed into room kept from block to block, then copied to the
  // block's own string of its length (or written out): many blocks of
  // room too large would scatter the heap.
  scratch_.resize(deflateBound(&z, static_cast<uLong>(filling_.size())));
  z.next_in = filling_.data();
  z.avail_in = static_cast<uInt>(filling_.size());
  z.next_out = reinterpret_cast<Bytef*>(scratch_.data());
  z.avail_out = static_cast<uInt>(scratch_.size());
  const int result = deflate(&z, Z_FINISH);
  const std::size_t length = scratch_.size() - z.avail_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) fail_memory();
  Block block;
  block.length = length;
  if (held_ + length <= kHeldBytes) {
    held_ += length;
    block.bytes.assign(scratch_.data(), length);
  } else {
    spill(block, scratch_.data());
  }
  packed_.push_back(std::move(block));
  filling_.clear();
  // The block being filled is the last; one unpacked stays valid.
}

void KeptRows::unpack_block(std::size_t block) {
  const bool packed = block < packed_.size();
  const std::size_t rows = packed ? rows_per_block_ : count_ % rows_per_block_;
  std::vector<std::uint8_t> raw;
  const std::uint8_t* bytes = filling_.data();
  try {
    if (packed) {
      raw.resize(rows_per_block_ * row_bytes());
      z_stream z{};
      if (inflateInit2(&z, kWindowBits) != Z_OK) fail_memory();
      const Block& stored = packed_[block];
      const std::string in = stored.offset < 0 ? stored.bytes : read_back(stored);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      z.avail_in = static_cast<uInt>(in.size());
      z.next_out = raw.data();
      z.avail_out = static_cast<uInt>(raw.size());
      const int result = inflate(&z, Z_FINISH);
      const bool whole = result == Z_STREAM_END && z.avail_out == 0;
      inflateEnd(&z);
      // The block was made here: it can fail to come back only for memory.
      if (!whole) fail_memory();
      bytes = raw.data();
    }
    cells_.resize(rows * width_);
    sets_.resize(rows);
    const std::uint8_t* colours = bytes + rows_per_block_ * width_;
    const std::uint8_t* sets = bytes + 2 * rows_per_block_ * width_;
    for (std::size_t i = 0; i < rows * width_; ++i) cells_[i] = {bytes[i], colours[i]};
    for (std::size_t r = 0; r < rows; ++r) {
      sets_[r] = sets[r] != 0 ? CbmCharset::graphics : CbmCharset::text;
    }
  } catch (const std::bad_alloc&) {
    fail_memory();
  }
  unpacked_ = block;
  unpacked_rows_ = rows;
}

PictureRow KeptRows::row(std::size_t r) {
  const std::size_t block = r / rows_per_block_;
  const std::size_t at = r % rows_per_block_;
  // The block being filled may have grown since it was unpacked.
  if (block != unpacked_ || at >= unpacked_rows_) unpack_block(block);
  return {std::span<const Cell>(cells_).subspan(at * width_, width_), sets_[at]};
}

void KeptRows::spill(Block& block, const char* bytes) {
  // No loss: a block that cannot be written whole fails the file.
  if (!file_) file_.reset(std::tmpfile());
  if (!file_ || std::fseek(file_.get(), 0, SEEK_END) != 0) fail_spill();
  block.offset = std::ftell(file_.get());
  if (block.offset < 0 || std::fwrite(bytes, 1, block.length, file_.get()) != block.length) {
    fail_spill();
  }
  spilled_ += block.length;
}

std::string KeptRows::read_back(const Block& block) {
  std::string bytes(block.length, '\0');
  if (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), block.offset, SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, block.length, file_.get()) != block.length) {
    fail_file("cannot read back the rows that scrolled off from their temporary file");
  }
  return bytes;
}

std::size_t KeptRows::bytes_held() const {
  std::size_t bytes = filling_.capacity() + scratch_.capacity() + cells_.capacity() * sizeof(Cell) +
                      sets_.capacity();
  for (const Block& block : packed_) bytes += block.bytes.capacity();
  return bytes;
}

}  // namespace cbm_screen
