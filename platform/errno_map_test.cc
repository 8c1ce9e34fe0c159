#include "platform/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using platform::DosError;

// Each DOS outcome stands for a system error that maps back to it, so that a
// refusal known only by its outcome is worded as the system words it.
TEST(ErrnoMap, EveryOutcomeHasASystemErrorOfItsOwn) {
  for (const DosError e :
       {DosError::file_not_found, DosError::path_not_found, DosError::access_denied,
        DosError::sharing_violation, DosError::write_protected, DosError::too_many_open_files,
        DosError::disk_full, DosError::already_exists, DosError::io_error, DosError::broken_pipe,
        DosError::interrupted}) {
    SCOPED_TRACE(static_cast<int>(e));
    EXPECT_EQ(platform::dos_error_from_errno(platform::errno_from_dos_error(e)), e);
  }
  EXPECT_EQ(platform::errno_from_dos_error(DosError::none), 0);
}

// One wording, the C library's, for every message.
TEST(ErrnoMap, WordsAreTheSystemsOwn) {
  EXPECT_EQ(platform::system_error_words(ENOSPC), "No space left on device");
  EXPECT_EQ(platform::system_error_words(EFBIG), "File too large");
  EXPECT_EQ(platform::system_error_words(EPIPE), "Broken pipe");
}

}  // namespace
