#pragma once

// An in-memory fake of the command line's files by path and standard streams,
// over the files of a FakePlatform (which reads and writes the handles it
// opens): paths are the fake's file names, taken exactly. A countdown fails the
// Nth call of a kind, as FakePlatform's does.

#include <array>
#include <cstddef>
#include <set>
#include <string>

#include "platform/fake_platform.h"
#include "platform/path_files.h"

namespace platform {

/// The reasons the fake gives (the system's numbers, worded alike).
inline constexpr int kFakeNoEntry = 2;
inline constexpr int kFakeIoError = 5;

/// The calls of FakePathFiles that a countdown can fail.
enum class FakePathCall {
  info,
  open_input,
  create_temp,
  commit,
  make_directory,
  write_stdout,
  write_stderr,
  kinds  // the number of kinds
};

class FakePathFiles final : public CommandLineFiles {
 public:
  explicit FakePathFiles(FakePlatform& os) : os_(os) {}

  // --- What the test sets up ---
  std::set<std::string> directories;  // beside the files of the platform
  /// The `nth` call (from 1) of `kind` fails with `os_error`, and with
  /// `repeat` every call after it too; 0: no fault.
  struct Countdown {
    FakePathCall kind = FakePathCall::info;
    std::size_t nth = 0;
    int os_error = kFakeIoError;
    bool repeat = false;
  } countdown;

  // --- What the test reads back ---
  std::string err;  // standard error
  std::string out;  // standard output
  std::size_t calls(FakePathCall kind) const { return calls_[static_cast<std::size_t>(kind)]; }
  bool countdown_met() const {
    return countdown.nth != 0 && calls(countdown.kind) >= countdown.nth;
  }
  /// Temporary files made and neither committed nor discarded.
  std::size_t temp_files_pending() const { return pending_.size(); }

  // --- CommandLineFiles ---
  PathInfo info(const std::string& path) override;
  std::string written_path(const std::string& path, int& os_error) override {
    os_error = 0;
    return path;
  }
  std::string standard_stream_fault(int) override { return {}; }
  bool same_file(const std::string& a, const std::string& b) override { return a == b; }
  /// The standard streams are never files of the fake.
  bool stream_is_file(int, const std::string&) override { return false; }
  bool streams_are_one_file() override { return false; }
  /// Standard output is a terminal as the platform's console flag says.
  bool is_terminal(FileHandle handle) override { return handle == 1 && os_.stdout_console; }
  PathOpen open_input(const std::string& path) override;
  PathOpen open_stream_output(const std::string&) override { return {-1, kFakeIoError, false}; }
  TempFile create_temp_beside(const std::string& final_path, unsigned mode) override;
  int commit(const TempFile& temp, const std::string& final_path, bool replace) override;
  int discard(const TempFile& temp) override;
  int make_directory(const std::string& path) override;
  unsigned new_file_mode() override { return 0644; }
  std::string describe(int os_error) override;
  std::string describe_cause(DosError cause) override;
  /// A refused message is lost, as on a full device.
  void write_stderr(const std::string& text) override {
    if (fails_now(FakePathCall::write_stderr)) {
      stderr_refused_ = true;
    } else {
      err += text;
    }
  }
  bool stderr_refused() const override { return stderr_refused_; }
  int write_stdout_text(const std::string& text) override;

 private:
  bool fails_now(FakePathCall kind);

  FakePlatform& os_;
  std::array<std::size_t, static_cast<std::size_t>(FakePathCall::kinds)> calls_{};
  std::size_t temp_count_ = 0;
  bool stderr_refused_ = false;
  std::set<std::string> pending_;  // temporary files made and not yet committed or discarded
};

}  // namespace platform
