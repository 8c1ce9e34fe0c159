#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/path_files.h"
#include "platform/unique_fd_posix.h"

namespace platform {

/// Files by path and the standard streams on Linux and other POSIX systems.
class PosixPathFiles final : public CommandLineFiles {
 public:
  /// `program` names the temporary files (".out.txt.kelvaro-XXXXXXXX.tmp").
  explicit PosixPathFiles(std::string program) : program_(std::move(program)) {}
  ~PosixPathFiles() override;
  PosixPathFiles(const PosixPathFiles&) = delete;
  PosixPathFiles& operator=(const PosixPathFiles&) = delete;

  PathInfo info(const std::string& path) override;
  std::string written_path(const std::string& path, int& os_error) override;
  std::string standard_stream_fault(int fd) override;
  bool same_file(const std::string& a, const std::string& b) override;
  bool stream_is_file(int fd, const std::string& path) override;
  bool streams_are_one_file() override;
  bool is_terminal(FileHandle handle) override;
  PathOpen open_input(const std::string& path) override;
  PathOpen open_stream_output(const std::string& path) override;
  TempFile create_temp_beside(const std::string& final_path, unsigned mode) override;
  int commit(const TempFile& temp, const std::string& final_path, bool replace) override;
  int discard(const TempFile& temp) override;
  int make_directory(const std::string& path) override;
  unsigned new_file_mode() override;
  std::string describe(int os_error) override;
  std::string describe_cause(DosError cause) override;
  void write_stderr(const std::string& text) override;
  bool stderr_refused() const override { return stderr_refused_; }
  int write_stdout_text(const std::string& text) override;

 private:
  /// What a temporary file not yet committed holds: its directory, its name
  /// there ("" while it has none), the file itself, and the bits it is to have.
  struct Pending {
    int directory = -1;  // borrowed: the directory held for the run
    std::string name;
    UniqueFd file;
    unsigned mode = 0;
    bool unnamed = false;
    bool mode_set = false;  // made with its bits: no change of mode at the commit
  };
  /// A name for a temporary file of the output `base`: ".base.program-XXXXXXXX.tmp".
  std::string temp_name(const std::string& base);
  int create_named(Pending& pending, const std::string& base, int& os_error);
  /// Links the unnamed file as `name` in its directory; 0 or the system's reason.
  int link_file(const Pending& pending, const std::string& name);
  int link_unnamed(Pending& pending, const std::string& base, bool replace);
  int put_named(Pending& pending, const std::string& base, bool replace);
  /// A handle on `directory` for making and linking files in it, opened once
  /// and kept while the outputs go there (a batch writes them all into one);
  /// -1 with `os_error` set when it cannot be opened.
  int held_directory(const std::string& directory, int& os_error);

  std::string program_;
  bool stderr_refused_ = false;
  std::map<std::string, Pending> pending_;  // by TempFile::path
  int new_file_mode_ = -1;
  std::mt19937 names_;  // the random part of the temporary files' names
  bool names_seeded_ = false;
  std::string directory_;  // the directory held, as it was named
  UniqueFd directory_fd_;
  std::vector<UniqueFd> spare_directories_;  // held before, still in use by a temporary file
  /// Whether /proc links a descriptor's file to a name, as an unnamed file
  /// needs where the link by the descriptor itself is refused.
  enum class Proc { unknown, present, missing };
  Proc proc_links_ = Proc::unknown;
  /// Whether linkat takes the descriptor itself (AT_EMPTY_PATH): the system
  /// asks for a privilege, or for a file opened by this process, depending on
  /// its version.
  enum class Links { unknown, permitted, refused };
  Links empty_path_links_ = Links::unknown;
};

}  // namespace platform
