// kelvaro: converts a CBM text file into an IBM PC text file. Without arguments
// it asks for the two names on the console; with arguments it is a command-line
// tool.

#include <vector>

#include "cli/cli_run.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/session.h"
#include "kelvaro/kelvaro_cli.h"
#include "kelvaro/kelvaro_profile.h"
#include "platform/path_files_posix.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  platform::PosixPlatform os;
  if (argc > 1) {
    platform::PosixPathFiles files("kelvaro");
    const std::vector<ByteString> args(argv + 1, argv + argc);
    const auto program = kelvaro::make_cli_program();
    os.exit_program(run_command_line(os, os, files, *program, args));
  }
  Session session(os, "KELVARO");
  kelvaro::ControlMode mode = kelvaro::ControlMode::miss_out;
  run_conversion(session, kelvaro::make_profile(mode));
}
