// kelvaro: converts a CBM text file into an IBM PC text file, asking for the two
// names on the console.

#include "frontend/conversion_run.h"
#include "frontend/session.h"
#include "kelvaro/kelvaro_profile.h"
#include "platform/posix_platform.h"

int main() {
  platform::PosixPlatform os;
  Session session(os, "KELVARO");
  kelvaro::ControlMode mode = kelvaro::ControlMode::miss_out;
  run_conversion(session, kelvaro::make_profile(mode));
}
