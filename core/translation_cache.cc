#include "core/translation_cache.h"

#include <cstring>

TranslationCache::TranslationCache(const std::function<ByteString(std::uint8_t)>& translate) {
  for (int b = 0; b < 256; ++b) {
    const ByteString bytes = translate(static_cast<std::uint8_t>(b));
    offset_[b] = static_cast<std::uint32_t>(data_.size());
    length_[b] = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() > max_length_) max_length_ = bytes.size();
    data_ += bytes;
    if (bytes.size() <= sizeof(std::uint64_t)) {
      std::memcpy(&tables_.packed[b], bytes.data(), bytes.size());
      tables_.short_length[b] = static_cast<std::uint8_t>(bytes.size());
    }
  }
  tables_.packable = packable();
  tables_.data = data_.data();
  tables_.offset = offset_.data();
  tables_.length = length_.data();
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
