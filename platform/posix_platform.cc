#include "platform/posix_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/posix_io.h"
#include "platform/signals_posix.h"
#include "platform/standard_streams_posix.h"
#include "platform/terminal_posix.h"

namespace platform {
namespace {

// How long one "is a key waiting?" may block before it answers no. Long enough
// that a prompt left waiting costs next to no CPU, short enough for signals and
// for the feel of the editor.
constexpr int kKeyPollMs = 20;

// How long a read of a pipe, a terminal or a device waits before it hands control
// back for a look at pending signals. A signal that lands just before a blocking
// read would otherwise leave the program waiting for the next byte.
constexpr int kReadWaitMs = 100;

// Waits until fd has data (or an end), at most kReadWaitMs. False when it has
// none yet; the caller then reports an interruption, looks for a signal, retries.
bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, kReadWaitMs);
  return ready > 0 || (ready < 0 && errno != EINTR);  // on an error, the read reports it
}

bool utf8_locale() {
  static_cast<void>(std::setlocale(LC_ALL, ""));
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// How long one wait of a console or standard output write lasts before it looks
// at pending signals. A write to a pipe or a terminal that nobody reads would
// otherwise hold the program, and every signal, for as long as the reader sleeps.
constexpr int kWriteWaitMs = 100;

// Writes everything. The descriptor is non-blocking where it can be (see
// nonblocking_twin): when the device has no room, the write waits in poll in steps
// of kWriteWaitMs, and gives up (false) once a terminating signal is pending, so
// that the program ends by the signal. Also false when the device refuses.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    for (;;) {
      if (pending_signal_number() != 0) return false;
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, kWriteWaitMs);
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return false;
    }
  }
  return true;
}

// A descriptor of the same pipe or terminal as `fd`, but non-blocking and our
// own: setting O_NONBLOCK on `fd` itself would change it for every process that
// shares it. Files, which never keep a write waiting, and anything that cannot
// be opened again keep `fd`.
int nonblocking_twin(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) return fd;
  // Not open for writing (a closed standard output stands in as /dev/null opened
  // for reading): a twin would write where the program's own descriptor cannot.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return fd;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int twin = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return twin >= 0 ? twin : fd;
}

// Terminal bytes from standard input, with a timed wait for each. The first
// `cooked` bytes were typed before the terminal was raw: the terminal turned
// their Enter (CR) into LF, which is turned back.
class StdinSource final : public TimedByteSource {
 public:
  explicit StdinSource(std::size_t& cooked) : cooked_(cooked) {}

  int next(int timeout_ms) override {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready == 0) return kNoByte;
    if (ready < 0) return errno == EINTR ? kNoByte : kEndOfInput;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      if (cooked_ == 0) return byte;
      --cooked_;
      return byte == '\n' ? '\r' : byte;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return kNoByte;
    return kEndOfInput;
  }

 private:
  std::size_t& cooked_;
};

}  // namespace

PosixPlatform::PosixPlatform() : files_(false) {
  // Before anything else the program does: no file it opens takes the number of
  // a closed standard stream, and a signal from its first moment on ends it by
  // the rules, not by the default action.
  open_closed_standard_streams();
  install_signal_handlers();
}

void PosixPlatform::start_program() {
  utf8_ = utf8_locale();
  files_ = PosixFiles(utf8_);
  stdin_tty_ = isatty(STDIN_FILENO) == 1;
  stdout_tty_ = isatty(STDOUT_FILENO) == 1;
  stdout_fd_ = nonblocking_twin(STDOUT_FILENO);
}

bool PosixPlatform::take_resumed() {
  return take_resumed_note();
}

bool PosixPlatform::console_in_foreground() const {
  if (!console_is_tty_) return false;
  const pid_t group = tcgetpgrp(console_fd_);
  return group < 0 || group == getpgrp();
}

int PosixPlatform::pending_signal() const {
  return pending_signal_number();
}

std::uint64_t PosixPlatform::monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
}

