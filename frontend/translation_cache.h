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

  ByteView result(std::uint8_t byte) const {
    return ByteView(data_).substr(offset_[byte], length_[byte]);
  }
  const char* data(std::uint8_t byte) const { return data_.data() + offset_[byte]; }
  std::size_t length(std::uint8_t byte) const { return length_[byte]; }
  /// The longest result of any byte.
  std::size_t max_length() const { return max_length_; }

 private:
  ByteString data_;
  std::array<std::uint32_t, 256> offset_{};
  std::array<std::uint32_t, 256> length_{};
  std::size_t max_length_ = 0;
};
