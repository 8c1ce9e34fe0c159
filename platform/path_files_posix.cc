#include "platform/path_files_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

#include "platform/errno_map.h"
#include "platform/signals_posix.h"
#include "platform/standard_streams_posix.h"

namespace platform {
namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR && pending_signal_number() == 0) continue;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The path a symbolic link at `link` leads to with its text `target`.
std::string link_target(const std::string& link, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target;
  std::string path = directory_of(link);
  path += '/';
  path += target;
  return path;
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every signal that can be caught, held off while a temporary file's name and its
// record change together, so that a fault's cleanup never meets one without the other.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Renames without replacing an entry that is there: renameat2's RENAME_NOREPLACE
// where the system has it, else a hard link (which never replaces) and an unlink.
int rename_no_replace(int directory, const std::string& from, const std::string& to) {
#if defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, directory, from.c_str(), directory, to.c_str(), kNoReplace) == 0) {
    return 0;
  }
  if (errno != ENOSYS && errno != EINVAL) return errno;
#endif
  if (::linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) return errno;
  return ::unlinkat(directory, from.c_str(), 0) == 0 ? 0 : errno;
}

std::string proc_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The link's text; false when it cannot be read.
bool read_link(const std::string& path, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The size below which a file is freed at once when it is removed: beyond it the
// system may take a noticeable time to free the blocks, and a helper process
// does it (see free_in_background).
constexpr off_t kFreeAtOnceBytes = off_t{64} * 1024 * 1024;

// Lets a process of its own hold a reference to the file of `fd`, so that
// freeing its blocks (hundreds of milliseconds for gigabytes) keeps nobody
// waiting: not the batch, not the exit after a signal. The helper is orphaned at
// once, holds no other descriptor, and closes the file when the descriptor
// returned here is closed: the caller closes it once it has let go of the file
// itself. -1 when no helper could be made.
int free_in_background(int fd) {
  int release[2];
  if (pipe2(release, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) {
    ::close(release[0]);
    ::close(release[1]);
    return -1;
  }
  if (child == 0) {
    if (fork() != 0) _exit(0);
    // Only the file and the end of the pipe to wait on stay open.
    const unsigned low = static_cast<unsigned>(fd < release[0] ? fd : release[0]);
    const unsigned high = static_cast<unsigned>(fd < release[0] ? release[0] : fd);
    if (low > 0) close_range(0, low - 1, 0);
    if (high > low + 1) close_range(low + 1, high - 1, 0);
    close_range(high + 1, ~0u, 0);
    char byte;
    while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
    _exit(0);
  }
  ::close(release[0]);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return release[1];
}

}  // namespace

PathInfo PosixPathFiles::info(const std::string& path) {
  PathInfo result;
  // A name in the directory held for the outputs (each output of a batch is
  // looked at before it is made) is looked up from that directory, which is
  // where it will be made: its path is not walked again.
  int at = AT_FDCWD;
  const char* name = path.c_str();
  const std::size_t slash = path.rfind('/');
  if (directory_fd_ && slash != std::string::npos && slash + 1 < path.size() &&
      (slash == 0 ? directory_ == "/"
                  : directory_.size() == slash && path.compare(0, slash, directory_) == 0)) {
    at = directory_fd_.get();
    name = path.c_str() + slash + 1;
  }
  // The entry itself first: a name that is not there (the usual output of a
  // batch) is known by this one call, and a link only is looked at again.
  struct stat st {};
  if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    result.os_error = errno == ENOENT ? 0 : errno;
    return result;
  }
  if (S_ISLNK(st.st_mode) && ::fstatat(at, name, &st, 0) != 0) {
    result.os_error = errno == ENOENT ? 0 : errno;
    // A dangling symbolic link is an entry all the same: never written through.
    if (errno == ENOENT) result.kind = PathInfo::Kind::other;
    return result;
  }
  result.mode = st.st_mode & 07777;
  if (S_ISREG(st.st_mode)) {
    result.kind = PathInfo::Kind::regular;
  } else if (S_ISDIR(st.st_mode)) {
    result.kind = PathInfo::Kind::directory;
  } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    result.kind = PathInfo::Kind::stream;
  } else {
    result.kind = PathInfo::Kind::other;
  }
  return result;
}

