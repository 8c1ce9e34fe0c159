#pragma once

#include "core/string_pool.h"
#include "platform/platform.h"

/// What the conversion core needs of a run: the reading and writing of its open
/// files, the watch on terminating signals and the clock (for the progress
/// dots), the string memory its lines are held in, and how long a line may be.
/// The files are opened by whoever names them (the dialogue by DOS name, the
/// command line by path); the core never reaches the rest of the system.
struct RunContext {
  /// `whole_lines`: every line is held whole in the string memory, and one that
  /// does not fit fails the run with its run-time error (the dialogue); when
  /// false a longer line goes through in pieces, with no limit (the command line).
  RunContext(platform::FileIo& io_in, const platform::SignalWatch& signals_in,
             platform::Clock& clock_in, bool whole_lines_in)
      : io(io_in), signals(signals_in), clock(clock_in), whole_lines(whole_lines_in) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  platform::FileIo& io;
  const platform::SignalWatch& signals;
  platform::Clock& clock;
  StringPool pool;
  bool whole_lines;
};
