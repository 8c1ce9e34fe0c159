#pragma once

// What an input looks like, told from its first bytes (and, for a file read
// whole, its size and name): CBM text, a BASIC program, an art editor's
// screen, or a kind of file that is not text at all (a program in machine
// code by its name, a disk or tape image, an archive, a picture), which is named with
// what to run instead.

#include <string>

#include "chars/byte_string.h"

namespace cbm_formats {

enum class InputKind {
  undecided,      ///< more of the input is needed to tell
  cbm_stream,     ///< CBM text, printed byte by byte as the machine prints it
  basic_program,  ///< a PRG of a BASIC program whose first link holds
  petmate,        ///< JSON, read as Petmate's
  c_export,       ///< the C source export of a PETSCII editor
  screen_dump,    ///< 1000 screen codes and 1000 colours
  not_text,       ///< a file of another kind: see what and advice
};

struct InputVerdict {
  InputKind kind = InputKind::undecided;
  /// For not_text: what the file looks like ("a ZIP archive").
  std::string what;
  /// For not_text: what to run instead ("unpack it first, with unzip").
  std::string advice;
};

/// How much of the input sniff_input may want before it decides.
inline constexpr std::size_t kSniffBytes = std::size_t{64} * 1024;

/// What the input looks like from `start`, its first bytes. `whole`: start is
/// all of the input. `last_look`: no more bytes will be given, so it must
/// decide. `name`: the input's path, "" for standard input; a name ending in
/// .prg says the input is a PRG. `may_wait`: its
/// reads may wait (a pipe, a terminal), so it decides from what is there
/// wherever it can and never looks for the kinds only the whole file's size
/// tells (a screen dump). Never undecided when `whole` or `last_look`.
InputVerdict sniff_input(ByteView start, bool whole, bool last_look, ByteView name, bool may_wait);

}  // namespace cbm_formats
