#include "cli/cli_run.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>
#include <string>

#include "cbmtext/version.h"
#include "cli/image_input.h"
#include "cli/temp_output.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/run_context.h"
#include "core/run_failure.h"

namespace {

// The command line's output appears only when it is whole, so nobody sees its
// block size: it moves data in large blocks.
constexpr std::size_t kCliBlockBytes = std::size_t{64} * 1024;

// The most of a file of frames read to count them (Petmate's JSON is large).
constexpr std::size_t kMostFrameFileBytes = std::size_t{64} << 20;

constexpr platform::FileHandle kStdin = 0;
constexpr platform::FileHandle kStdout = 1;

enum CommonOption : int { kDirectory = 1, kForce, kVerbose, kHelp, kVersion, kUtf8 };

constexpr OptionSpec kCommonOptions[] = {
    {'d', "directory", true, kDirectory}, {'f', "force", false, kForce},
    {'v', "verbose", false, kVerbose},    {'h', "help", false, kHelp},
    {0, "version", false, kVersion},      {'u', "utf8", false, kUtf8},
};

struct Job {
  ByteString input;
  ByteString output;
  /// Set when the input is a file inside a disk image (input then shows it).
  std::optional<ImageMember> member = {};
  /// Of a file of several frames, the one this job converts (from 1); 0 for all.
  int frame = 0;
};

struct Settings {
  ByteString directory;
  /// The directory of -d does not exist yet: it is made when the first output
  /// is about to be written, so that a run that converts nothing makes nothing.
  bool directory_missing = false;
  bool force = false;
  bool verbose = false;
};

}  // namespace

ByteString shown_name(ByteView name) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; };
  bool plain = true;
  for (const char c : name) plain = plain && !control(c);
  if (plain) return ByteString(name);
  ByteString out;
  bool quoted = false;  // inside '...'
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (control(c)) {
      if (quoted) out += '\'';
      quoted = false;
      out += "$'";
      for (; i < name.size() && control(name[i]); ++i) {
        const char* named = name[i] == '\n'   ? "\\n"
                            : name[i] == '\t' ? "\\t"
                            : name[i] == '\r' ? "\\r"
                                              : nullptr;
        if (named) {
          out += named;
        } else {
          const auto b = static_cast<unsigned char>(name[i]);
          out += '\\';
          out += static_cast<char>('0' + (b >> 6));
          out += static_cast<char>('0' + ((b >> 3) & 7));
          out += static_cast<char>('0' + (b & 7));
        }
      }
      --i;
      out += '\'';
      continue;
    }
    if (!quoted) out += '\'';
    quoted = true;
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  if (quoted) out += '\'';
  return out;
}

