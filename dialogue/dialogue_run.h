#pragma once

#include "chars/byte_string.h"
#include "core/run_profile.h"
#include "platform/platform.h"

struct Session;
class LineReader;
class LineWriter;

/// The whole life of a program: banner, file pair, the profile's step before the
/// files open, the conversion line by line with progress dots, the closing and the
/// end of the program. A failure anywhere ends it with its report. Never returns.
[[noreturn]] void run_conversion(Session& session, const RunProfile& profile);

/// Opens the input of the dialogue by the name as typed: the current directory
/// (error 76), the naming rules (error 64), then the file. Returns its full name.
ByteString open_input(platform::DosFiles& files, LineReader& reader, ByteView name);

/// Creates the output by the name as typed, as open_input does; an output of the
/// input's full name, or the console's, fails with error 55.
void create_output(platform::DosFiles& files, LineWriter& writer, ByteView name, ByteView line_end,
                   ByteView input_full_name);
