#pragma once

#include <cstdint>

#include "frontend/byte_string.h"
#include "frontend/console.h"
#include "frontend/string_pool.h"
#include "platform/platform.h"

class LineReader;
class LineWriter;

/// Everything one run of a program holds: the platform it runs on, the program's
/// name for the run-time error report, the console flags fixed at the start, the
/// console channel, the data files that are open (so that every end of the program
/// can close them) and the memory shared by the strings of the run.
struct Session {
  Session(platform::Platform& os, ByteString program_name);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::Platform& os;
  ByteString program_name;  // in capitals, as the report shows it

  bool stdin_is_console = false;
  bool stdout_is_console = false;
  /// The last byte read from redirected standard input, for its line-end rule.
  int last_stdin_byte = -1;

  ConsoleChannel console;
  LineReader* open_reader = nullptr;
  LineWriter* open_writer = nullptr;
  StringPool pool;
};

/// Fixes the console flags and prepares the platform; the first step of a run.
void start_program(Session& session);
