#pragma once

// How anything in the system fails: one value, thrown where the failure
// happens and caught by the entry that decides what it means. The dialogue
// turns it into its run-time error report (the number and the site); the
// command line into one message for the file being converted, or a usage
// error for options that cannot work. Whatever holds a file closes it as the
// value unwinds past it. A leaf: every layer sees it, it sees nothing.

#include <cstdint>
#include <string>
#include <string_view>

/// The outcome of a failed system call, in the terms of DOS. The dialogue
/// turns it into a run-time error number according to the operation that
/// failed.
enum class DosError {
  none,
  file_not_found,
  path_not_found,  // the directory of the file, or the current one, does not exist
  access_denied,
  sharing_violation,  // a sharing or lock conflict
  write_protected,
  too_many_open_files,
  disk_full,  // no room on the device (for a create: no room for the entry)
  already_exists,
  io_error,     // a hardware failure
  broken_pipe,  // a write to a pipe or socket that nobody reads any more
  interrupted,  // a signal arrived while the call waited
  other,
};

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
  none = 0,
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

/// What the failure ends.
enum class FailureKind : std::uint8_t {
  /// The run, or on the command line the conversion of one file (a batch
  /// goes on with the next).
  run,
  /// Options or names that cannot work: nothing is touched (status 2).
  usage,
};

/// A failure. A refused system call gives the error number and the site of
/// the dialogue's report, and how the system refused it (`cause`, and the
/// system's own number where it is known, which words the message); any
/// other failure is its message. A terminating signal that ends the run is
/// the same value with `signal` set.
struct RunFailure {
  int number = 0;
  Site site = Site::none;
  DosError cause = DosError::none;
  int signal = 0;  // the terminating signal that stopped the run, or 0
  /// The system's error number (errno) behind `cause`, 0 when not known.
  int os_error = 0;
  /// What is wrong, in words, without the program's or the file's name
  /// ("line 4, column 7: invalid UTF-8"); empty for a refused call, which
  /// the entry words from `cause`.
  std::string message = {};
  /// The file the message is about, as messages show it; empty for the file
  /// being converted.
  std::string path = {};
  FailureKind kind = FailureKind::run;
};

/// Throws the failure of the file being converted (or of `path`, the name
/// as messages show it) with `message`.
[[noreturn]] inline void fail_file(std::string_view message, std::string_view path = {}) {
  throw RunFailure{.message = std::string(message), .path = std::string(path)};
}

/// Throws a usage error: options or names that cannot work together.
[[noreturn]] inline void fail_usage(std::string_view message) {
  throw RunFailure{.message = std::string(message), .kind = FailureKind::usage};
}
