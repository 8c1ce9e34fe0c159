#pragma once

// The failure value as the core throws it: a refused call at a site of the
// report, the stop by a signal, and the error numbers each file operation
// gives for the way the platform refused it. The value itself is the leaf's
// (failure/failure.h), which every layer sees.

#include "failure/failure.h"
#include "platform/platform.h"

/// Throws the failure of `number` at `site`.
/// `os_error` is the system's own number for the refusal, when it is known.
[[noreturn]] void fail(int number, Site site, platform::DosError cause = platform::DosError::none,
                       int os_error = 0);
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
