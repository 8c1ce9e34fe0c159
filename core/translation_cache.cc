#include "core/translation_cache.h"

#include <cstring>

TranslationCache::TranslationCache(const std::function<ByteString(std::uint8_t)>& translate) {
  for (int b = 0; b < 256; ++b) {
    const ByteString bytes = translate(static_cast<std::uint8_t>(b));
    offset_[b] = static_cast<std::uint32_t>(data_.size());
    length_[b] = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() > max_length_) max_length_ = bytes.size();
    data_ += bytes;
    tables_.first_byte[b] = !bytes.empty() ? static_cast<std::uint8_t>(bytes[0]) : 0;
    tables_.second_byte[b] = bytes.size() > 1 ? static_cast<std::uint8_t>(bytes[1]) : 0;
    tables_.third_byte[b] = bytes.size() > 2 ? static_cast<std::uint8_t>(bytes[2]) : 0;
    tables_.kind[b] = static_cast<std::uint8_t>(bytes.size() < 4 ? bytes.size() : 4);
    if (bytes.empty() && !tables_.has_empty) {
      tables_.has_empty = true;
      tables_.empty_bytes = static_cast<std::uint64_t>(b) * 0x0101010101010101ULL;
    }
  }
  choose_word_form();
  tables_.data = data_.data();
  tables_.offset = offset_.data();
  tables_.length = length_.data();
}

void TranslationCache::choose_word_form() {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  if (max_length_ > kWord) {
    tables_.form = TranslateForm::general;
    return;
  }
  // The last byte of the 8-byte results, if they all end in the same one.
  int last = -1;
  bool one_last = true;
  for (int b = 0; b < 256; ++b) {
    if (length_[b] != kWord) continue;
    const auto end = static_cast<std::uint8_t>(data_[offset_[b] + kWord - 1]);
    if (last >= 0 && end != last) one_last = false;
    last = end;
  }
  if (max_length_ <= 3) {
    tables_.form = TranslateForm::word3;
  } else if (last < 0) {
    tables_.form = TranslateForm::word7;
  } else if (one_last && last >= static_cast<int>(kWord)) {
    tables_.form = TranslateForm::word8;
    tables_.length_bias = static_cast<std::uint8_t>(last - kWord);
  } else {
    tables_.form = TranslateForm::word_and_length;
  }
  for (int b = 0; b < 256; ++b) {
    std::uint64_t word = 0;
    std::memcpy(&word, data_.data() + offset_[b], length_[b]);
    // The top byte of a shorter result lies past it, where the next result's
    // store goes: it carries the length, and the bias.
    if (length_[b] < kWord) {
      word |= static_cast<std::uint64_t>(length_[b] + tables_.length_bias) << 56;
    }
    tables_.word[b] = word;
    tables_.word4[b] =
        static_cast<std::uint32_t>(word) | static_cast<std::uint32_t>(length_[b] << 24);
    tables_.short_length[b] = static_cast<std::uint8_t>(length_[b]);
  }
}

const TranslationCache& TranslationCache::with_line_ends(ByteView line_end, bool lone_ends) const {
  Derived& kept = with_line_ends_[lone_ends ? 1 : 0];
  if (!kept.table || kept.line_end != line_end) {
    ByteString end(line_end);
    kept.line_end = end;
    kept.table = std::make_unique<const TranslationCache>([&](std::uint8_t b) {
      if (b == 13 || (lone_ends && b == 10)) return end;
      if (b == 10) return ByteString();
      return ByteString(data(b), length(b));
    });
  }
  return *kept.table;
}
