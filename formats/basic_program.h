#pragma once

// A BASIC program as a PRG file holds it: the load address, then its lines as
// the machine keeps them in memory, each a link to the next line, the line
// number and the tokenised text ended by a 0, and a link of 0 at the end. The
// program is listed as the machine's LIST prints it once LOAD has put it in
// memory: LOAD links the lines anew, each to the byte after its 0, so a link
// that was saved wrong does not matter, and the program ends at a link whose
// high byte is 0.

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
/// address is told apart. For a file known to be a PRG (`known_program`: its
/// name, its type on a disk) a first line ended by a 0 within its 255 bytes
/// is enough, as LOAD links it anew.
BasicStart basic_program_start(ByteView start, bool complete, bool known_program = false);

struct BasicProgram {
  BasicDialect dialect = BasicDialect::v2;
  std::uint16_t load_address = 0;
  /// Each line as LIST prints it, in CBM bytes: the number, a space, the text
  /// with its keywords spelt out; no line end. Inside quotes the bytes are as
  /// they are, control codes too.
  std::vector<ByteString> lines;
};

/// Lists the PRG file `file`, which basic_program_start takes for a program,
/// its lines linked as LOAD links them. False, with `error` set ("line 30
/// runs off the end of the file (the program is cut off)"), when a line or
/// its header is cut off by the file's end.
bool list_basic_program(ByteView file, BasicProgram& program, std::string& error);

}  // namespace cbm_formats
