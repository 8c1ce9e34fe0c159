#pragma once

#include <cstdint>

#include "chars/byte_string.h"
#include "core/run_context.h"
#include "dialogue/console.h"
#include "platform/platform.h"

/// Everything one run of the dialogue holds beyond what the conversion core
/// needs of it: the roles of the system its parts use (the process, the
/// keyboard, the files by DOS name; the console through its channel), the
/// program's name for the run-time error report, the console flags fixed at
/// the start and the console channel. Its lines are held whole.
struct Session : RunContext {
  /// Takes the roles of `os` apart; the session keeps none of the rest.
  Session(platform::Platform& os, ByteString program_name);

  platform::Process& process;
  platform::Keyboard& keyboard;
  platform::DosFiles& dos_files;
  /// Standard output, for the run-time error report.
  platform::Console& report_out;

  ByteString program_name;  // in capitals, as the report shows it

  bool stdin_is_console = false;
  bool stdout_is_console = false;
  /// The last byte read from redirected standard input, for its line-end rule.
  int last_stdin_byte = -1;

  ConsoleChannel console;
};

/// Fixes the console flags and prepares the platform; the first step of a run.
void start_program(Session& session);
