#pragma once

// A raw dump of the machine's screen memory: 1000 screen codes (40 by 25,
// row by row) and then the 1000 bytes of colour memory, 2000 bytes in all.
// Only that form is taken for one: a file of 1000 bytes alone could as well be
// CBM text, but no text has 1000 bytes of 0 to 15 after its first 1000.

#include "chars/byte_string.h"
#include "formats/screen_art.h"

namespace cbm_formats {

inline constexpr std::size_t kScreenDumpBytes = 2000;

/// Whether `file` (the whole file) is such a dump: 2000 bytes, the last 1000
/// all colours of 0 to 15.
bool is_screen_dump(ByteView file);

/// The dump as art: in the graphics set and the machine's colours at power
/// on, since the dump says nothing of them.
ScreenArt read_screen_dump(ByteView file);

}  // namespace cbm_formats
