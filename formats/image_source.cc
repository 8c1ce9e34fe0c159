#include "formats/image_source.h"

#include <algorithm>
#include <cstring>

namespace cbm_disk {

void MemoryImage::read(std::size_t offset, std::uint8_t* to, std::size_t count) {
  std::memcpy(to, bytes_.data() + offset, count);
}

const std::uint8_t* SectorCache::sector(std::size_t index) {
  if (const std::uint8_t* all = source_.bytes()) return all + index * 256;
  if (!blocks_) blocks_ = std::make_unique<std::array<Block, kBlocks>>();
  const std::size_t first = index - index % kBlockSectors;
  Block* block = &(*blocks_)[0];
  for (Block& b : *blocks_) {
    if (b.first == first) {
      block = &b;
      break;
    }
    if (b.used < block->used) block = &b;
  }
  if (block->first != first) {
    // The least recently used block (or one never used) takes the new one.
    block->first = kNone;
    const std::size_t count = std::min(kBlockSectors, sectors_ - first);
    source_.read(first * 256, block->bytes.data(), count * 256);
    ++reads_;
    block->first = first;
  }
  block->used = ++clock_;
  return block->bytes.data() + (index - first) * 256;
}

}  // namespace cbm_disk