bool PosixPathFiles::same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace {

bool regular_and_same(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool PosixPathFiles::stream_is_file(int fd, const std::string& path) {
  struct stat stream {};
  struct stat named {};
  return ::fstat(fd, &stream) == 0 && ::stat(path.c_str(), &named) == 0 &&
         regular_and_same(stream, named);
}

bool PosixPathFiles::streams_are_one_file() {
  struct stat in {};
  struct stat out {};
  return ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 && regular_and_same(in, out);
}

bool PosixPathFiles::is_terminal(FileHandle handle) {
  return ::isatty(handle) == 1;
}

namespace {

PathOpen open_path(const std::string& path, int access) {
  PathOpen result;
  const int fd = ::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.os_error = errno;
    result.interrupted = errno == EINTR;
    return result;
  }
  result.handle = fd;
  return result;
}

}  // namespace

PathOpen PosixPathFiles::open_input(const std::string& path) {
  return open_path(path, O_RDONLY);
}

namespace {

// The descriptor that a link such as /dev/stdout or /proc/self/fd/1 stands for,
// or -1 when `path` leads to none.
int descriptor_named(std::string path) {
  for (int links = 0; links < 40; ++links) {
    for (const std::string prefix : {"/proc/self/fd/", "/dev/fd/"}) {
      if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
      const std::string number = path.substr(prefix.size());
      if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) {
        return -1;
      }
      return std::stoi(number);
    }
    std::string target;
    if (!read_link(path, target)) return -1;
    path = link_target(path, target);
  }
  return -1;
}

}  // namespace

PathOpen PosixPathFiles::open_stream_output(const std::string& path) {
  PathOpen result = open_path(path, O_WRONLY);
  // A socket cannot be opened again by its name: the descriptor that the
  // name stands for is written through a copy of its own.
  if (result.os_error == ENXIO) {
    const int fd = descriptor_named(path);
    const int copy = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (copy >= 0) result = {copy, 0, false};
  }
  return result;
}

std::string PosixPathFiles::written_path(const std::string& path, int& os_error) {
  os_error = 0;
  std::string at = path;
  // As the system follows them, and as far: at most 40 links.
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) break;  // a link to nothing yet: what it names is made
      os_error = errno;
      return path;
    }
    if (!S_ISLNK(st.st_mode)) break;
    std::string target;
    if (links == 40 || !read_link(at, target)) {
      os_error = links == 40 ? ELOOP : errno;
      return path;
    }
    at = link_target(at, target);
  }
  if (at == path) return path;
  // A link of /proc (/dev/stdout, /proc/self/fd/1) names what a descriptor holds
  // by a text that is a path only for a file that still has one: a pipe or a
  // terminal is written through the link itself, as the descriptor it stands
  // for; a file is found by its path only when that path is the file itself.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return at;
  if (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) return path;
  struct stat found {};
  if (::stat(at.c_str(), &found) != 0 || found.st_dev != named.st_dev ||
      found.st_ino != named.st_ino) {
    os_error = kNoNameOnDisk;
    return path;
  }
  return at;
}

std::string PosixPathFiles::standard_stream_fault(int fd) {
  return platform::standard_stream_fault(fd);
}

TempFile PosixPathFiles::create_temp_beside(const std::string& final_path, unsigned mode) {
  TempFile temp;
  Pending pending;
  // The directory is held open and every name is taken in it: the temporary
  // file's name is short whatever the length of the path to it.
  const std::string directory = directory_of(final_path);
  pending.directory = held_directory(directory, temp.os_error);
  if (pending.directory < 0) return temp;
  pending.mode = mode;
  // An unnamed file first: it leaves no entry behind, whatever ends the
  // process, and is linked into place when whole: by its descriptor where the
  // system permits it, else through /proc. /proc is looked for once per run,
  // with the first such file: without it the files have names from the start.
  if (proc_links_ != Proc::missing) {
    // A new file gets its bits as every new file does, from the umask (or the
    // directory's default ACL): no change of mode after.
    pending.mode_set = mode == new_file_mode();
    UniqueFd unnamed(::openat(pending.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                              pending.mode_set ? 0666 : 0600));
    if (unnamed && proc_links_ == Proc::unknown) {
      proc_links_ =
          ::access(proc_path(unnamed.get()).c_str(), F_OK) == 0 ? Proc::present : Proc::missing;
      if (proc_links_ == Proc::missing) unnamed.reset();
    }
    if (unnamed) {
      temp.handle = unnamed.get();
      temp.path = proc_path(unnamed.get());
      pending.file = std::move(unnamed);
      pending.unnamed = true;
      pending_.emplace(temp.path, std::move(pending));
      return temp;
    }
    pending.mode_set = false;
  }
  const int fd = create_named(pending, base_of(final_path), temp.os_error);
  if (fd < 0) return temp;
  temp.handle = fd;
  temp.path = directory + "/" + pending.name;
  pending_.emplace(temp.path, std::move(pending));
  return temp;
}

