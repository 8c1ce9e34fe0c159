#pragma once

// A BASIC program as a PRG file holds it: the load address, then its lines as
// the machine keeps them in memory, each a link to the next line, the line
// number and the tokenised text ended by a 0, and a link of 0 at the end. The
// program is listed as the machine's LIST prints it.

#include <cstdint>
#include <string>
#include <vector>

#include "chars/byte_string.h"
#include "formats/basic_tokens.h"

namespace cbm_formats {

/// What the first bytes of a file tell of it being a BASIC program.
enum class BasicStart {
  no,       ///< it is not one
  yes,      ///< it begins as one: its first link holds
  unknown,  ///< more of the file is needed to tell
};

/// Whether `start`, the first bytes of a file (`complete`: all of it), begins a
/// BASIC program: a load address where BASIC starts, and a first line whose
/// link leads just past the 0 that ends it (or a link of 0, an empty program).
/// A CBM text stream holds no 0, so one that happens to begin with such an
/// address is told apart.
BasicStart basic_program_start(ByteView start, bool complete);

struct BasicProgram {
  BasicDialect dialect = BasicDialect::v2;
  std::uint16_t load_address = 0;
  /// Each line as LIST prints it, in CBM bytes: the number, a space, the text
  /// with its keywords spelt out; no line end. Inside quotes the bytes are as
  /// they are, control codes too.
  std::vector<ByteString> lines;
};

/// Lists the PRG file `file`, which basic_program_start takes for a program.
/// False, with `error` set ("the link of line 30 leads past the end of the
/// file"), when the link chain does not hold: a link that does not lead
/// forward, past the file's end, or to no line's end.
bool list_basic_program(ByteView file, BasicProgram& program, std::string& error);

}  // namespace cbm_formats