namespace {

ByteString counted(std::uint64_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Which of the two files a refused call concerns, and the words for it.
struct FailureText {
  bool about_output;
  ByteString words;
};

FailureText failure_text(platform::PathFiles& files, const RunFailure& failure) {
  const Site site = failure.site;
  const bool output =
      failure.cause == platform::DosError::broken_pipe || failure.number == kErrDiskFull ||
      site == Site::output_create || site == Site::output_cut || site == Site::output_write ||
      site == Site::output_seek || site == Site::output_close || site == Site::output_device;
  if (failure.os_error == 0 && failure.cause == platform::DosError::none) {
    return {output, "error " + std::to_string(failure.number)};
  }
  ByteString words = output ? "write error: " : "read error: ";
  words += failure.os_error != 0 ? files.describe(failure.os_error)
                                 : files.describe_cause(failure.cause);
  return {output, words};
}

class Runner {
 public:
  Runner(platform::Process& process, platform::FileIo& io, platform::CommandLineFiles& files,
         CliProgram& program, const Settings& settings)
      : process_(process),
        files_(files),
        program_(program),
        settings_(settings),
        run_(io, process, process, false),
        directory_missing_(settings.directory_missing),
        images_(ImageInputs::ImageOpener([this](const ByteString& path, std::size_t limit) {
          return open_image(path, limit);
        })) {}

  bool convert(const Job& job);
  /// The directory of -d was found missing once the runner was made.
  void set_directory_missing() { directory_missing_ = true; }
  /// The jobs of an image given to -d (IMAGE or IMAGE:NAME), or false after
  /// a message when the image cannot be read.
  bool expand_image(const ImageMember& image, std::vector<Job>& jobs, std::set<ByteString>& taken);
  /// The jobs of a file of several frames given to -d, an output for each
  /// (DIR/NAME-1.png, ...), or one job for it; false after a message when it
  /// cannot be read.
  bool expand_frames(const ByteString& input, ByteView directory, ByteView extension,
                     std::vector<Job>& jobs);

 private:
  void message(ByteView path, ByteView text) {
    files_.write_stderr(program_.name() + ": " + ByteString(path) + ": " + ByteString(text) + "\n");
  }
  [[noreturn]] static void fail_on(ByteView path, ByteView text) {
    fail_file(text, shown_name(path));
  }
  void end_if_signalled() { stop_if_signalled(process_); }
  platform::FileHandle open_input(const ByteString& path);
  void examine_start(LineReader& reader, FileSetup& setup);
  platform::FileHandle open_output(const ByteString& path, const ByteString& input,
                                   TempOutput& temp);
  /// A disk image for ImageInputs, failing past `limit` bytes: a file that
  /// can be read at any place is read where it is wanted, any other is read
  /// whole as an input is.
  std::unique_ptr<cbm_disk::ImageSource> open_image(const ByteString& path, std::size_t limit);
  /// The first bytes of a file, at most `limit`; `whole` tells whether they
  /// are all of it.
  ByteString read_start(const ByteString& path, std::size_t limit, bool& whole);
  /// Opens the input of a job: a file, or a file of a disk image.
  void attach_input(LineReader& reader, const Job& job, CliFile& file);

  platform::Process& process_;
  platform::CommandLineFiles& files_;
  CliProgram& program_;
  const Settings& settings_;
  // One run for the whole batch: its string memory is made once. Lines have no
  // limit here: a long one goes through in pieces.
  RunContext run_;
  ByteString written_;  // the file that the output's path names, links followed
  bool replace_ = false;
  bool directory_missing_;
  ImageInputs images_;
};

platform::FileHandle Runner::open_input(const ByteString& path) {
  if (path == "-") {
    if (const ByteString fault = files_.standard_stream_fault(kStdin); !fault.empty()) {
      fail_on("standard input", fault);
    }
    return kStdin;
  }
  // A directory opens, and its first read fails: it is told apart then (see
  // convert), at no cost to the files that are not one. Only while the
  // directory of -d is still to be made is it looked for first, so that a
  // run that converts nothing makes nothing.
  if (directory_missing_ && files_.info(path).kind == platform::PathInfo::Kind::directory) {
    fail_on(path, "is a directory");
  }
  for (;;) {
    const platform::PathOpen opened = files_.open_input(path);
    if (opened.os_error == 0) return opened.handle;
    if (!opened.interrupted) fail_on(path, files_.describe(opened.os_error));
    end_if_signalled();
  }
}

platform::FileHandle Runner::open_output(const ByteString& path, const ByteString& input,
                                         TempOutput& temp) {
  replace_ = false;
  unsigned mode = 0;
  if (path == "-") {
    if (const ByteString fault = files_.standard_stream_fault(kStdout); !fault.empty()) {
      fail_on("standard output", fault);
    }
    // Output appended to the input file would be read again as input, for ever.
    if (input == "-" ? files_.streams_are_one_file() : files_.stream_is_file(kStdout, input)) {
      fail_on("standard output", "is the input file itself; nothing was written");
    }
    return kStdout;
  }
  if (directory_missing_) {
    const int error = files_.make_directory(settings_.directory);
    if (error != 0 &&
        files_.info(settings_.directory).kind != platform::PathInfo::Kind::directory) {
      fail_on(settings_.directory, files_.describe(error));
    }
    directory_missing_ = false;
  }
  using Kind = platform::PathInfo::Kind;
  // No entry of that name, not even a link (the usual case in a batch): the
  // output is made there, and the exclusive commit keeps whatever appears
  // meanwhile. Else a symbolic link is followed: the file it names is written
  // or replaced, in its own directory, and the link stays.
  platform::PathInfo info = files_.info(path);
  written_ = path;
  if (info.kind != Kind::missing || info.os_error != 0) {
    int link_error = 0;
    written_ = files_.written_path(path, link_error);
    if (link_error == platform::kNoNameOnDisk) {
      fail_on(path, "names an open file that has no name on disk; nothing was written");
    }
    if (link_error != 0) fail_on(path, files_.describe(link_error));
    if (written_ != path) info = files_.info(written_);
  }
  switch (info.kind) {
    case Kind::directory:
      fail_on(path, "is a directory");
    case Kind::stream:
      // A device or a FIFO: written as it is, since there is nothing to replace.
      for (;;) {
        const platform::PathOpen opened = files_.open_stream_output(written_);
        if (opened.os_error == 0) return opened.handle;
        if (!opened.interrupted) fail_on(path, files_.describe(opened.os_error));
        end_if_signalled();
      }
    case Kind::missing:
      if (info.os_error != 0) fail_on(path, files_.describe(info.os_error));
      mode = files_.new_file_mode();
      break;
    case Kind::regular:
    case Kind::other:
      // Replacing the input with its own conversion would lose the original.
      if (input == "-" ? files_.stream_is_file(kStdin, written_)
                       : files_.same_file(input, written_)) {
        fail_on(path, "is the input file itself; choose another name for the output");
      }
      if (!settings_.force) fail_on(path, "already exists (use -f to replace it)");
      replace_ = true;
      mode = info.kind == Kind::regular ? info.mode : files_.new_file_mode();
      break;
  }
  return temp.create(written_, mode, shown_name(path));
}

bool Runner::expand_frames(const ByteString& input, ByteView directory, ByteView extension,
                           std::vector<Job>& jobs) {
  const ByteString one = output_in_directory(directory, input, extension);
  std::size_t frames = 0;
  try {
    // A file larger than a file of frames is read no further: it is one.
    bool whole = false;
    const ByteString start = read_start(input, kMostFrameFileBytes, whole);
    if (whole) frames = program_.frames_in(start);
  } catch (const RunFailure& failure) {
    if (failure.signal != 0) throw;
    message(failure.path.empty() ? shown_name(input) : failure.path, failure.message);
    return false;
  }
  if (frames < 2) {
    jobs.push_back({input, one});
    return true;
  }
  const ByteString stem = one.substr(0, one.size() - extension.size());
  for (std::size_t n = 1; n <= frames; ++n) {
    jobs.push_back({input, stem + "-" + std::to_string(n) + ByteString(extension), std::nullopt,
                    static_cast<int>(n)});
  }
  return true;
}

ByteString Runner::read_start(const ByteString& path, std::size_t limit, bool& whole) {
  LineReader reader(run_, kCliBlockBytes);
  reader.attach(open_input(path));
  ByteString bytes;
  whole = false;
  for (ByteView block = reader.read_raw(); !block.empty(); block = reader.read_raw()) {
    if (bytes.size() + block.size() > limit) return bytes;
    bytes += block;
    end_if_signalled();
  }
  reader.close();
  whole = true;
  return bytes;
}

std::unique_ptr<cbm_disk::ImageSource> Runner::open_image(const ByteString& path,
                                                          std::size_t limit) {
  const platform::FileHandle handle = open_input(path);
  if (const std::optional<std::uint64_t> size = run_.io.placed_size(handle)) {
    if (*size > limit) {
      run_.io.close(handle);
      fail_on(path, "is larger than any disk image: " + ByteString(cbm_disk::image_sizes_text()));
    }
    return placed_image(run_.io, handle, static_cast<std::size_t>(*size));
  }
  LineReader reader(run_, kCliBlockBytes);
  reader.attach(handle);
  ByteString bytes;
  for (ByteView block = reader.read_raw(); !block.empty(); block = reader.read_raw()) {
    if (bytes.size() + block.size() > limit) {
      fail_on(path, "is larger than any disk image: " + ByteString(cbm_disk::image_sizes_text()));
    }
    bytes += block;
    end_if_signalled();
  }
  reader.close();
  return std::make_unique<cbm_disk::MemoryImage>(std::move(bytes));
}

void Runner::attach_input(LineReader& reader, const Job& job, CliFile& file) {
  if (job.member) {
    ByteString kind_name;
    reader.attach_source(images_.source_of(*job.member, &kind_name));
    if (!kind_name.empty()) file.set_kind_name(kind_name);
    return;
  }
  // An image given whole where a text is wanted would be read as one, to no
  // use: the way to its files is told instead.
  if (cbm_disk::has_image_extension(job.input) &&
      files_.info(job.input).kind == platform::PathInfo::Kind::regular) {
    try {
      static_cast<void>(images_.image(job.input));
    } catch (const RunFailure& failure) {
      if (failure.signal != 0) throw;
      reader.attach(open_input(job.input));  // not an image after all: text as any other
      return;
    }
    fail_on(job.input,
            "is a disk image: name a file in it as IMAGE:NAME, list it with --list, or "
            "convert its files with -d DIR");
  }
  reader.attach(open_input(job.input));
}

bool Runner::expand_image(const ImageMember& image, std::vector<Job>& jobs,
                          std::set<ByteString>& taken) {
  try {
    std::vector<DirectoryMember> members =
        images_.directory_members(image, settings_.directory, program_.chosen_extension(), taken);
    if (members.empty()) message(shown_name(image.image), "has no SEQ, PRG or USR file to convert");
    for (DirectoryMember& m : members) {
      jobs.push_back({std::move(m.input), std::move(m.output), std::move(m.member)});
    }
    return true;
  } catch (const std::bad_alloc&) {
    if (const int signal = process_.pending_signal(); signal != 0)
      process_.exit_program(128 + signal);
    message(shown_name(image.image), "not enough memory to read it");
  } catch (const RunFailure& failure) {
    // Nothing is written yet: a signal ends the process at once.
    if (failure.signal != 0) process_.exit_program(128 + failure.signal);
    if (const int signal = process_.pending_signal(); signal != 0)
      process_.exit_program(128 + signal);
    message(failure.path.empty() ? shown_name(image.image) : failure.path,
            failure.message.empty() ? failure_text(files_, failure).words : failure.message);
  }
  return false;
}

// The program looks at the start of the input before it is converted, as
// much of it as it asks for, and may choose another conversion by what it sees.
void Runner::examine_start(LineReader& reader, FileSetup& setup) {
  const auto examine = std::move(setup.examine);
  setup.examine = nullptr;
  InputStart start;
  start.may_wait = reader.reads_may_wait();
  for (;;) {
    const bool more = reader.read_ahead();
    start.bytes = reader.block_ahead();
    start.whole = !more && start.bytes.size() < kCliBlockBytes;
    start.last_look = !more;
    end_if_signalled();
    if (examine(start, setup)) return;
    if (start.last_look) return;
  }
}

// Between the blocks of a whole-input conversion: a pending signal ends it, and
// before a read that may wait what is written so far reaches an output that is
// a stream (the rows of a screen that scrolled off are final).
class StreamGate final : public ReadObserver {
 public:
  StreamGate(const platform::SignalWatch& signals, LineWriter& writer)
      : signals_(signals), writer_(writer) {}
  void before_read(bool may_wait) override {
    stop_if_signalled(signals_);
    if (may_wait) writer_.flush_stream();
  }

 private:
  const platform::SignalWatch& signals_;
  LineWriter& writer_;
};

bool Runner::convert(const Job& job) {
  CliFile file(files_, program_.name(),
               job.input == "-" ? "standard input" : shown_name(job.input));
  const ByteString output_name = job.output == "-" ? "standard output" : shown_name(job.output);
  file.set_output_name(output_name);
  file.set_paths(&files_);
  file.set_process(&process_);
  file.set_frame(job.frame);
  file.set_signal_check([this] { end_if_signalled(); });
  // Outside the conversion, so that it goes after the message of a failure
  // and after the writer that borrows its file.
  TempOutput temp(files_, files_, program_.name());
  try {
    end_if_signalled();
    FileSetup setup = program_.setup(file);
    // Each file is held from the moment it is open, so that any failure after
    // closes it.
    LineReader reader(run_, kCliBlockBytes);
    attach_input(reader, job, file);
    if (setup.examine) examine_start(reader, setup);
    LineWriter writer(run_, kCliBlockBytes);
    const platform::FileHandle output =
        open_output(job.output, job.member ? job.member->image : job.input, temp);
    if (temp.held()) {
      writer.attach_borrowed(output, setup.line_end);
    } else {
      writer.attach(output, setup.line_end);
    }
    writer.set_open_end_kept(setup.open_end_kept);
    // The file written decides, whatever its name: /dev/tty is a terminal too.
    // A temporary file of our own never is one, and is not asked.
    file.set_output_is_terminal(!temp.held() && files_.is_terminal(output));
    reader.set_lf_ends_line(setup.lf_ends_line);
    if (!setup.lead.empty()) writer.write_bytes(setup.lead);
    StreamGate gate(process_, writer);
    if (setup.stream) {
      setup.stream->set_sink([&writer](ByteView bytes) { writer.write_bytes(bytes); });
      setup.stream->begin();
      reader.set_observer(&gate);
      for (ByteView bytes = reader.read_raw(); !bytes.empty(); bytes = reader.read_raw()) {
        writer.write_bytes(setup.stream->feed(bytes));
        end_if_signalled();
      }
      writer.write_bytes(setup.stream->finish());
    } else if (!reader.at_end()) {
      // An empty input gives an empty output: no line at all.
      convert_lines(run_, reader, *setup.translator, writer, nullptr, file.lines_done_counter());
    }
    if (setup.finish) setup.finish();
    writer.close();
    reader.close();
    end_if_signalled();
    if (temp.held()) temp.commit(written_, replace_);
    if (settings_.verbose) {
      files_.write_stderr(program_.name() + ": " + file.path() + " -> " + output_name + ": " +
                          counted(file.lines_done(), setup.counted_as) + ", " +
                          counted(reader.bytes_read(), "byte") + " in, " +
                          counted(writer.bytes_written(), "byte") + " out" +
                          (file.verbose_note().empty() ? "" : ", " + file.verbose_note()) + "\n");
    }
    return true;
  } catch (const std::bad_alloc&) {
    // The memory a file needs is bounded, but a system may hold back even
    // that: the file fails with a message, as any other failure.
    if (const int signal = process_.pending_signal(); signal != 0)
      throw RunFailure{.signal = signal};
    message(file.path(), "not enough memory to convert it");
  } catch (const RunFailure& failure) {
    // A signal ends the process once the temporary output is gone (see
    // run_command_line); one that came while something failed most likely
    // caused the failure, which is then not worth a message.
    if (failure.signal != 0) throw;
    if (const int signal = process_.pending_signal(); signal != 0)
      throw RunFailure{.signal = signal};
    const FailureText text = failure_text(files_, failure);
    if (!failure.message.empty()) {
      message(failure.path.empty() ? file.path() : failure.path, failure.message);
    } else if (!text.about_output && job.input != "-" && !job.member &&
               files_.info(job.input).kind == platform::PathInfo::Kind::directory) {
      message(file.path(), "is a directory");
    } else {
      message(text.about_output ? output_name : file.path(), text.words);
    }
  }
  return false;
}

// The part of --help that both programs share, after their own options.
ByteString common_help(CliProgram& program) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) of a literal put before a string.
  ByteString help = "  -d, --directory=DIR  convert every INPUT into DIR, as NAME";
  help += program.output_extension();
  help += "; DIR is made\n                       with the first output when it does not exist\n";
  help += R"(  -f, --force          replace an OUTPUT that exists
  -v, --verbose        tell about every file converted
  -h, --help           show this help and exit
      --version        show the version and exit

INPUT or OUTPUT '-' is standard input or standard output. An OUTPUT appears
only when it is complete; a failure leaves no partial file.
)";
  if (!program.help_notes().empty()) {
    help += "\n";
    help += program.help_notes();
  }
  help += R"(