std::string PosixPathFiles::temp_name(const std::string& base) {
  // Seeded once per run: a batch makes thousands of names.
  if (!names_seeded_) {
    names_.seed(std::random_device()());
    names_seeded_ = true;
  }
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // ".NAME.kelvaro-XXXXXXXX.tmp": a name left by a kill says which output it
  // was for. NAME is cut where the whole would pass the longest name.
  // Built by appending: GCC 12 warns falsely (-Wrestrict) of a literal put before a string.
  std::string tail = ".";
  tail += program_;
  tail += '-';
  for (int i = 0; i < 8; ++i) tail += kLetters[names_() % (sizeof kLetters - 1)];
  tail += ".tmp";
  constexpr std::size_t kLongestName = 255;
  const std::size_t room = kLongestName > tail.size() + 1 ? kLongestName - tail.size() - 1 : 0;
  std::string name = ".";
  name.append(base, 0, room);
  name += tail;
  return name;
}

int PosixPathFiles::create_named(Pending& pending, const std::string& base, int& os_error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temp_name(base);
    const SignalsHeld held;
    const int fd = ::openat(pending.directory, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      pending.file.reset(fd);
      pending.name = name;
      set_fault_cleanup(pending.directory, pending.name.c_str());
      return fd;
    }
    if (errno != EEXIST) {
      os_error = errno;
      return -1;
    }
  }
  os_error = EEXIST;
  return -1;
}

int PosixPathFiles::commit(const TempFile& temp, const std::string& final_path, bool replace) {
  const auto found = pending_.find(temp.path);
  if (found == pending_.end()) return EBADF;
  Pending& pending = found->second;
  const std::string base = base_of(final_path);
  unsigned mode = pending.mode;
  if (replace) {
    // The replaced file's owner and group stay where this process may give them;
    // where it may not, neither do the bits that run a program as its owner or group.
    struct stat old {};
    if (::fstatat(pending.directory, base.c_str(), &old, 0) == 0) {
      const int fd = pending.file.get();
      const bool kept = ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
                        (old.st_uid == ::geteuid() && ::fchown(fd, -1, old.st_gid) == 0);
      if (!kept) mode &= ~static_cast<unsigned>(S_ISUID | S_ISGID);
    }
  }
  // The bits of a file that replaces another are set as they were, exactly.
  if ((replace || !pending.mode_set) &&
      ::fchmod(pending.file.get(), static_cast<mode_t>(mode)) != 0)
    return errno;
  const int error =
      pending.unnamed ? link_unnamed(pending, base, replace) : put_named(pending, base, replace);
  if (error != 0) return error;
  pending_.erase(found);
  return 0;
}