PosixPlatform::OpenFile& PosixPlatform::open_file(FileHandle handle) {
  // Asked before every read: a handle opened elsewhere (the command line's) is
  // looked at once and remembered until it is closed.
  auto known = open_files_.find(handle);
  if (known == open_files_.end()) {
    OpenFile file;
    if (const std::optional<std::uint64_t> size = PosixFiles::placed_size(handle)) {
      file.regular = true;
      file.size = *size;
    }
    known = open_files_.emplace(handle, file).first;
  }
  return known->second;
}

bool PosixPlatform::reads_may_wait(FileHandle handle) {
  return !open_file(handle).regular;
}

void PosixPlatform::exit_program(int status) {
  // One ordered end: stops and continues are held off first, so that no handler
  // makes the terminal raw again; the settings are put back last, once.
  begin_program_end();
  TerminalModes::restore_for_good();
  std::exit(status);
}

bool PosixPlatform::open_console() {
  console_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console_fd_ < 0) {
    // No controlling terminal: the dialogue goes to standard output, in order.
    console_fd_ = stdout_fd_;
  }
  console_is_tty_ = isatty(console_fd_) == 1;
  if (console_fd_ != stdout_fd_) {
    // Our own open of the terminal: non-blocking, so a write never waits beyond
    // what poll allows (see write_all).
    const int flags = fcntl(console_fd_, F_GETFL);
    if (flags >= 0) fcntl(console_fd_, F_SETFL, flags | O_NONBLOCK);
  }
  // The keyboard's terminal first: when the console is the same terminal, it
  // is raw already, and set once.
  if (stdin_tty_) {
    if (!TerminalModes::make_raw(STDIN_FILENO, true)) return false;
    // Keys typed before this moment went through the cooked terminal.
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
      cooked_bytes_ = static_cast<std::size_t>(waiting);
    }
  }
  return !console_is_tty_ || TerminalModes::make_raw(console_fd_, false);
}

bool PosixPlatform::write_console(const std::uint8_t* data, std::size_t size) {
  if (console_fd_ < 0) return false;
  if (!utf8_) return write_all(console_fd_, reinterpret_cast<const char*>(data), size);
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    char utf8[4];
    const int n = cp437_to_utf8(data[i], utf8);
    out.append(utf8, static_cast<std::size_t>(n));
  }
  return write_all(console_fd_, out.data(), out.size());
}

void PosixPlatform::close_console() {
  // The terminal stays open until the end of the program, which puts its
  // settings back through it.
  // Standard output's descriptor stays for the run-time error report.
  if (console_fd_ > STDERR_FILENO && !console_is_tty_ && console_fd_ != stdout_fd_) {
    ::close(console_fd_);
  }
}

bool PosixPlatform::read_key(int wait_ms) {
  StdinSource source(cooked_bytes_);
  const int first = source.next(wait_ms);
  if (first == kEndOfInput) {
    // The terminal is gone: end the program as a hang-up would.
    note_hang_up();
    return false;
  }
  if (first < 0) return false;
  waiting_key_ = decode_key(static_cast<std::uint8_t>(first), source, utf8_);
  return waiting_key_.has_value();
}

bool PosixPlatform::key_waiting() {
  if (waiting_key_) return true;
  return read_key(kKeyPollMs);
}

BiosKey PosixPlatform::take_key() {
  const BiosKey key = waiting_key_.value_or(BiosKey{});
  waiting_key_.reset();
  return key;
}

void PosixPlatform::flush_and_wait_key() {
  waiting_key_.reset();
  if (stdin_tty_) tcflush(STDIN_FILENO, TCIFLUSH);
  cooked_bytes_ = 0;
  while (pending_signal_number() == 0 && !read_key(kReadWaitMs)) {
  }
  waiting_key_.reset();
}

int PosixPlatform::read_stdin_byte() {
  if (!wait_readable(STDIN_FILENO)) return kStdinInterrupted;
  std::uint8_t byte = 0;
  const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
  if (n == 1) return byte;
  if (n < 0 && errno == EINTR) return kStdinInterrupted;
  return kStdinEnd;
}

