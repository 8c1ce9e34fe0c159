#pragma once

#include <memory>

#include "cli/cli_run.h"

namespace kelvaro {

/// kelvaro's command line: its options (-c, -m and the rest), its help, and the
/// conversion of one file with the options taken. `display` is the terminal
/// --play draws on (without one, --play fails each file).
std::unique_ptr<CliProgram> make_cli_program(platform::Display* display);
std::unique_ptr<CliProgram> make_cli_program();

}  // namespace kelvaro
