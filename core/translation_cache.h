#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "chars/byte_string.h"
#include "core/byte_kernels.h"
#include "core/run_profile.h"

/// The answers of a profile's translate for all 256 byte values, asked once, so
/// that converting a byte is a table lookup. Not copied: the kernel tables point
/// into it.
class TranslationCache {
 public:
  explicit TranslationCache(const std::function<ByteString(std::uint8_t)>& translate);
  TranslationCache(const TranslationCache&) = delete;
  TranslationCache& operator=(const TranslationCache&) = delete;

  const char* data(std::uint8_t byte) const { return data_.data() + offset_[byte]; }
  std::size_t length(std::uint8_t byte) const { return length_[byte]; }
  /// The longest result of any byte.
  std::size_t max_length() const { return max_length_; }
  /// Whether every result fits in 8 bytes, so that packed_table() holds them all.
  bool packable() const { return max_length_ <= 8; }
  /// Per byte, its result as the first bytes of an 8-byte word (in memory order),
  /// to be stored whole and then advanced over by its length; and those lengths.
  /// For loops that keep the tables in registers.
  const std::uint64_t* packed_table() const { return tables_.word; }
  const std::uint8_t* short_lengths() const { return tables_.short_length; }
  /// The same results laid out for the byte kernels (translate_bytes).
  const TranslateTables& kernel_tables() const { return tables_; }

  /// The table for a run of whole lines with their line ends, as the conversion
  /// loop translates them at once: each byte as here, but CR gives `line_end`
  /// and LF nothing (the LF of a CR LF); with `lone_ends`, CR and LF each give
  /// `line_end`. Made on first use and kept, so that a batch of files makes it
  /// once; asked again with another line end, it is made anew.
  const TranslationCache& with_line_ends(ByteView line_end, bool lone_ends) const;

 private:
  // The word tables of the kernels, and their form, from the results.
  void choose_word_form();

  ByteString data_;
  std::array<std::uint32_t, 256> offset_{};
  std::array<std::uint32_t, 256> length_{};
  std::size_t max_length_ = 0;
  TranslateTables tables_{};
  struct Derived {
    ByteString line_end;
    std::unique_ptr<const TranslationCache> table;
  };
  mutable std::array<Derived, 2> with_line_ends_;  // [lone_ends]
};
