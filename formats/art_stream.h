#pragma once

// Screen art as the CBM stream that draws it on the machine: the character
// set, the screen cleared, then every cell with its colour and reverse video,
// the last cell of the screen written without scrolling it.

#include "chars/byte_string.h"
#include "formats/screen_art.h"

namespace cbm_formats {

/// The CBM bytes that draw `art` on a cleared screen of `screen_width` columns
/// (40 or 80) and 25 rows, as a BBS or a PRINT would send them. Rows narrower
/// than the screen end with a CR; trailing blank cells are left out. Where the
/// art fills the screen's last cell, that cell is written one to the left and
/// moved into place with an insert, so that the screen does not scroll. Art
/// taller than the screen scrolls, as a listing does.
ByteString art_stream(const ScreenArt& art, int screen_width);

}  // namespace cbm_formats
