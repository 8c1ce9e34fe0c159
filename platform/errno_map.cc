#include "platform/errno_map.h"

#include <cerrno>
#include <cstring>

namespace platform {

DosError dos_error_from_errno(int e) {
  switch (e) {
    case 0:
      return DosError::none;
    case ENOENT:
      return DosError::file_not_found;
    case ENOTDIR:
      return DosError::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
      return DosError::access_denied;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return DosError::sharing_violation;
    case EROFS:
      return DosError::write_protected;
    case EMFILE:
    case ENFILE:
      return DosError::too_many_open_files;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::disk_full;
    case EIO:
      return DosError::io_error;
    case EPIPE:
      return DosError::broken_pipe;
    case EEXIST:
      return DosError::already_exists;
    case EINTR:
      return DosError::interrupted;
    default:
      return DosError::other;
  }
}

int errno_from_dos_error(DosError error) {
  switch (error) {
    case DosError::none:
      return 0;
    case DosError::file_not_found:
      return ENOENT;
    case DosError::path_not_found:
      return ENOTDIR;
    case DosError::access_denied:
      return EACCES;
    case DosError::sharing_violation:
      return EBUSY;
    case DosError::write_protected:
      return EROFS;
    case DosError::too_many_open_files:
      return EMFILE;
    case DosError::disk_full:
      return ENOSPC;
    case DosError::already_exists:
      return EEXIST;
    case DosError::io_error:
      return EIO;
    case DosError::broken_pipe:
      return EPIPE;
    case DosError::interrupted:
      return EINTR;
    case DosError::other:
      break;
  }
  return EIO;
}

std::string system_error_words(int error_number) {
  // strerror's table is the one every message uses, so that a full disk reads
  // alike from --help and from a conversion.
  return std::strerror(error_number);
}

}  // namespace platform
