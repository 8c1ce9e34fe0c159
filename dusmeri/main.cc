// dusmeri: converts an IBM PC text file into a CBM text file, asking for the two
// names on the console.

#include "dusmeri/dusmeri_profile.h"
#include "frontend/conversion_run.h"
#include "frontend/session.h"
#include "platform/posix_platform.h"

int main() {
  platform::PosixPlatform os;
  Session session(os, "DUSMERI");
  run_conversion(session, dusmeri::make_profile());
}
