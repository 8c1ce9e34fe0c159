#pragma once

// Where the bytes of a disk image come from: a file read a few sectors at a
// time where they are wanted, or the image held in memory. A run that takes
// every file out of a D81 then holds a few blocks of it, never its 800 KiB.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "chars/byte_string.h"

namespace cbm_disk {

/// The bytes of an image, read by their place in it.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual std::size_t size() const = 0;
  /// Reads `count` bytes from `offset`, all of them inside size(); throws the
  /// reader's own failure when it cannot.
  virtual void read(std::size_t offset, std::uint8_t* to, std::size_t count) = 0;
  /// All the bytes, where they are held in memory; null where they are read.
  virtual const std::uint8_t* bytes() const { return nullptr; }
};

/// An image held in memory.
class MemoryImage final : public ImageSource {
 public:
  explicit MemoryImage(ByteString bytes) : bytes_(std::move(bytes)) {}
  std::size_t size() const override { return bytes_.size(); }
  void read(std::size_t offset, std::uint8_t* to, std::size_t count) override;
  const std::uint8_t* bytes() const override {
    return reinterpret_cast<const std::uint8_t*>(bytes_.data());
  }

 private:
  ByteString bytes_;
};

/// The sectors of an image's data (its first `sectors` * 256 bytes), read
/// from its source a block of neighbouring sectors at a time and the last few
/// blocks kept: the sectors of a chain lie mostly on a track or two, and a
/// chain is followed twice (its links, then its data).
class SectorCache {
 public:
  SectorCache(ImageSource& source, std::size_t sectors) : source_(source), sectors_(sectors) {}

  /// The 256 bytes of sector `index` (from 0, in the image's order), valid
  /// until the next call.
  const std::uint8_t* sector(std::size_t index);
  /// The reads of the source so far, for tests.
  std::size_t reads() const { return reads_; }

 private:
  static constexpr std::size_t kBlockSectors = 32;
  static constexpr std::size_t kBlocks = 8;
  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Block {
    std::size_t first = kNone;  // its first sector
    std::uint64_t used = 0;     // when it was last used, for the one to drop
    std::array<std::uint8_t, kBlockSectors * 256> bytes{};
  };

  ImageSource& source_;
  std::size_t sectors_;
  std::unique_ptr<std::array<Block, kBlocks>> blocks_;  // made at the first read
  std::uint64_t clock_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace cbm_disk
