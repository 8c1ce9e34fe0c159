#pragma once

// The colour codes of BBS programs, which their screens and messages hold
// beside (or instead of) ECMA-48 sequences, each by its program's published
// definition. The colours are the PC's, numbered as its text attribute numbers
// them (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey,
// and 8 to 15 their bright forms), except Synchronet's, which names them.
//
//   synchronet  Ctrl-A and one character: K R G Y B M C W the foreground
//               (black, red, green, yellow, blue, magenta, cyan, white), 0-7
//               the background in the same order, H bright, I blink, E bright
//               background, N (and - and _) normal, L clear the screen, J
//               clear to its end, > clear to the line's end, < back one
//               column, [ CR, ] LF, A a Ctrl-A itself; the rest (pauses,
//               delays, the date...) show nothing
//   pipe        | and two digits (Renegade, Mystic, ENiGMA): 00-15 the
//               foreground, 16-23 the background (0-7)
//   wwiv        Ctrl-C (the heart) and a digit: one of the ten colours a new
//               user has (grey; bright cyan; yellow; magenta; white on blue;
//               green; bright red; bright blue; brown; cyan)
//   pcboard     @X and two hexadecimal digits, background then foreground (a
//               background of 8 or more blinks)
//
// Anything else that looks like a code (placeholders such as {{S255}} or
// @USER@, which the board fills in) is text.

#include <cstdint>
#include <optional>

#include "chars/byte_string.h"

namespace ansi {

enum class ColourCodes : std::uint8_t { none, synchronet, pipe, wwiv, pcboard };

/// The codes named `name` ("synchronet", "pipe", "wwiv", "pcboard", "none").
std::optional<ColourCodes> colour_codes_named(ByteView name);
/// The name of `codes`, as colour_codes_named takes it.
const char* colour_codes_name(ColourCodes codes);

/// The codes whose form `text` (the bytes of a screen) holds most often; none
/// when it holds none.
ColourCodes detect_colour_codes(ByteView text);

/// The colour (0-15, as SGR numbers them: 0 black, 1 red ... 7 grey, 8-15 the
/// bright forms) of PC attribute colour `n` (0-15).
constexpr int sgr_colour_of_attribute(int n) {
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[n & 7] + (n & 8);
}

/// WWIV's colour for heart code `digit` (0-9): a PC attribute byte.
std::uint8_t wwiv_colour(int digit);

}  // namespace ansi
