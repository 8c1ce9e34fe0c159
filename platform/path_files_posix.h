#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/path_files.h"

namespace platform {

/// Files by path and the standard streams on Linux and other POSIX systems.
class PosixPathFiles final : public CommandLineFiles {
 public:
  /// `program` names the temporary files (".kelvaro-XXXXXX.tmp").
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
  TempFile create_temp_beside(const std::string& final_path) override;
  int commit(const TempFile& temp, const std::string& final_path, unsigned mode,
             bool replace) override;
  int discard(const TempFile& temp) override;
  int make_directory(const std::string& path) override;
  unsigned new_file_mode() override;
  std::string describe(int os_error) override;
  std::string describe_cause(DosError cause) override;
  void write_stderr(const std::string& text) override;
  int write_stdout_text(const std::string& text) override;

 private:
  /// What a temporary file not yet committed holds: its directory, its name
  /// there ("" while it has none), and a handle of its own, for the owner, the
  /// mode and the link, after the writer has closed its own.
  struct Pending {
    int directory = -1;  // borrowed: the directory held for the run
    std::string name;
    int keeper = -1;
  };
  /// A name for a temporary file: ".program-XXXXXXXX.tmp".
  std::string random_name();
  int create_named(Pending& pending, int& os_error);
  int link_unnamed(Pending& pending, const std::string& base, bool replace);
  int put_named(Pending& pending, const std::string& base, bool replace);
  static void release(Pending& pending);
  /// A handle on `directory` for making and linking files in it, opened once
  /// and kept while the outputs go there (a batch writes them all into one);
  /// -1 with `os_error` set when it cannot be opened.
  int held_directory(const std::string& directory, int& os_error);

  std::string program_;
  std::map<std::string, Pending> pending_;  // by TempFile::path
  int new_file_mode_ = -1;
  std::mt19937 names_;  // the random part of the temporary files' names
  bool names_seeded_ = false;
  std::string directory_;  // the directory held, as it was named
  int directory_fd_ = -1;
  std::vector<int> spare_directories_;  // held before, still in use by a temporary file
  /// Whether /proc links a descriptor's file to a name, as an unnamed file needs.
  enum class Proc { unknown, present, missing };
  Proc proc_links_ = Proc::unknown;
};

}  // namespace platform
