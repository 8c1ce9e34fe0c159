#pragma once

// The command line's reading of PC text for dusmeri: code page 437 or UTF-8, and,
// when asked, brace names such as {Clr} read back into the CBM codes they name.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "core/conversion_run.h"
#include "core/translation_cache.h"

namespace dusmeri {

struct PcTextOptions {
  /// The input is UTF-8: each character code page 437 has becomes that byte.
  bool utf8 = false;
  /// Brace names are read back into CBM codes.
  bool names = false;
  /// Outside brace names, the ASCII characters petcat writes stand for the CBM
  /// codes petcat_plain_code gives, not for PC text.
  bool petcat_plain = false;
  /// The CBM code of a character that code page 437 lacks, when the CBM
  /// character set has it; -1 when not.
  std::function<int(char32_t)> cbm_code_of;
  /// The code page 437 bytes a character that neither code page 437 nor the
  /// CBM set holds is written in, or "".
  std::function<ByteString(char32_t)> transliterate;
  /// The CBM bytes a brace group at the start of `text` stands for, and how many
  /// bytes of `text` it takes; length 0 when it is no known name.
  std::function<std::size_t(ByteView text, ByteString& cbm)> match_name;
};

/// The one warning of a file for `count` characters dropped, the first at
/// `line`, `column`.
ByteString dropped_characters_warning(std::uint64_t count, std::uint64_t line,
                                      std::uint64_t column);

/// Translates a line of PC text as the options say; each PC byte through `cache`,
/// each CBM code read from a name or a character as it is.
class PcTextTranslator final : public LineTranslator {
 public:
  PcTextTranslator(const TranslationCache& cache, PcTextOptions options, CliFile& file);

  /// After the last line: one warning for the characters that were dropped.
  void finish();

  /// Fails (fail_file) on invalid UTF-8, naming the line and column.
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override;
  /// A piece of a long line: a character or a brace group that may go on in
  /// the next piece waits for it.
  ByteView translate_piece(RunContext& run, ByteView piece, ProgressTicker* ticker) override;
  /// Without names, UTF-8 is read by runs of whole lines: the ASCII bytes and
  /// the characters code page 437 holds (as translate_utf8 takes them at once)
  /// become code page 437 bytes for the table; a line with any other
  /// character goes through translate(). A line of ASCII alone is the table's.
  const TranslationCache* plain_cache() const override { return quick() ? &cache_ : nullptr; }
  ByteBreaks table_breaks() const override;
  bool recodes_runs() const override { return quick(); }
  std::size_t recodable(ByteView ahead) override;
  ByteView recode_run(ByteView lines) override;

 private:
  bool quick() const { return options_.utf8 && !options_.names; }
  ByteView translate_text(ByteView text);
  ByteView translate_utf8(ByteView text);
  void put_pc_bytes(std::size_t count);
  void decode_utf8(ByteView line);
  void take_names();
  /// A unit outside brace names, with petcat's meaning when it has one.
  std::uint16_t plain_unit(std::uint16_t unit) const;

  const TranslationCache& cache_;
  PcTextOptions options_;
  CliFile& file_;
  /// The line as units: below 256 a PC byte, from 256 on a CBM code plus 256.
  std::vector<std::uint16_t> units_;
  /// Where each unit began in the line, in characters from 1.
  std::vector<std::uint32_t> columns_;
  ByteString out_;
  /// Code page 437 bytes of the line waiting for the table (translate_utf8).
  ByteString pc_bytes_;
  /// The code page 437 bytes of what recodable() last took.
  ByteString run_bytes_;
  /// Where that was, how many bytes it took and how many it gave.
  const char* recoded_from_ = nullptr;
  std::size_t recoded_taken_ = 0;
  std::size_t recoded_written_ = 0;
  /// The end of the last piece of a line, kept for the next one.
  ByteString pending_;
  /// The characters of the line that went out in earlier pieces.
  std::uint32_t column_base_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t first_drop_line_ = 0;
  std::uint64_t first_drop_column_ = 0;
};

}  // namespace dusmeri
