#pragma once

// Shared by the fuzz targets of dusmeri's reading of PC text: one line read
// as the command line reads it, through the translation that dusmeri's own
// command line sets up for its options (escape sequences and TAB, UTF-8,
// brace names), whole or in pieces, and everything it gives.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chars/byte_string.h"
#include "cli/cli_run.h"
#include "core/run_context.h"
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

}  // namespace fuzz
