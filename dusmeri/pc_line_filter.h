#pragma once

// What dusmeri's command line does to each line of PC text before translating
// it: escape sequences (ANSI art, terminal captures) are removed whole, TAB
// becomes spaces, and a file read as code page 437 is watched for signs that it
// is UTF-8.

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/cli_run.h"
#include "core/conversion_run.h"

namespace dusmeri {

/// The warning for a file read as code page 437 that starts with a UTF-8 byte
/// order mark (`byte_order_mark`) or else is valid UTF-8 beyond ASCII.
ByteString utf8_suggestion(bool byte_order_mark);

class PcLineFilter final : public LineTranslator {
 public:
  /// `utf8`: the input is read as UTF-8 (columns count characters, not bytes,
  /// and there is nothing to suggest). Hands each filtered line to `inner`.
  PcLineFilter(std::unique_ptr<LineTranslator> inner, bool utf8, CliFile& file);

  /// After the last line: one warning for the escape sequences removed, and
  /// one suggesting -u for a code page 437 reading of a file that starts with a
  /// byte order mark, or is valid UTF-8 with characters beyond ASCII.
  void finish();

  /// The line without its complete escape sequences (escape_sequence_length),
  /// each TAB replaced by spaces up to the next column that is a multiple of 8
  /// (columns counted in the filtered line), translated by `inner`.
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override;
  /// The same for a piece of a long line: the columns run on into the next
  /// piece, and a sequence the piece ends inside waits for the rest.
  ByteView translate_piece(RunContext& run, ByteView piece, ProgressTicker* ticker) override;
  /// Lines with nothing to filter or watch go by the inner table, where it
  /// has one: those without ESC and TAB, and while the watch for UTF-8 is
  /// undecided, without bytes from 128 up; inside a long line, none.
  const TranslationCache* plain_cache() const override { return inner_->plain_cache(); }
  ByteBreaks table_breaks() const override;
  /// Runs of whole lines, where nothing waits here, go by the table with
  /// their TABs: a run ends before the first ESC (and, while the watch for
  /// UTF-8 is undecided, the first byte from 128 up), and before the line
  /// where the spaces of its TABs would pass the bytes it is shown. The inner
  /// translation's recoding, where it has one, comes first; then each TAB
  /// becomes the spaces the line by line filter gives it.
  bool recodes_runs() const override { return true; }
  std::size_t recodable(ByteView ahead) override;
  ByteView recode_run(ByteView lines) override;
  /// As recode_run, but each part between TABs translated where it goes in
  /// the output, and the spaces put in after it as the table translates them.
  std::size_t translate_run(const TranslationCache& table, ByteView lines,
                            std::uint8_t* out) override;

 private:
  /// Walks the recoded run `in`: `part` for the bytes up to each TAB and
  /// after the last, `spaces` for each TAB with the spaces it becomes.
  template <typename Part, typename Spaces>
  void expand_run(ByteView in, bool inner_recodes, Part part, Spaces spaces) const;
  ByteView filter(RunContext& run, ByteView text, ProgressTicker* ticker, bool line_ends);
  /// recodable()'s TABs from the first, at `first_tab`, into run_tabs_:
  /// returns the place the run ends before, at a TAB whose spaces would pass
  /// the bytes of `ahead`, or at an ESC (a byte from 128 up where `high`), or
  /// at the end.
  std::size_t tab_stops(ByteView ahead, std::size_t first_tab, bool high);
  void watch_for_utf8(ByteView text, bool line_ends);

  std::unique_ptr<LineTranslator> inner_;
  bool utf8_;
  CliFile& file_;
  ByteString filtered_;
  ByteString joined_;
  /// The end of a piece where a sequence may go on in the next one.
  ByteString pending_;
  /// The column the next byte of the line goes to, from 0.
  std::uint64_t column_ = 0;
  bool at_line_start_ = true;
  std::uint64_t sequences_ = 0;
  std::uint64_t first_sequence_line_ = 0;
  // The code page 437 reading's watch: undecided while every line so far was
  // valid UTF-8. A character a piece ends inside waits in watch_tail_.
  bool still_utf8_ = true;
  bool beyond_ascii_ = false;
  bool byte_order_mark_ = false;
  ByteString watch_tail_;
  /// Each TAB that recodable() last took, in order: where it lies in the
  /// bytes it was shown, and the spaces it becomes; the bytes they add in
  /// all, and the run with them in place of its TABs.
  struct RunTab {
    std::size_t at;
    std::uint8_t spaces;
  };
  std::vector<RunTab> run_tabs_;
  std::size_t tab_extra_ = 0;
  ByteString expanded_;
  /// The bit maps of tab_marks over what tab_stops() looks at.
  std::vector<std::uint64_t> marks_;
};

}  // namespace dusmeri
