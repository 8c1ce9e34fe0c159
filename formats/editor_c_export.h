#pragma once

// The C source that the PETSCII editors export a screen as: one array a frame,
//   unsigned char frame0000[]={// border,bg,chars,colors
//   14,6,
//   ... the screen codes, row by row, then the colours ...
//   };
// and after the frames a comment "// META: 40 25 C64 upper" with the frames'
// width, height, machine and character set (a 40 by 25 screen without it).

#include <string>
#include <vector>

#include "chars/byte_string.h"
#include "formats/screen_art.h"

namespace cbm_formats {

/// Whether `start`, the first bytes of a file, begins such an export: blanks
/// and comments, then "unsigned char frame".
bool may_be_c_export(ByteView start, bool complete, bool& undecided);

/// Reads the export's frames. False, with `error` set ("frame0001 ends before
/// its '};' (the file is cut off)"), when it is not such a file, a frame is cut
/// off, a number is not a byte, or a frame holds too few or too many numbers
/// for its screen.
bool read_c_export(ByteView file, std::vector<ScreenArt>& frames, std::string& error);

}  // namespace cbm_formats
