#pragma once

// The command line of both programs: file paths, standard input and output as
// "-", batches into a directory, an output put in place only when it is whole.
// The conversion itself is the dialogue's: the same loop, tables and line rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "chars/byte_string.h"
#include "cli/command_line.h"
#include "core/conversion_run.h"
#include "failure/failure.h"
#include "platform/path_files.h"
#include "platform/platform.h"

/// The file being converted, as the translation sees it: its name for messages,
/// the line being converted, and a way to warn.
class CliFile {
 public:
  CliFile(platform::TextStreams& files, ByteView program, ByteView path)
      : files_(files), program_(program), path_(path) {}

  const ByteString& path() const { return path_; }
  /// Of a file of several frames that -d converts into an output each, the
  /// frame this conversion is of (from 1); 0 otherwise.
  int frame() const { return frame_; }
  void set_frame(int frame) { frame_ = frame; }
  /// The name whose extension tells what kind of file it is: the path, or for
  /// a file inside a disk image its name with its type ("intro.prg").
  const ByteString& kind_name() const { return kind_name_.empty() ? path_ : kind_name_; }
  void set_kind_name(ByteView name) { kind_name_ = ByteString(name); }
  /// The number of the line being converted, from 1.
  std::uint64_t line() const { return lines_done_ + 1; }
  std::uint64_t lines_done() const { return lines_done_; }
  /// Kept up to date by the conversion loop.
  std::uint64_t* lines_done_counter() { return &lines_done_; }
  /// Writes "program: path: text" on standard error; the run still succeeds.
  void warn(ByteView text);
  /// Words the -v line adds for this file (", " before them), as a
  /// translation finds them; none by default.
  void set_verbose_note(ByteView note) { verbose_note_ = ByteString(note); }
  const ByteString& verbose_note() const { return verbose_note_; }
  /// Whether the output, as it is written, is a terminal; known once the
  /// output is open (see StreamTranslator::begin).
  bool output_is_terminal() const { return output_is_terminal_; }
  void set_output_is_terminal(bool terminal) { output_is_terminal_ = terminal; }
  /// The output's name for messages ("standard output" for '-').
  const ByteString& output_name() const { return output_name_; }
  void set_output_name(ByteView name) { output_name_ = ByteString(name); }
  /// Where other files than the input and output (a font) are looked at; may
  /// be left unset, and then nothing is looked at before it is opened.
  void set_paths(platform::PathFiles* paths) { paths_ = paths; }
  /// The process, for a conversion that runs at a pace (its clock, its
  /// signals, the continue after a stop); null when unset.
  platform::Process* process() const { return process_; }
  void set_process(platform::Process* process) { process_ = process; }
  /// What keeps `path` from being read as a regular file ("is a directory",
  /// "is not a regular file", the system's reason), or "" when nothing does
  /// or it does not exist (its opening then says so).
  ByteString regular_file_fault(ByteView path) const;
  /// Ends the run (it throws) when a signal that ends it is pending: for a
  /// conversion's own long loops, between the blocks the command line reads.
  void stop_if_signalled() const {
    if (signal_check_) signal_check_();
  }
  void set_signal_check(std::function<void()> check) { signal_check_ = std::move(check); }

 private:
  platform::TextStreams& files_;
  platform::PathFiles* paths_ = nullptr;
  platform::Process* process_ = nullptr;
  ByteString program_;
  ByteString path_;
  ByteString kind_name_;
  int frame_ = 0;
  ByteString output_name_;
  ByteString verbose_note_;
  std::uint64_t lines_done_ = 0;
  bool output_is_terminal_ = false;
  std::function<void()> signal_check_;
};

/// A conversion of the whole input at once, for an output that is not made of
/// lines (a screen, a picture): it is given every byte of the input as it is.
class StreamTranslator {
 public:
  virtual ~StreamTranslator() = default;
  /// Called once the input and the output are open, before the first bytes:
  /// the file then tells what the output is. Throws (fail_file) to refuse it.
  virtual void begin() {}
  /// Takes the next bytes of the input; returns the output they make, valid
  /// until the next call. Throws (fail_file) to end the file's conversion.
  virtual ByteView feed(ByteView bytes) = 0;
  /// The rest of the output, after the last byte.
  virtual ByteView finish() = 0;
  /// Where output may go at once, in the middle of a feed or finish, for a
  /// conversion that makes much of it from few bytes (the frames of an
  /// animation): it then comes before what that call returns. Set before
  /// begin; a translator that holds another passes it on.
  virtual void set_sink(std::function<void(ByteView)> sink) { sink_ = std::move(sink); }

 protected:
  bool has_sink() const { return static_cast<bool>(sink_); }
  /// Output at once through the sink; false when there is none.
  bool to_sink(ByteView bytes) const {
    if (!sink_) return false;
    sink_(bytes);
    return true;
  }
  /// The size past which spill() sends what a call has made so far.
  static constexpr std::size_t kSpillBytes = std::size_t{16} * 1024;
  /// Sends `out` through the sink and empties it once it holds kSpillBytes or
  /// more, for a conversion whose output outgrows its input by far (rows
  /// scrolled off by the thousand): what a call makes is then never held
  /// whole. Returns whether it was sent.
  bool spill(ByteString& out) const {
    if (out.size() < kSpillBytes || !to_sink(out)) return false;
    out.clear();
    return true;
  }

