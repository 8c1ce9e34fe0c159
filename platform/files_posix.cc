#include "platform/files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <memory>

#include "platform/cp437.h"
#include "platform/errno_map.h"
#include "platform/posix_io.h"
#include "platform/signals_posix.h"

namespace platform {
namespace {

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A name from the dialogue never holds these; one that did could leave the
// current directory, so it finds nothing.
bool plain_entry_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// How often a waiting open is broken for a look at pending signals.
constexpr long kOpenTickUs = 100'000;

// The timer's own signals only break the wait; a SIGALRM that someone sent (its
// code is a user's, not the kernel's) ends the program as it would elsewhere.
void on_tick(int signal_number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) note_terminating_signal(signal_number);
}

// While it lives, SIGALRM comes every kOpenTickUs and breaks a blocking call with
// EINTR. The open of a FIFO waits for a writer, and a signal that came just before
// that wait began would otherwise find nobody to end it.
class OpenTicks {
 public:
  OpenTicks() {
    struct sigaction tick {};
    tick.sa_sigaction = on_tick;
    sigemptyset(&tick.sa_mask);
    tick.sa_flags = SA_SIGINFO;  // no SA_RESTART: the open returns EINTR
    sigaction(SIGALRM, &tick, &previous_action_);
    const itimerval every{{0, kOpenTickUs}, {0, kOpenTickUs}};
    setitimer(ITIMER_REAL, &every, &previous_timer_);
  }
  ~OpenTicks() {
    setitimer(ITIMER_REAL, &previous_timer_, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
  }
  OpenTicks(const OpenTicks&) = delete;
  OpenTicks& operator=(const OpenTicks&) = delete;

 private:
  struct sigaction previous_action_ {};
  itimerval previous_timer_{};
};

// Opens for reading, waiting for a writer when the entry is a FIFO, as cat does;
// -1 with errno EINTR when a terminating signal ends the wait.
int open_for_reading(const char* path) {
  const OpenTicks ticks;
  for (;;) {
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
    if (pending_signal_number() != 0) return -1;
  }
}

}  // namespace

std::string PosixFiles::disk_name(const Bytes& dos_name) const {
  if (!utf8_names_) return dos_name;
  std::string out;
  for (char c : dos_name) {
    char utf8[4];
    const int n = cp437_to_utf8(static_cast<std::uint8_t>(c), utf8);
    out.append(utf8, static_cast<std::size_t>(n));
  }
  return out;
}

std::optional<std::string> PosixFiles::find(const Bytes& dos_name, DosError& error) const {
  error = DosError::file_not_found;
  const std::string wanted = disk_name(dos_name);
  if (!plain_entry_name(wanted)) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("."), closedir);
  if (!dir) {
    error = errno == ENOENT ? DosError::path_not_found : dos_error_from_errno(errno);
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == wanted) return name;
    if (equal_ignoring_case(name, wanted) && (!best || name < *best)) best = name;
  }
  return best;
}

bool PosixFiles::current_directory(Bytes& out) const {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  out = buffer;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out == "/") out.clear();
  return true;
}

OpenResult PosixFiles::open_read(const Bytes& name) const {
  DosError why = DosError::none;
  const std::optional<std::string> entry = find(name, why);
  if (!entry) return {-1, why};
  const int fd = open_for_reading(entry->c_str());
  if (fd < 0) return {-1, dos_error_from_errno(errno), errno};
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {-1, DosError::access_denied};
  }
  return {fd, DosError::none};
}

OpenResult PosixFiles::create_exclusive(const Bytes& name) const {
  DosError why = DosError::none;
  if (find(name, why)) return {-1, DosError::already_exists};
  if (why == DosError::path_not_found) return {-1, why};
  const std::string path = disk_name(name);
  if (!plain_entry_name(path)) return {-1, DosError::path_not_found};
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return {-1, dos_error_from_errno(errno), errno};
  return {fd, DosError::none};
}

FileKind PosixFiles::file_kind(FileHandle handle) {
  struct stat st {};
  if (fstat(handle, &st) == 0 && S_ISCHR(st.st_mode)) return FileKind::character_device;
  return FileKind::disk;
}

bool PosixFiles::is_empty(FileHandle handle) {
  struct stat st {};
  return fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

IoResult PosixFiles::read(FileHandle handle, std::uint8_t* buffer, std::size_t size) {
  return posix_read(handle, buffer, size);
}

std::optional<std::uint64_t> PosixFiles::placed_size(FileHandle handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

IoResult PosixFiles::read_at(FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                             std::size_t size) {
  for (;;) {
    const ssize_t n = ::pread(handle, buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return {static_cast<std::size_t>(n), DosError::none};
    // A read of a disk file is not left waiting: a signal that cuts it short
    // is seen by the caller's own checks, and the read is made again.
    if (errno != EINTR) return {0, dos_error_from_errno(errno), errno};
  }
}

IoResult PosixFiles::write(FileHandle handle, const std::uint8_t* data, std::size_t size) {
  return posix_write(handle, data, size);
}

DosError PosixFiles::truncate_here(FileHandle handle) {
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) return dos_error_from_errno(errno);
  if (ftruncate(handle, position) != 0) return dos_error_from_errno(errno);
  return DosError::none;
}

DosError PosixFiles::seek_end(FileHandle handle) {
  if (lseek(handle, 0, SEEK_END) < 0) return dos_error_from_errno(errno);
  return DosError::none;
}

DosError PosixFiles::close(FileHandle handle) {
  if (::close(handle) != 0 && errno != EINTR) return dos_error_from_errno(errno);
  return DosError::none;
}

}  // namespace platform
