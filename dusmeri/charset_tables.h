#pragma once

// The reading of Unicode characters (UTF-8 input) into CBM codes.

#include <cstdint>
#include <optional>

#include "chars/byte_string.h"
#include "chars/cbm_charsets.h"
#include "dusmeri/ibm_to_cbm.h"

namespace dusmeri {

/// The CBM code that shows Unicode character `c` itself in `set` (cbm_code_for:
/// the canonical code, 32-127 or 160-191), or nothing. UTF-8 reading takes a
/// character code page 437 lacks from here: the diagonals, eighth blocks,
/// quadrants, the check mark, and in the graphics set the suits and arcs.
std::optional<std::uint8_t> cbm_code_for_unicode(char32_t c, CbmCharset set);

/// The CBM bytes for one Unicode character of UTF-8 input, written for
/// `target`: the control characters below U+0020 and U+007F give nothing; a
/// character code page 437 holds gives translate_ibm_char of its byte, so that
/// the same text gives the same file in either encoding; any other character
/// that the set shows itself gives its canonical code (cbm_code_for_unicode);
/// a glyph of code page 437's control bytes (♥, ▬, ...) gives its stand-in
/// (translate_control_glyph); the rest give nothing (the caller decides whether to transliterate or
/// warn). Pure.
ByteString translate_unicode_char(char32_t c, CbmTarget target);

}  // namespace dusmeri
