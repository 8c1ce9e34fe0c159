#pragma once

#include <array>
#include <cstdint>

#include "frontend/byte_string.h"
#include "frontend/run_profile.h"

/// The answers of a profile's translate for all 256 byte values, asked once, so
/// that converting a byte is a table lookup.
class TranslationCache {
 public:
  explicit TranslationCache(const std::function<ByteString(std::uint8_t)>& translate);

  const char* data(std::uint8_t byte) const { return data_.data() + offset_[byte]; }
  std::size_t length(std::uint8_t byte) const { return length_[byte]; }
  /// The longest result of any byte.
  std::size_t max_length() const { return max_length_; }
  /// Whether every result fits in 8 bytes, so that packed_table() holds them all.
  bool packable() const { return max_length_ <= 8; }
  /// Per byte, its result as the first bytes of an 8-byte word (in memory order),
  /// to be stored whole and then advanced over by its length; and those lengths.
  /// For loops that keep the tables in registers.
  const std::uint64_t* packed_table() const { return packed_.data(); }
  const std::uint8_t* short_lengths() const { return short_length_.data(); }

 private:
  ByteString data_;
  std::array<std::uint32_t, 256> offset_{};
  std::array<std::uint32_t, 256> length_{};
  std::array<std::uint64_t, 256> packed_{};
  // The lengths again, in bytes, where packable: the packed loop runs about 6 %
  // faster over this quarter-size table than over length_.
  std::array<std::uint8_t, 256> short_length_{};
  std::size_t max_length_ = 0;
};
