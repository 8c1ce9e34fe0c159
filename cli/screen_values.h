#pragma once

// The values of the options that shape a screen, read the same way by both
// programs (kelvaro's --screen and --png, dusmeri's --ansi), with one wording
// for each fault.

#include <optional>

#include "chars/byte_string.h"

/// A whole number from `low` to `high`, in decimal digits, leading zeros
/// allowed as every number the options take; nothing for anything else.
std::optional<int> option_number(ByteView value, int low, int high);

/// A screen width, 40 or 80 columns; a usage error (fail_usage) for any
/// other value.
int read_screen_width(ByteView value);

/// One of the 16 CBM colours (a brace name, a name in words or 0 to 15); a
/// usage error (fail_usage) for any other value.
int read_screen_colour(ByteView value);
