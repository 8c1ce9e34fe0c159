#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

/// The DOS outcome that stands for an errno value. The one place where system
/// error codes are interpreted.
DosError dos_error_from_errno(int error_number);

/// The errno value that stands for a DOS outcome whose own number is not
/// known (a refusal the platform reported by its outcome alone); 0 for none.
int errno_from_dos_error(DosError error);

/// The words for a system error number, as every message of the programs
/// gives them: the C library's (GNU's "No space left on device").
std::string system_error_words(int error_number);

}  // namespace platform
