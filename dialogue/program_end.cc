#include "dialogue/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "dialogue/session.h"

namespace {

// Numbers that the report spells out; every other one is "Unprintable error".
bool printable(int n) {
  return (n >= 2 && n <= 7) || n == 9 || n == 10 || n == 11 || n == 13 || n == 14 || n == 16 ||
         n == 19 || n == 20 || n == 24 || n == 25 || n == 27 || n == 39 || n == 40 ||
         (n >= 50 && n <= 59) || (n >= 61 && n <= 64) || (n >= 67 && n <= 76);
}

ByteString error_message(int number) {
  if (!printable(number)) return "Unprintable error";
  char message[32];
  static_cast<void>(std::snprintf(message, sizeof message, "Error %02d occurred", number));
  return message;
}

ByteString report_line(ByteView program_name, ByteView message, Site site) {
  ByteString name(program_name.substr(0, 8));
  name.resize(8, ' ');
  char address[16];
  static_cast<void>(
      std::snprintf(address, sizeof address, "0000:%04X", static_cast<unsigned>(site)));
  ByteString line(message);
  line += " in module ";
  line += name;
  line += " at address ";
  line += address;
  return line;
}

// Closes the console as its own close does, but a failure can no longer change
// how the program ends.
void close_all(Session& session) {
  session.console.close();
}

[[noreturn]] void leave(Session& session, int status) {
  // A terminating signal that came meanwhile decides how the program ends.
  if (const int signal = session.process.pending_signal(); signal != 0) status = 128 + signal;
  session.console.end_open_line();
  session.process.exit_program(status);
  std::abort();  // a platform whose exit returned
}

void write_stdout(Session& session, ByteView text) {
  for (char c : text) session.report_out.write_stdout(to_byte(c));
  if (session.stdout_is_console) session.console.note_shown(text);
}

[[noreturn]] void report(Session& session, ByteView message, Site site, int status) {
  // The dots counted so far come before the report, as they were printed first.
  if (session.console.is_open()) session.console.close();
  write_stdout(session, "\r\n");
  write_stdout(session, report_line(session.program_name, message, site));
  write_stdout(session, "\r\n");
  close_all(session);
  if (session.stdin_is_console && session.stdout_is_console) {
    write_stdout(session, "\r\nHit any key to return to system");
    // A short pause, so that a key still held from typing is not taken as the answer.
    volatile int pass = 0;
    for (int outer = 0; outer < 200; ++outer) {
      for (int inner = 0; inner < 1000; ++inner) pass = inner;
    }
    static_cast<void>(pass);
    session.keyboard.flush_and_wait_key();
    // The wait ended by a signal, not a key: the signal decides the status.
    if (const int signal = session.process.pending_signal(); signal != 0)
      leave(session, 128 + signal);
    write_stdout(session, "\r\n");
  }
  leave(session, status);
}

}  // namespace

ByteString fatal_error_line(ByteView program_name, int number, Site site) {
  return report_line(program_name, error_message(number), site);
}

void end_program(Session& session, int status) {
  close_all(session);
  leave(session, status);
}

void report_fatal_error(Session& session, int number, Site site) {
  report(session, error_message(number), site, number);
}

void end_by_failure(Session& session, const RunFailure& failure) {
  if (failure.signal != 0) {
    close_all(session);
    leave(session, 128 + failure.signal);
  }
  report_fatal_error(session, failure.number, failure.site);
}

void end_if_signalled(Session& session) {
  stop_if_signalled(session.signals);
}
