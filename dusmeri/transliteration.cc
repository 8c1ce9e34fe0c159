#include "dusmeri/transliteration.h"

#include <unicode/utrans.h>
#include <unicode/uvernum.h>

#include <string>

#include "chars/cp437.h"
#include "platform/shared_library.h"

namespace dusmeri {
namespace {

// ICU's library and the names of its entry points, which carry the version
// of the headers this is built with (utrans_openU is utrans_openU_72).
#define CBMTEXT_NAME_OF(x) #x
#define CBMTEXT_NAME(x) CBMTEXT_NAME_OF(x)
constexpr const char* kIcuLibrary = "libicui18n.so." CBMTEXT_NAME(U_ICU_VERSION_MAJOR_NUM);

using OpenFn = UTransliterator* (*)(const UChar*, int32_t, UTransDirection, const UChar*, int32_t,
                                    UParseError*, UErrorCode*);
using TransFn = void (*)(const UTransliterator*, UChar*, int32_t*, int32_t, int32_t, int32_t*,
                         UErrorCode*);
using CloseFn = void (*)(UTransliterator*);

// A character as UTF-16 at `out` (room for 2); its length.
int32_t put_utf16(char32_t c, UChar* out) {
  if (c < 0x10000) {
    out[0] = static_cast<UChar>(c);
    return 1;
  }
  out[0] = static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10));
  out[1] = static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
  return 2;
}

}  // namespace

// ICU's transform through its C interface, loaded at the first character
// that needs it: a run that meets none does not load ICU at all.
struct Transliteration::Transform {
  UTransliterator* icu = nullptr;
  TransFn trans = nullptr;
  CloseFn close = nullptr;
  ~Transform() {
    if (icu != nullptr) close(icu);
  }
};

Transliteration::Transliteration() = default;
Transliteration::~Transliteration() = default;

ByteString Transliteration::to_cp437(char32_t c) {
  const auto found = known_.find(c);
  if (found != known_.end()) return found->second;
  return known_[c] = compute(c);
}

ByteString Transliteration::compute(char32_t c) {
  if (!tried_) {
    tried_ = true;
    const auto open =
        reinterpret_cast<OpenFn>(platform::library_symbol(kIcuLibrary, CBMTEXT_NAME(utrans_openU)));
    const auto trans = reinterpret_cast<TransFn>(
        platform::library_symbol(kIcuLibrary, CBMTEXT_NAME(utrans_transUChars)));
    const auto close = reinterpret_cast<CloseFn>(
        platform::library_symbol(kIcuLibrary, CBMTEXT_NAME(utrans_close)));
    if (open != nullptr && trans != nullptr && close != nullptr) {
      const std::u16string id = u"Any-Latin; Latin-ASCII";
      UErrorCode status = U_ZERO_ERROR;
      UTransliterator* made = open(id.data(), static_cast<int32_t>(id.size()), UTRANS_FORWARD,
                                   nullptr, 0, nullptr, &status);
      if (U_SUCCESS(status) && made != nullptr) {
        transform_ = std::make_unique<Transform>();
        transform_->icu = made;
        transform_->trans = trans;
        transform_->close = close;
      } else if (made != nullptr) {
        close(made);
      }
    }
  }
  if (!transform_) return {};
  // Room for what a transform makes of one character; more is no Latin
  // spelling code page 437 would take anyway.
  constexpr int32_t kRoom = 64;
  UChar text[kRoom];
  UChar original[2];
  const int32_t length = put_utf16(c, original);
  int32_t text_length = put_utf16(c, text);
  int32_t limit = text_length;
  UErrorCode status = U_ZERO_ERROR;
  transform_->trans(transform_->icu, text, &text_length, kRoom, 0, &limit, &status);
  if (U_FAILURE(status)) return {};
  if (text_length == length && text[0] == original[0] && (length == 1 || text[1] == original[1])) {
    return {};
  }
  ByteString out;
  for (int32_t i = 0; i < text_length; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text_length && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    const std::uint8_t b = cp437_byte_for(cp);
    if (b == 0) return {};
    out += from_byte(b);
  }
  return out;
}

}  // namespace dusmeri
