#include "dialogue/session.h"

#include <utility>

Session::Session(platform::Platform& os_in, ByteString name)
    : RunContext(os_in, os_in, os_in, true),
      process(os_in),
      keyboard(os_in),
      dos_files(os_in),
      report_out(os_in),
      program_name(std::move(name)),
      console(os_in, os_in) {}

void start_program(Session& session) {
  session.process.start_program();
  session.stdout_is_console = session.process.stdout_is_console();
  session.stdin_is_console = session.process.stdin_is_console();
}
