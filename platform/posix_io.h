#pragma once

// The plain reads and writes of an open file, inline: the system's return
// from a read or write leaves the processor no prediction of the returns
// after it, and each function between the system call and the loop that
// asked for it costs one such return, so the layers that call these take
// them into their own body.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/errno_map.h"
#include "platform/platform.h"
#include "platform/signals_posix.h"

namespace platform {

/// One read of up to `size` bytes.
inline IoResult posix_read(FileHandle handle, std::uint8_t* buffer, std::size_t size) {
  const ssize_t n = ::read(handle, buffer, size);
  if (n < 0) return {0, dos_error_from_errno(errno), errno};
  return {static_cast<std::size_t>(n), DosError::none};
}

/// Writes all `size` bytes, or says why not and how many went.
inline IoResult posix_write(FileHandle handle, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(handle, data + done, size - done);
    if (n < 0) [[unlikely]] {
      // A signal cuts the write short only when it ends the program: a pipe
      // that nobody reads must not hold off SIGTERM.
      if (errno == EINTR && pending_signal_number() != 0) return {done, DosError::interrupted};
      if (errno == EINTR) continue;
      return {done, dos_error_from_errno(errno), errno};
    }
    if (n == 0) [[unlikely]]
      return {done, DosError::disk_full};  // the device takes no more
    done += static_cast<std::size_t>(n);
  }
  return {done, DosError::none};
}

}  // namespace platform