 private:
  std::function<void(ByteView)> sink_;
};

/// The start of the input, as FileSetup::examine is shown it.
struct InputStart {
  /// The first bytes of the input, all that has been read of it so far.
  ByteView bytes;
  /// The end of the input has been reached: `bytes` is all of it.
  bool whole = false;
  /// No more bytes will be read for the look (the end, or a full block).
  bool last_look = false;
  /// The input is a pipe, a terminal or a device, whose reads may wait.
  bool may_wait = false;
};

/// How one file is converted with the options the program took.
struct FileSetup {
  std::unique_ptr<LineTranslator> translator;
  /// When set, it converts the file in place of `translator` and the line ends.
  std::unique_ptr<StreamTranslator> stream;
  /// The line end of the output; with a stream, the one its lines end in
  /// (empty when its output is not lines).
  ByteString line_end;
  /// A lone LF ends a line too.
  bool lf_ends_line = false;
  /// A last line without a line end gets none in the output either.
  bool open_end_kept = false;
  /// Written before the first line.
  ByteString lead;
  /// Called after the last line, for warnings that sum up the file.
  std::function<void()> finish;
  /// What -v counts in the file's lines_done ("line"; "row" for a screen).
  const char* counted_as = "line";
  /// When set, shown the start of the input before any of it is converted,
  /// and again with more of it (up to one block) while it returns false: by
  /// what it sees it may put another conversion into `setup` (a program's
  /// listing, say), or refuse the input (fail_file).
  std::function<bool(const InputStart& start, FileSetup& setup)> examine;
};

/// What one program brings to the command line: its name and help, its own
/// options, and how it converts a file once every option is taken.
class CliProgram {
 public:
  virtual ~CliProgram() = default;

  /// "kelvaro".
  virtual ByteString name() const = 0;
  /// The start of --help: usage, what the program does, its own options. The
  /// options common to both programs, and the exit statuses, follow it.
  virtual ByteString help() const = 0;
  /// A paragraph of --help before the exit statuses, or "".
  virtual ByteString help_notes() const { return {}; }
  /// The program's own options; their ids are its own and start at 100.
  virtual const std::vector<OptionSpec>& options() const = 0;
  /// Takes one of its own options; throws a usage error (fail_usage) for
  /// what is wrong with it.
  virtual void take_option(int id, ByteView value) = 0;
  /// Takes -u (UTF-8 on the PC side); throws a usage error for what is wrong.
  virtual void take_utf8(bool utf8) = 0;
  /// The extension of the outputs of -d as --help names it (".txt").
  virtual ByteString output_extension() const = 0;
  /// That extension once the options are taken (an option may choose
  /// another kind of output).
  virtual ByteString chosen_extension() const { return output_extension(); }
  /// Called once every option has been taken, before any file is touched:
  /// throws a usage error for what is wrong with the options together.
  virtual void check_options() const {}
  /// The option that has the inputs drawn on the terminal of standard output
  /// ("--play"), or "" when none does: each operand is then an input, drawn
  /// there in turn, and standard output must be a terminal.
  virtual ByteString terminal_option() const { return {}; }
  /// Whether the options ask for the directories of disk images: each operand
  /// is then an image, and its listing (IMAGE:$) goes to standard output.
  virtual bool lists_directories() const { return false; }
  /// With -d: whether the file `path` may hold several frames (pictures),
  /// each converted into an output of its own; the file is then read whole
  /// first and given to frames_in.
  virtual bool may_hold_frames(ByteView path) const {
    static_cast<void>(path);
    return false;
  }
  /// The number of frames of the whole file `bytes`, when several: each is
  /// converted into DIR/NAME-N with CliFile::frame set; 0 or 1 for one output.
  virtual std::size_t frames_in(ByteView bytes) const {
    static_cast<void>(bytes);
    return 0;
  }
  /// The conversion of one file, once every option has been taken.
  virtual FileSetup setup(CliFile& file) = 0;
};

/// Exit statuses of the command line.
inline constexpr int kCliDone = 0;
inline constexpr int kCliSomeFailed = 1;
inline constexpr int kCliUsage = 2;

/// Runs the command line with `args` (without the program name) and returns the
/// exit status; after a terminating signal it ends the process itself, with
/// status 128 plus the signal, once the file being written has been removed.
int run_command_line(platform::Process& process, platform::FileIo& io,
                     platform::CommandLineFiles& files, CliProgram& program,
                     std::span<const ByteString> args);

/// A name as messages show it: as it is, unless it holds a control character
/// (a newline would split the one-line message), then quoted as a shell
/// would take it back, the way GNU tools show such names: 'a'$'\n''b'.
ByteString shown_name(ByteView name);

/// The output name of `input` in `directory` for -d: the input's last path
/// component with its extension (from its last dot, unless that is its first
/// character) replaced by `extension`.
ByteString output_in_directory(ByteView directory, ByteView input, ByteView extension);
