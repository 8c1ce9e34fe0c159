#pragma once

// The brace names that VICE's petcat writes for the CBM control codes in its
// text and BASIC listings ({clr}, {wht}, {CTRL-A}, {$0a} for a code without a
// name), for --names=petcat: a listing that petcat's users, and its readers,
// know. dusmeri reads them back.

#include <cstdint>

#include "chars/byte_string.h"

namespace kelvaro {

/// petcat's name of control code `k` (0-31 or 128-159); 13 (which ends a line
/// there) is written {$0d}.
ByteString petcat_control_name(std::uint8_t k);

}  // namespace kelvaro