Exit status: 0 when every file was converted, 1 when any was not, 2 for a
usage error, 128 plus the signal number after a signal.
)";
  return help;
}

int usage_error(platform::TextStreams& files, CliProgram& program, ByteView what) {
  files.write_stderr(program.name() + ": " + ByteString(what) + "\nTry '" + program.name() +
                     " --help' for more information.\n");
  return kCliUsage;
}

}  // namespace

void CliFile::warn(ByteView text) {
  files_.write_stderr(program_ + ": " + path_ + ": " + ByteString(text) + "\n");
}

ByteString CliFile::regular_file_fault(ByteView path) const {
  if (!paths_) return {};
  const platform::PathInfo info = paths_->info(ByteString(path));
  using Kind = platform::PathInfo::Kind;
  switch (info.kind) {
    case Kind::regular:
      return {};
    case Kind::directory:
      return "is a directory";
    case Kind::missing:
      return info.os_error != 0 ? paths_->describe(info.os_error) : ByteString();
    case Kind::stream:
    case Kind::other:
      return "is not a regular file";
  }
  return {};
}

ByteString output_in_directory(ByteView directory, ByteView input, ByteView extension) {
  ByteView base = input;
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (const std::size_t slash = base.rfind('/'); slash != ByteView::npos) {
    base = base.substr(slash + 1);
  }
  if (const std::size_t dot = base.rfind('.'); dot != ByteView::npos && dot > 0) {
    base = base.substr(0, dot);
  }
  ByteString out(directory);
  if (out.empty() || out.back() != '/') out += '/';
  out += base;
  out += extension;
  return out;
}

