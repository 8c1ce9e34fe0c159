#pragma once

#include <cstddef>
#include <cstdint>

#include "chars/byte_string.h"
#include "core/byte_kernels.h"
#include "core/run_context.h"
#include "core/run_profile.h"
#include "core/translation_cache.h"

class LineReader;
class LineWriter;
class ProgressTicker;

/// Where an output line is built: `room` bytes at `data`, with StringPool::kSlack
/// bytes more behind them that fast stores may scribble on.
struct OutputPlace {
  char* data;
  std::size_t room;
};

/// The place of the output line of an input line of `input_length` bytes: right
/// after it in the run's string memory, where the input line is counted to lie.
/// The room is 0 for a line that leaves none.
OutputPlace output_place(StringPool& pool, std::size_t input_length);

/// Builds the output line of one input line at `place`: for each byte a tick (when
/// there is a ticker), then its translation. Fails with error 5 when the output
/// line would pass 32,767 bytes, and with error 14 when it would pass the room of
/// its place.
ByteView translate_line(const TranslationCache& cache, ByteView line, OutputPlace place,
                        ProgressTicker* ticker);

/// Turns one input line into its output line.
class LineTranslator {
 public:
  virtual ~LineTranslator() = default;
  /// The output line of `line`, valid until the next call. Where the caller
  /// gives a `ticker` (the dialogue, for its progress dots), every byte of the
  /// line is counted on it; the command line gives none. Where the run holds
  /// whole lines, an output line that is too long fails as translate_line says.
  virtual ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) = 0;
  /// The output of a piece of a line that goes on in the next piece (a line too
  /// long to hold whole, where the run allows one). By default as translate: a
  /// translation that keeps nothing from one line to the next needs no more.
  virtual ByteView translate_piece(RunContext& run, ByteView piece, ProgressTicker* ticker) {
    return translate(run, piece, ticker);
  }
  /// The table behind translate() when it is exactly translate_line through one
  /// cache and does nothing else; then convert_lines may build the output line
  /// straight into the writer's block. nullptr otherwise.
  virtual const TranslationCache* plain_cache() const { return nullptr; }
  /// The bytes for which translate() does more than plain_cache(): a line
  /// that holds one goes through translate(), the others through the table.
  /// Asked again before each run of lines, so it may change as lines go by.
  /// By default none.
  virtual ByteBreaks table_breaks() const { return {}; }
  /// Where a run of whole lines is first recoded into bytes of plain_cache()'s
  /// (dusmeri -u: UTF-8 into code page 437, a byte per character; dusmeri's
  /// TABs into spaces): then table_breaks() does not end a run, and
  /// recodable() says how far a run may go instead. By default none.
  virtual bool recodes_runs() const { return false; }
  /// How many bytes from the start of `ahead` (the reader's block, as far as
  /// a run may reach) the recoding takes at once, ending before the first
  /// byte it leaves to translate(); the run ends before the line that holds
  /// it. The recoding of every whole line within them is at most
  /// `ahead.size()` bytes, so that the run's output fits where a run's goes.
  virtual std::size_t recodable(ByteView ahead) { return ahead.size(); }
  /// The recoded bytes of `lines`, whole lines from the start of the view
  /// recodable() was last given and within what it took; valid until the next
  /// call of any member.
  virtual ByteView recode_run(ByteView lines) { return lines; }
  /// The translation of `lines` (as recode_run takes them) through `table`,
  /// the run's table, into `out`; returns its length. `out` has room for the
  /// bytes recodable() was shown times table.max_length(), and kTranslateSlack
  /// bytes of scratch room behind them. By default the recoded bytes through
  /// the table; a recoding that only widens bytes (a TAB into spaces) may put
  /// the translations of its parts straight into the output instead.
  virtual std::size_t translate_run(const TranslationCache& table, ByteView lines,
                                    std::uint8_t* out);
};

/// The translation of a profile: every byte through the table of its 256 answers,
/// built in the run's string memory where the run holds whole lines, and in a
/// buffer of its own, as long as it needs, where it does not. The cache must
/// outlive the translator.
class CachedLineTranslator final : public LineTranslator {
 public:
  explicit CachedLineTranslator(const TranslationCache& cache) : cache_(cache) {}
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override;
  const TranslationCache* plain_cache() const override { return &cache_; }

 private:
  const TranslationCache& cache_;
  ByteString out_;
};

/// Converts the whole input, the one loop of every way the programs run: read a
/// line, translate it, write it, until the data end; always at least one line.
/// Before each block of input is read it ends the run if a terminating signal has
/// arrived, and lets the progress dots reach the console (before a read that may
/// wait, and from a disk file a few times a second). Every failure throws its
/// RunFailure. A line that comes in pieces is written piece by piece, its line
/// end after the last. Returns the number of lines; `lines_done`, when given,
/// holds the number of lines written so far at every moment, so that a failure
/// can name the line it met.
std::uint64_t convert_lines(RunContext& run, LineReader& reader, LineTranslator& translator,
                            LineWriter& writer, ProgressTicker* ticker,
                            std::uint64_t* lines_done = nullptr);
