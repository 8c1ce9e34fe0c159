#pragma once

// The keywords of CBM BASIC as their programs store them: one byte of 128 or
// more for each keyword, and for BASIC 7.0 two bytes (a prefix, 206 or 254,
// then the keyword's number) for the keywords it added last.

#include <cstdint>
#include <string_view>

namespace cbm_formats {

/// The BASIC a program was written for, as its load address tells it.
enum class BasicDialect {
  v2,   ///< BASIC 2.0 of the C64 and VIC-20
  v4,   ///< BASIC 4.0 of the PET: 2.0 and its disk commands
  v35,  ///< BASIC 3.5 of the C16 and Plus/4
  v70,  ///< BASIC 7.0 of the C128
};

/// The dialect whose programs start at `address` ($0801 C64, $1001 C16 and
/// Plus/4 or an unexpanded VIC-20, $1201 an expanded VIC-20, $1C01 C128, $0401
/// PET), or false when no BASIC starts there.
bool basic_dialect_at(std::uint16_t address, BasicDialect& dialect);

/// The name of `dialect` for messages: "BASIC 2.0".
std::string_view dialect_name(BasicDialect dialect);

/// Whether `token` begins a two-byte keyword in `dialect`.
bool is_token_prefix(BasicDialect dialect, std::uint8_t token);

/// The keyword that `token` (128 to 255) stands for in `dialect`, in the
/// letters the machine lists it in (PETSCII capitals, 65 to 90); for a prefix,
/// `second` is the byte after it. Empty when the byte is no keyword there
/// (255 is pi, which lists as itself).
std::string_view keyword_of(BasicDialect dialect, std::uint8_t token, std::uint8_t second = 0);

}  // namespace cbm_formats