int PosixPathFiles::link_file(const Pending& pending, const std::string& name) {
  // By the descriptor itself where the system permits it (one call, no /proc
  // lookup), else through /proc; which one works is learnt once per run.
  const int fd = pending.file.get();
  if (empty_path_links_ != Links::refused) {
    if (::linkat(fd, "", pending.directory, name.c_str(), AT_EMPTY_PATH) == 0) {
      empty_path_links_ = Links::permitted;
      return 0;
    }
    if (empty_path_links_ == Links::permitted || (errno != ENOENT && errno != EPERM)) return errno;
    empty_path_links_ = Links::refused;
  }
  return ::linkat(AT_FDCWD, proc_path(fd).c_str(), pending.directory, name.c_str(),
                  AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

// On the file systems that have unnamed files a close does no I/O and reports
// nothing that the writes did not: the file is closed once it is in place.
int PosixPathFiles::link_unnamed(Pending& pending, const std::string& base, bool replace) {
  if (!replace) {
    if (const int error = link_file(pending, base); error != 0) {
      return error == EEXIST ? kEntryAppeared : error;
    }
    if (const int error = pending.file.close(); error != 0) {
      // In place, but perhaps without its last bytes: taken back.
      ::unlinkat(pending.directory, base.c_str(), 0);
      return error;
    }
    return 0;
  }
  // No link replaces an entry: the file gets a name of its own, which the
  // rename at once moves over the old file. The two calls follow each other
  // with nothing between them; only a SIGKILL there leaves the name (the
  // other signals are held off until the rename is done, and every way out
  // but SIGKILL removes it).
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temp_name(base);
    const SignalsHeld held;
    if (const int error = link_file(pending, name); error != 0) {
      if (error == EEXIST) continue;
      return error;
    }
    if (::renameat(pending.directory, name.c_str(), pending.directory, base.c_str()) != 0) {
      const int error = errno;
      pending.name = name;  // for the discard, or a signal's end, to remove
      set_fault_cleanup(pending.directory, pending.name.c_str());
      return error;
    }
    return pending.file.close();
  }
  return EEXIST;
}

int PosixPathFiles::put_named(Pending& pending, const std::string& base, bool replace) {
  // A named file may live where a close still writes (a network file
  // system): it is closed, and its close checked, before it takes the name.
  if (const int error = pending.file.close(); error != 0) return error;
  const SignalsHeld held;
  int error = 0;
  if (replace) {
    error =
        ::renameat(pending.directory, pending.name.c_str(), pending.directory, base.c_str()) == 0
            ? 0
            : errno;
  } else {
    error = rename_no_replace(pending.directory, pending.name, base);
    if (error == EEXIST) error = kEntryAppeared;
  }
  if (error == 0) {
    pending.name.clear();
    set_fault_cleanup(-1, nullptr);
  }
  return error;
}

int PosixPathFiles::held_directory(const std::string& directory, int& os_error) {
  if (directory_fd_ && directory == directory_) return directory_fd_.get();
  // Another directory: the one held goes once no temporary file is in it.
  bool in_use = false;
  for (const auto& [path, pending] : pending_)
    in_use = in_use || pending.directory == directory_fd_.get();
  const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    os_error = errno;
    return -1;
  }
  if (in_use) spare_directories_.push_back(std::move(directory_fd_));
  directory_fd_.reset(fd);
  directory_ = directory;
  return fd;
}

PosixPathFiles::~PosixPathFiles() = default;

int PosixPathFiles::discard(const TempFile& temp) {
  const auto found = pending_.find(temp.path);
  if (found == pending_.end()) return 0;
  Pending& pending = found->second;
  // A large file is freed by a helper, so that its end keeps nobody waiting.
  UniqueFd helper;
  struct stat st {};
  if (pending.file && ::fstat(pending.file.get(), &st) == 0 &&
      st.st_blocks * 512 >= kFreeAtOnceBytes) {
    helper.reset(free_in_background(pending.file.get()));
  }
  int error = 0;
  if (!pending.name.empty()) {
    const SignalsHeld held;
    if (::unlinkat(pending.directory, pending.name.c_str(), 0) != 0 && errno != ENOENT) {
      error = errno;
    }
    set_fault_cleanup(-1, nullptr);
  }
  pending.file.reset();
  helper.reset();  // after the file: the helper holds the last reference
  pending_.erase(found);
  return error;
}

int PosixPathFiles::make_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

unsigned PosixPathFiles::new_file_mode() {
  // The umask can only be read by setting it; it is put back at once, and read
  // once per run.
  if (new_file_mode_ < 0) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    new_file_mode_ = static_cast<int>(0666u & ~static_cast<unsigned>(mask));
  }
  return static_cast<unsigned>(new_file_mode_);
}

std::string PosixPathFiles::describe(int os_error) {
  return system_error_words(os_error);
}

std::string PosixPathFiles::describe_cause(DosError cause) {
  return system_error_words(errno_from_dos_error(cause));
}

void PosixPathFiles::write_stderr(const std::string& text) {
  if (!write_all(STDERR_FILENO, text)) stderr_refused_ = true;
}

int PosixPathFiles::write_stdout_text(const std::string& text) {
  return write_all(STDOUT_FILENO, text) ? 0 : errno;
}

}  // namespace platform
