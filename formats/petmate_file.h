#pragma once

// Petmate's files: its workspace (.petmate) and its JSON export, both JSON.
// A workspace lists its frames ("framebufs"), each with a width and height,
// background and border colours, a character set and its cells ("framebuf":
// rows of {"code", "color"}); the export holds each frame's cells as two flat
// lists ("screencodes", "colors").

#include <string>
#include <vector>

#include "chars/byte_string.h"
#include "formats/screen_art.h"

namespace cbm_formats {

/// Whether `start`, the first bytes of a file, may begin a JSON object:
/// blanks, then "{", blanks and '"' (or the end of what is there).
bool may_be_json(ByteView start);

/// Reads a Petmate workspace or JSON export into its frames, in the order of
/// its screens. False, with `error` set ("is JSON but not a Petmate file: it
/// has no \"framebufs\""), when the file is not JSON or not Petmate's, or a
/// frame is out of shape. A frame's warnings (a character set of its own,
/// shown in the machine's) go to `notes`.
bool read_petmate(ByteView file, std::vector<ScreenArt>& frames, std::string& error,
                  std::vector<std::string>& notes);

}  // namespace cbm_formats
