#include "core/run_failure.h"

using platform::DosError;

namespace {

// Refusals that every file operation reports alike: a sharing or lock conflict or a
// write-protected disk, and a hardware failure. 0 when the error is none of them.
int common_error(DosError error) {
  switch (error) {
    case DosError::sharing_violation:
    case DosError::write_protected:
      return kErrSharing;
    case DosError::io_error:
      return kErrHardware;
    case DosError::path_not_found:
      return kErrNoDirectory;
    default:
      return 0;
  }
}

}  // namespace

int input_open_error(DosError error) {
  if (int n = common_error(error)) return n;
  if (error == DosError::access_denied) return kErrAccess;
  return kErrInputOpen;
}

int output_create_error(DosError error) {
  if (int n = common_error(error)) return n;
  switch (error) {
    case DosError::already_exists:
      return kErrOutputExists;
    case DosError::access_denied:
      return kErrAccess;
    default:  // no free handle, no room for the entry, anything else
      return kErrOutputOpen;
  }
}

int read_error(DosError error) {
  if (int n = common_error(error)) return n;
  return kErrAccess;
}

int write_error(DosError error) {
  if (int n = common_error(error)) return n;
  if (error == DosError::disk_full) return kErrDiskFull;
  return kErrAccess;
}

int file_error(DosError error) {
  if (int n = common_error(error)) return n;
  return kErrAccess;
}

void fail(int number, Site site, DosError cause, int os_error) {
  throw RunFailure{.number = number, .site = site, .cause = cause, .os_error = os_error};
}

void stop_if_signalled(const platform::SignalWatch& signals) {
  if (const int signal = signals.pending_signal(); signal != 0) throw RunFailure{.signal = signal};
}