void PosixPlatform::write_stdout(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  write_all(stdout_fd_, &c, 1);
}

bool PosixPlatform::name_exists(const Bytes& name) {
  DosError why = DosError::none;
  return files_.find(name, why).has_value();
}

OpenResult PosixPlatform::open_read(const Bytes& name) {
  const OpenResult result = files_.open_read(name);
  if (result.error == DosError::none) {
    open_files_.erase(result.handle);
    open_file(result.handle);
  }
  return result;
}

DosError PosixPlatform::close(FileHandle handle) {
  open_files_.erase(handle);
  unwritten_.erase(handle);
  return PosixFiles::close(handle);
}

OpenResult PosixPlatform::create_exclusive(const Bytes& name) {
  const OpenResult result = files_.create_exclusive(name);
  if (result.error == DosError::none) unwritten_.insert(result.handle);
  return result;
}

DosError PosixPlatform::truncate_here(FileHandle handle) {
  // The cut of a file made by this run, before its first write, would change
  // nothing, but on ext4 a file cut to length 0 is written back whole when it is
  // closed. It is made all the same when the file has gained bytes meanwhile.
  if (unwritten_.count(handle) != 0 && PosixFiles::is_empty(handle)) return DosError::none;
  return PosixFiles::truncate_here(handle);
}

DosError PosixPlatform::set_raw(FileHandle handle) {
  if (isatty(handle) != 1) return DosError::none;  // other devices pass bytes as they are
  return TerminalModes::make_raw(handle, true) ? DosError::none : DosError::io_error;
}

IoResult PosixPlatform::read(FileHandle handle, std::uint8_t* buffer, std::size_t size) {
  OpenFile& file = open_file(handle);
  // A disk file never keeps a read waiting; a pipe or a device may.
  if (!file.regular) {
    if (!wait_readable(handle)) return {0, DosError::interrupted};
    return posix_read(handle, buffer, size);
  }
  // A short read that brought the bytes read to the size the file had when it
  // was looked at was at its end: the read after it, which a batch of small
  // files would make for each of them only to be told so, is not made. Only
  // that one: a file that grows meanwhile is read on by the next.
  if (file.ended) {
    file.ended = false;
    return {0, DosError::none};
  }
  const IoResult result = posix_read(handle, buffer, size);
  if (result.error == DosError::none) {
    file.got += result.count;
    file.ended = result.count > 0 && result.count < size && file.got == file.size;
  }
  return result;
}

IoResult PosixPlatform::write(FileHandle handle, const std::uint8_t* data, std::size_t size) {
  if (!unwritten_.empty()) unwritten_.erase(handle);
  return posix_write(handle, data, size);
}

DosError PosixPlatform::seek_end(FileHandle handle) {
  // The reads are counted from where the file was first looked at.
  open_files_.erase(handle);
  return PosixFiles::seek_end(handle);
}

}  // namespace platform

namespace platform {

// The terminal of standard output for an animation: keys not echoed, and put
// back by every way out, as the console's raw mode is (terminal_posix).
bool PosixPlatform::take_display() {
  if (display_fd_ < 0) display_fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  return display_fd_ >= 0 && TerminalModes::make_raw(display_fd_, true);
}

DisplaySize PosixPlatform::display_size() {
  winsize size{};
  if (ioctl(display_fd_ >= 0 ? display_fd_ : STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

void PosixPlatform::pause_display(std::uint32_t ms) {
  // A signal ends the sleep early (no SA_RESTART): the caller looks at it.
  const timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
  nanosleep(&wait, nullptr);
}

bool PosixPlatform::write_display(const std::uint8_t* data, std::size_t size) {
  return display_fd_ >= 0 && write_all(display_fd_, reinterpret_cast<const char*>(data), size);
}

void PosixPlatform::give_back_display() {
  TerminalModes::restore_all();
}

}  // namespace platform
