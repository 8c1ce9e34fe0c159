#pragma once

// Shared by the fuzz targets of dusmeri's reading of PC text: one line read
// as the command line reads it, through the translation that dusmeri's own
// command line sets up for its options (escape sequences and TAB, UTF-8,
// brace names), whole or in pieces, or a whole file by the conversion loop,
// and everything it gives.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "chars/byte_string.h"
#include "cli/cli_run.h"
#include "core/conversion_run.h"
#include "core/line_by_line.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/run_context.h"
#include "core/run_failure.h"
#include "dusmeri/dusmeri_cli.h"
#include "platform/fake_platform.h"

namespace fuzz {

/// What reading one line gave: the CBM bytes and every warning, or the
/// failure's message alone.
struct Reading {
  ByteString bytes;
  std::optional<ByteString> failure;
  std::string warnings;
  friend bool operator==(const Reading&, const Reading&) = default;
};

class Warnings final : public platform::TextStreams {
 public:
  std::string text;
  void write_stderr(const std::string& s) override { text += s; }
  int write_stdout_text(const std::string&) override { return 0; }
};

/// dusmeri's command line with -u when `utf8`, and --names=STYLE when `names`
/// is "kelvaro" or "petcat".
inline std::unique_ptr<CliProgram> reading_program(bool utf8, ByteView names) {
  auto program = dusmeri::make_cli_program();
  if (utf8) program->take_utf8(true);
  if (!names.empty()) {
    for (const OptionSpec& spec : program->options()) {
      if (spec.long_name == "names") program->take_option(spec.id, names);
    }
  }
  return program;
}

/// Reads `line` in pieces of `piece` bytes (all of it at once for a piece of
/// 0), the last through translate and the others through translate_piece.
inline Reading read_line_in_pieces(ByteView line, std::size_t piece, bool utf8, ByteView names) {
  platform::FakePlatform os;
  RunContext run(os, os, os, false);
  Warnings warnings;
  CliFile file(warnings, "dusmeri", "in.txt");
  const auto program = reading_program(utf8, names);
  FileSetup setup = program->setup(file);
  Reading got;
  try {
    std::size_t at = 0;
    while (piece != 0 && line.size() - at > piece) {
      got.bytes += setup.translator->translate_piece(run, line.substr(at, piece), nullptr);
      at += piece;
    }
    got.bytes += setup.translator->translate(run, line.substr(at), nullptr);
    if (setup.finish) setup.finish();
  } catch (const RunFailure& failure) {
    // The file fails and its output is dropped: what the pieces before gave
    // does not count, nor the warnings about them that a whole line, failing
    // before it looks at its names, never gives.
    got.failure = failure.message;
    got.bytes.clear();
    return got;
  }
  got.warnings = warnings.text;
  return got;
}

inline Reading read_line_whole(ByteView line, bool utf8, ByteView names) {
  return read_line_in_pieces(line, 0, utf8, names);
}

/// How a whole file is converted: dusmeri's command line options, and how
/// the reader's file comes in.
struct FileReading {
  bool utf8 = false;
  bool classic = false;
  /// --charset=graphics.
  bool graphics = false;
  /// The reader's and the writer's block.
  std::size_t block_bytes = std::size_t{64} * 1024;
  /// The most bytes one read of the file gives (a pipe gives what it holds).
  std::size_t read_chunk = std::numeric_limits<std::size_t>::max();
};

/// The file converted by the conversion loop as dusmeri's command line
/// converts it: by runs of lines where the loop takes them (`by_runs`), or
/// every line through the translation's translate().
inline Reading convert_file(ByteView text, const FileReading& how, bool by_runs) {
  platform::FakePlatform os;
  os.add_file("IN.TXT", ByteString(text)).read_chunk = how.read_chunk;
  Warnings warnings;
  CliFile file(warnings, "dusmeri", "in.txt");
  auto program = dusmeri::make_cli_program();
  Reading got;
  FileSetup setup;
  try {
    if (how.utf8) program->take_utf8(true);
    for (const OptionSpec& spec : program->options()) {
      if (how.classic && spec.long_name == "classic") program->take_option(spec.id, "");
      if (how.graphics && spec.long_name == "charset") program->take_option(spec.id, "graphics");
    }
    setup = program->setup(file);
  } catch (const RunFailure& failure) {
    // Options that do not go together (--classic is for the text set).
    got.failure = failure.message;
    return got;
  }
  LineByLine line_by_line(*setup.translator);
  LineTranslator& translator = by_runs ? *setup.translator : line_by_line;
  RunContext run(os, os, os, false);
  LineReader reader(run, how.block_bytes);
  LineWriter writer(run, how.block_bytes);
  try {
    reader.open(os, "IN.TXT");
    reader.set_lf_ends_line(setup.lf_ends_line);
    writer.create(os, "OUT.SEQ", setup.line_end);
    if (!reader.at_end()) {
      convert_lines(run, reader, translator, writer, nullptr, file.lines_done_counter());
    }
    writer.close();
    if (setup.finish) setup.finish();
    got.bytes = os.contents("OUT.SEQ");
  } catch (const RunFailure& failure) {
    got.failure = failure.message;
  }
  reader.close_quietly();
  writer.close_quietly();
  got.warnings = warnings.text;
  return got;
}

}  // namespace fuzz
