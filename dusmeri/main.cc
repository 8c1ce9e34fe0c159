// dusmeri: converts an IBM PC text file into a CBM text file. Without arguments
// it asks for the two names on the console; with arguments it is a command-line
// tool.

#include <vector>

#include "cli/cli_run.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/session.h"
#include "dusmeri/dusmeri_cli.h"
#include "dusmeri/dusmeri_profile.h"
#include "platform/path_files_posix.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  platform::PosixPlatform os;
  if (argc > 1) {
    platform::PosixPathFiles files("dusmeri");
    const std::vector<ByteString> args(argv + 1, argv + argc);
    const auto program = dusmeri::make_cli_program();
    os.exit_program(run_command_line(os, os, files, *program, args));
  }
  Session session(os, "DUSMERI");
  run_conversion(session, dusmeri::make_profile());
}