namespace {

// The output names (not standard output) that more than one job has.
std::set<ByteString> shared_outputs(const std::vector<Job>& jobs) {
  std::vector<ByteView> names;
  names.reserve(jobs.size());
  for (const Job& job : jobs) {
    if (job.output != "-") names.emplace_back(job.output);
  }
  std::sort(names.begin(), names.end());
  std::set<ByteString> shared;
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (names[i] == names[i - 1]) shared.emplace(names[i]);
  }
  return shared;
}

}  // namespace

// Help and version on standard output: a refusal (a full device, a closed
// stream) is a failure of the run, told on standard error.
int write_info(platform::CommandLineFiles& files, CliProgram& program, const ByteString& text) {
  if (const int error = files.write_stdout_text(text); error != 0) {
    files.write_stderr(program.name() + ": standard output: write error: " + files.describe(error) +
                       "\n");
    return kCliSomeFailed;
  }
  return kCliDone;
}

int run_command_line(platform::Process& process, platform::FileIo& io,
                     platform::CommandLineFiles& files, CliProgram& program,
                     std::span<const ByteString> args) {
  process.start_program();
  std::vector<OptionSpec> specs(std::begin(kCommonOptions), std::end(kCommonOptions));
  specs.insert(specs.end(), program.options().begin(), program.options().end());
  const ParsedArguments parsed = parse_arguments(args, specs);
  if (!parsed.error.empty()) return usage_error(files, program, parsed.error);

  Settings settings;
  bool help = false;
  bool version = false;
  bool utf8 = false;
  try {
    for (const auto& [id, value] : parsed.options) {
      switch (id) {
        case kDirectory:
          if (value.empty()) return usage_error(files, program, "the directory of -d is empty");
          settings.directory = value;
          break;
        case kForce:
          settings.force = true;
          break;
        case kVerbose:
          settings.verbose = true;
          break;
        case kHelp:
          help = true;
          break;
        case kVersion:
          version = true;
          break;
        case kUtf8:
          utf8 = true;
          break;
        default:
          program.take_option(id, value);
      }
    }
    if (help) return write_info(files, program, program.help() + common_help(program));
    if (version)
      return write_info(files, program, program.name() + " (cbmtext) " + kCbmtextVersion + "\n");
    if (utf8) program.take_utf8(true);
    program.check_options();
  } catch (const RunFailure& failure) {
    // An option that cannot work, alone or with the others: nothing is touched.
    return usage_error(files, program, failure.message);
  }

  std::vector<Job> jobs;
  const auto& names = parsed.operands;
  jobs.reserve(names.size());  // a job for each operand, in a batch of plain files
  // An operand IMAGE.d64:NAME is a file in the image, unless a file of that
  // whole name exists.
  const auto member_of = [&files](const ByteString& operand) {
    return image_member(operand, [&files](const ByteString& path) {
      return files.info(path).kind != platform::PathInfo::Kind::missing;
    });
  };
  int status = kCliDone;
  Runner runner(process, io, files, program, settings);
  if (program.lists_directories()) {
    if (!settings.directory.empty()) {
      return usage_error(files, program,
                         "--list writes to standard output; -d does not go with it");
    }
    if (names.empty()) return usage_error(files, program, "no disk image given to --list");
    for (const ByteString& image : names) {
      jobs.push_back({image + ":$", "-", ImageMember{image, "$", std::nullopt}});
    }
  } else if (const ByteString drawn = program.terminal_option(); !drawn.empty()) {
    if (!settings.directory.empty()) {
      return usage_error(files, program, drawn + " draws in the terminal; -d does not go with it");
    }
    if (names.empty()) return usage_error(files, program, "missing INPUT for " + drawn);
    // Known before any file: a run that cannot show anything touches nothing.
    if (!files.is_terminal(kStdout)) {
      return usage_error(files, program,
                         drawn +
                             " draws in a terminal, and standard output is not one (--gif "
                             "makes an animation to keep)");
    }
    for (const ByteString& input : names) jobs.push_back({input, "-", member_of(input)});
  } else if (!settings.directory.empty()) {
    if (names.empty()) return usage_error(files, program, "no INPUT given for -d");
    // Every usage error before anything is written: a refused run creates nothing.
    for (const ByteString& input : names) {
      if (input == "-") {
        return usage_error(files, program, "standard input ('-') has no name to convert into -d");
      }
    }
    const platform::PathInfo dir = files.info(settings.directory);
    if (dir.kind == platform::PathInfo::Kind::missing && dir.os_error == 0) {
      settings.directory_missing = true;
      runner.set_directory_missing();
    } else if (dir.kind != platform::PathInfo::Kind::directory) {
      files.write_stderr(program.name() + ": " + shown_name(settings.directory) + ": " +
                         (dir.os_error != 0
                              ? files.describe(dir.os_error)
                              : files.describe_cause(platform::DosError::path_not_found)) +
                         "\n");
      return kCliSomeFailed;
    }
    const ByteString extension = program.chosen_extension();
    // The outputs named so far, which the files of an image are named apart
    // from: gathered only once an image comes (a batch of plain files has
    // thousands of names and no use for them).
    std::set<ByteString> taken;
    bool taking = false;
    for (const ByteString& input : names) {
      std::optional<ImageMember> member = member_of(input);
      if (!member && cbm_disk::has_image_extension(input) &&
          files.info(input).kind == platform::PathInfo::Kind::regular) {
        member = ImageMember{input, {}, std::nullopt};
      }
      if (member) {
        if (!taking) {
          for (const Job& job : jobs) taken.insert(job.output);
          taking = true;
        }
        // An image stands for the files in it, each under its own name.
        if (!runner.expand_image(*member, jobs, taken)) status = kCliSomeFailed;
        continue;
      }
      const std::size_t before = jobs.size();
      if (program.may_hold_frames(input)) {
        // A file of several pictures gives one output for each.
        if (!runner.expand_frames(input, settings.directory, extension, jobs)) {
          status = kCliSomeFailed;
        }
      } else {
        jobs.push_back({input, output_in_directory(settings.directory, input, extension)});
      }
      if (taking) {
        for (std::size_t i = before; i < jobs.size(); ++i) taken.insert(jobs[i].output);
      }
    }
  } else if (names.size() < 2) {
    return usage_error(files, program,
                       names.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT after INPUT");
  } else if (names.size() > 2) {
    return usage_error(files, program,
                       "too many names: give INPUT and OUTPUT, or -d DIR for several inputs");
  } else {
    jobs.push_back({names[0], names[1], member_of(names[0])});
  }

  // Two inputs of a batch that would give the same output: the second would
  // replace the first's file, so it is refused. Only the names that more than
  // one job has are followed through the run.
  const std::set<ByteString> shared = shared_outputs(jobs);
  std::set<ByteString> written;
  for (const Job& job : jobs) {
    const bool followed = shared.count(job.output) != 0;
    if (followed && written.count(job.output) != 0) {
      files.write_stderr(program.name() + ": " + shown_name(job.input) + ": its output " +
                         shown_name(job.output) +
                         " was already written by this run; not converted\n");
      status = kCliSomeFailed;
      continue;
    }
    // A name is taken once its output is really there: an input that failed
    // leaves it to the next one of the same name.
    try {
      if (runner.convert(job)) {
        if (followed) written.insert(job.output);
      } else {
        status = kCliSomeFailed;
      }
    } catch (const RunFailure& failure) {
      // A terminating signal, once the file being written has been removed.
      process.exit_program(128 + failure.signal);
    }
  }
  // A warning or a report of -v that standard error refused is a failure of
  // the run, as a refused --help is.
  if (status == kCliDone && files.stderr_refused()) status = kCliSomeFailed;
  return status;
}
