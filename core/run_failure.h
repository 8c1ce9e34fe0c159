#pragma once

// How a run fails: one value, thrown where the failure happens and caught by
// the entry that decides what it means (the dialogue's report, or the command
// line's message for one file). Whatever holds a file closes it as the value
// unwinds past it.

#include <cstdint>

#include "platform/platform.h"

/// Run-time error numbers, as the report shows them and the exit status gives them.
enum RuntimeError : int {
  kErrLineTooLong = 5,
  kErrStringMemory = 14,
  kErrInputOpen = 53,
  kErrFileIsOpen = 55,
  kErrHardware = 57,
  kErrOutputExists = 58,
  kErrDiskFull = 61,
  kErrNoData = 62,
  kErrBadName = 64,
  kErrOutputOpen = 67,
  kErrSharing = 70,
  kErrAccess = 75,
  kErrNoDirectory = 76,
};

/// Where in the program a failing operation was called. The value is what the
/// report prints after "at address"; each place has its own.
enum class Site : std::uint16_t {
  console_open = 0x0112,
  console_write = 0x0138,
  input_name = 0x0214,
  input_directory = 0x0220,
  input_open = 0x023A,
  input_device = 0x0251,
  input_read = 0x0286,
  input_close = 0x02C4,
  no_data = 0x02D9,
  input_memory = 0x0309,
  output_name = 0x0412,
  output_directory = 0x0420,
  output_same_file = 0x0433,
  output_create = 0x0447,
  output_device = 0x0462,
  output_cut = 0x048B,
  output_write = 0x04A7,
  output_seek = 0x04E2,
  output_close = 0x04F5,
  output_line = 0x0521,
  string_memory = 0x0617,
};

/// A failed run: the error number and the place of the report, and how the
/// system refused the call behind it (none when no call was refused). A
/// terminating signal that ends the run is the same value with `signal` set.
struct RunFailure {
  int number = 0;
  Site site{};
  platform::DosError cause = platform::DosError::none;
  int signal = 0;  // the terminating signal that stopped the run, or 0
};

/// Throws the failure of `number` at `site`.
[[noreturn]] void fail(int number, Site site, platform::DosError cause = platform::DosError::none);
/// Throws the stop of the run by a terminating signal when one has arrived;
/// returns when none has.
void stop_if_signalled(const platform::SignalWatch& signals);

/// The error numbers of each file operation for the way the platform refused it.
int input_open_error(platform::DosError error);
int output_create_error(platform::DosError error);
int read_error(platform::DosError error);
int write_error(platform::DosError error);
/// Cut, move to the end and close.
int file_error(platform::DosError error);
