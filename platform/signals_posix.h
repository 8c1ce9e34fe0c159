#pragma once

namespace platform {

/// Installs the handlers of the run: SIGTERM, SIGHUP, SIGINT and SIGQUIT are
/// noted, to end the program at the next line boundary or key poll; SIGTSTP puts
/// the terminal back before the process stops and SIGCONT makes it raw again;
/// SIGPIPE is ignored, so a write to a closed pipe is a refused write; SIGXFSZ is
/// ignored, so a file size limit is met as a full disk.
void install_signal_handlers();

/// The first terminating signal that arrived, or 0.
int pending_signal_number();

/// Notes a hang-up found otherwise than by a signal (the terminal went away).
void note_hang_up();

}  // namespace platform
