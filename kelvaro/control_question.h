#pragma once

#include "kelvaro/cbm_to_ibm.h"

struct Session;

namespace kelvaro {

/// Asks whether the control codes are to become brace names ("C") or be left out
/// ("M"), and waits for one of these keys (either case) or ESC; every other key is
/// passed over without echo. Shows the answer in capitals and a blank line. ESC
/// ends the program with an error block; no file has been opened by then.
ControlMode ask_control_mode(Session& session);

}  // namespace kelvaro
