#pragma once

#include "platform/platform.h"

namespace platform {

/// The DOS outcome that stands for an errno value. The one place where system
/// error codes are interpreted.
DosError dos_error_from_errno(int error_number);

}  // namespace platform
