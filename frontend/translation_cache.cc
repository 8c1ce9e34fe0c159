#include "frontend/translation_cache.h"

#include <cstring>

TranslationCache::TranslationCache(const std::function<ByteString(std::uint8_t)>& translate) {
  for (int b = 0; b < 256; ++b) {
    const ByteString bytes = translate(static_cast<std::uint8_t>(b));
    offset_[b] = static_cast<std::uint32_t>(data_.size());
    length_[b] = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() > max_length_) max_length_ = bytes.size();
    data_ += bytes;
    if (bytes.size() <= sizeof(std::uint64_t)) {
      std::memcpy(&packed_[b], bytes.data(), bytes.size());
      short_length_[b] = static_cast<std::uint8_t>(bytes.size());
    }
  }
}
