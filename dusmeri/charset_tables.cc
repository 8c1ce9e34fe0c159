#include "dusmeri/charset_tables.h"

#include "chars/cbm_charsets.h"
#include "chars/cp437.h"

namespace dusmeri {

std::optional<std::uint8_t> cbm_code_for_unicode(char32_t c, CbmCharset set) {
  return cbm_code_for(c, set);
}

ByteString translate_unicode_char(char32_t c, CbmTarget target) {
  if (c < 0x20 || c == 0x7F) return {};
  if (const std::uint8_t ibm = cp437_byte_for(c)) return translate_ibm_char(ibm, target);
  if (const auto code = cbm_code_for_unicode(c, target.set)) return ByteString(1, from_byte(*code));
  return translate_control_glyph(c, target);
}

}  // namespace dusmeri
