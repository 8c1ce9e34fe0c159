#pragma once

// Files named by ordinary paths, for the command line: used exactly as given
// (any directory, any length, any bytes), never looked up without regard to
// case. The output is written to a temporary file beside its final name and
// put in place whole, so that no one ever sees a partial file.

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform {

/// What a path names, as stat(2) sees it through symbolic links.
struct PathInfo {
  enum class Kind { missing, regular, directory, stream, other };
  Kind kind = Kind::missing;
  /// Permission bits of an existing entry.
  unsigned mode = 0;
  /// Why the path could not be looked at, when kind is missing; 0 when it does not exist.
  int os_error = 0;
};

/// The outcome of opening a path: a handle, or the system's reason.
struct PathOpen {
  FileHandle handle = -1;
  int os_error = 0;          // 0 on success
  bool interrupted = false;  // a signal came while the open waited
};

/// A temporary file beside the final output, open for writing. Its handle
/// belongs to the PathFiles, which closes it in commit or discard; a writer
/// only borrows it. It may have no name at all until it is committed; `path`
/// then names it only for the implementation and for messages.
struct TempFile {
  FileHandle handle = -1;
  std::string path;
  int os_error = 0;
};

/// What commit returns when an entry of the final name appeared meanwhile and
/// was not to be replaced.
inline constexpr int kEntryAppeared = -1;
/// What written_path gives as the reason when a link names an open file that no
/// name on disk reaches (deleted, or of another file system's view).
inline constexpr int kNoNameOnDisk = -2;

/// Files named by paths: what a path names, opening, the temporary output and
/// its commit, directories, and the system's words for a reason.
class PathFiles {
 public:
  virtual ~PathFiles() = default;

  virtual PathInfo info(const std::string& path) = 0;
  /// The path that writing `path` writes: symbolic links followed to the entry
  /// they name (which need not exist yet), so that a link is never replaced by
  /// a file. `os_error` is set, and `path` returned, when they cannot be followed.
  virtual std::string written_path(const std::string& path, int& os_error) = 0;
  /// Why standard input (0) or output (1) cannot carry the data ("is closed",
  /// "is a directory", ...), or "" when it can.
  virtual std::string standard_stream_fault(int fd) = 0;
  /// Whether two paths name the same file.
  virtual bool same_file(const std::string& a, const std::string& b) = 0;
  /// Whether standard input (0) or output (1) is a regular file and the very
  /// file that `path` names (as the shell's `< f` or `>> f` makes it).
  virtual bool stream_is_file(int fd, const std::string& path) = 0;
  /// Whether standard input and output are one regular file (`< f >> f`).
  virtual bool streams_are_one_file() = 0;
  /// Whether an open file is a terminal.
  virtual bool is_terminal(FileHandle handle) = 0;
  /// Opens a file for reading. Waits, as cat does, for a writer of a FIFO.
  virtual PathOpen open_input(const std::string& path) = 0;
  /// Opens an existing stream (a device, a FIFO, a socket) for writing as it is.
  virtual PathOpen open_stream_output(const std::string& path) = 0;
  /// Creates a new, empty temporary file in the directory of `final_path`,
  /// to become it with the permission bits `mode`. Where the file system can
  /// do that it has no name (no entry is left behind however the process
  /// ends); else it has a short name that every way out of the program but
  /// SIGKILL removes.
  virtual TempFile create_temp_beside(const std::string& final_path, unsigned mode) = 0;
  /// Closes the temporary file and puts it in place as `final_path`: over an
  /// existing entry only when `replace` (keeping its owner and group where it
  /// may, else without the set-user and set-group bits), else failing with
  /// kEntryAppeared when one has appeared. Returns 0 or the system's reason;
  /// after a failure the temporary file is still to discard.
  virtual int commit(const TempFile& temp, const std::string& final_path, bool replace) = 0;
  /// Closes and removes a temporary file that is not wanted after all,
  /// without waiting for the system to free a large one. Returns 0 or the
  /// system's reason.
  virtual int discard(const TempFile& temp) = 0;
  /// Creates a directory (0777 less the umask). Returns 0 or the system's reason.
  virtual int make_directory(const std::string& path) = 0;
  /// The permission bits a new file gets: 0666 less the umask.
  virtual unsigned new_file_mode() = 0;
  /// The system's words for a reason, as every message gives them.
  virtual std::string describe(int os_error) = 0;
  /// The same words for a refusal known only by its DOS outcome.
  virtual std::string describe_cause(DosError cause) = 0;
};

/// The command line's messages and texts on the standard streams.
class TextStreams {
 public:
  virtual ~TextStreams() = default;

  /// Writes a message line to standard error. A refusal cannot be told (there
  /// is nowhere left to tell of it), but it is kept: see stderr_refused.
  virtual void write_stderr(const std::string& text) = 0;
  /// Whether standard error refused any message so far: the run then fails,
  /// whatever else it did, as its messages were lost.
  virtual bool stderr_refused() const { return false; }
  /// Writes text to standard output (help, version). Returns 0, or the
  /// system's reason when standard output refused it.
  virtual int write_stdout_text(const std::string& text) = 0;
};

/// Both roles, as the command line takes them from one system.
class CommandLineFiles : public PathFiles, public TextStreams {};

}  // namespace platform
