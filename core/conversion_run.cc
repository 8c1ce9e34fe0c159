#include "core/conversion_run.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "core/byte_kernels.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/progress_ticker.h"
#include "core/run_failure.h"
#include "core/translation_cache.h"

namespace {

// How often the progress dots of a disk file go to the console: often enough to
// look continuous, rarely enough that printing them costs nothing.
constexpr std::uint64_t kDotsEveryMs = 40;
// The clock is looked at before one read in this many from a disk file, not
// before each: a look costs as much as a tenth of the work on a block of the
// dialogue, and 16 of its blocks take far less than a millisecond.
constexpr unsigned kReadsPerClockLook = 16;

// Between the blocks of the input: a pending signal ends the run, and the dots
// counted so far reach the console. Before a read that may wait, the lines
// converted so far reach an output that is a stream, so that neither its reader
// nor a signal during the wait finds them held back.
class BlockGate final : public ReadObserver {
 public:
  BlockGate(const platform::SignalWatch& signals, platform::Clock& clock, LineWriter& writer,
            ProgressTicker* ticker)
      : signals_(signals), clock_(clock), writer_(writer), ticker_(ticker) {}

  void before_read(bool may_wait) override {
    stop_if_signalled(signals_);
    if (may_wait) writer_.flush_stream();
    if (!ticker_) return;
    if (may_wait) {
      ticker_->show();
      return;
    }
    if (reads_to_look_ > 0) {
      --reads_to_look_;
      return;
    }
    reads_to_look_ = kReadsPerClockLook - 1;
    if (const std::uint64_t now = clock_.monotonic_ms(); now - dots_shown_ms_ >= kDotsEveryMs) {
      dots_shown_ms_ = now;
      ticker_->show();
    }
  }

 private:
  const platform::SignalWatch& signals_;
  platform::Clock& clock_;
  LineWriter& writer_;
  ProgressTicker* ticker_;
  std::uint64_t dots_shown_ms_ = 0;
  unsigned reads_to_look_ = 0;  // the first read looks
};

void tick(ProgressTicker* ticker, std::size_t bytes) {
  if (ticker) ticker->tick(bytes);
}

}  // namespace

OutputPlace output_place(StringPool& pool, std::size_t input_length) {
  // A line handed out from the reader's block takes the same room in this count
  // as one built in the string memory. The reader never hands out a line that
  // leaves no room, but the count holds for any length.
  if (input_length >= StringPool::kBytes) {
    return {reinterpret_cast<char*>(pool.bytes.data()) + StringPool::kBytes, 0};
  }
  return {reinterpret_cast<char*>(pool.bytes.data()) + input_length,
          StringPool::kBytes - input_length};
}

ByteView CachedLineTranslator::translate(RunContext& run, ByteView line, ProgressTicker* ticker) {
  if (run.whole_lines) {
    return translate_line(cache_, line, output_place(run.pool, line.size()), ticker);
  }
  // No limit: the output has all the room it can need, and the scratch room
  // of the fast stores behind it.
  out_.resize(line.size() * cache_.max_length() + kTranslateSlack);
  const std::size_t length =
      translate_bytes(cache_, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
                      reinterpret_cast<std::uint8_t*>(out_.data()));
  tick(ticker, line.size());
  return {out_.data(), length};
}

std::size_t LineTranslator::translate_run(const TranslationCache& table, ByteView lines,
                                          std::uint8_t* out) {
  const ByteView recoded = recode_run(lines);
  return translate_bytes(table, reinterpret_cast<const std::uint8_t*>(recoded.data()),
                         recoded.size(), out);
}

ByteView translate_line(const TranslationCache& cache, ByteView line, OutputPlace place,
                        ProgressTicker* ticker) {
  char* out = place.data;
  const std::size_t limit =
      place.room < StringPool::kMaxOutputLine ? place.room : StringPool::kMaxOutputLine;
  const auto* in = reinterpret_cast<const std::uint8_t*>(line.data());
  std::size_t length = 0;

  if (line.size() * cache.max_length() <= limit) {
    // Whatever the bytes, the output fits: no check per byte.
    length = translate_bytes(cache, in, line.size(), reinterpret_cast<std::uint8_t*>(out));
    tick(ticker, line.size());
    return {out, length};
  }

  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::size_t n = cache.length(in[i]);
    if (length + n > limit) {
      tick(ticker, i + 1);  // the failing byte was counted before it was translated
      const bool too_long = length + n > StringPool::kMaxOutputLine;
      fail(too_long ? kErrLineTooLong : kErrStringMemory,
           too_long ? Site::output_line : Site::string_memory);
    }
    std::memcpy(out + length, cache.data(in[i]), n);
    length += n;
  }
  tick(ticker, line.size());
  return {out, length};
}

std::uint64_t convert_lines(RunContext& run, LineReader& reader, LineTranslator& translator,
                            LineWriter& writer, ProgressTicker* ticker, std::uint64_t* lines_done) {
  BlockGate gate(run.signals, run.clock, writer, ticker);
  reader.set_observer(&gate);
  // Asked once: with a plain table, a line whose output cannot break a limit
  // goes straight into the writer's block, with no copy and no check per byte.
  const TranslationCache* const cache = translator.plain_cache();
  const std::size_t max_length = cache ? cache->max_length() : 0;
  // And where the lines lie whole in the reader's block, a run of them goes in
  // one translation, through a table in which the input's line ends become the
  // output's: CR gives the line end, and the LF of a CR LF nothing. Where LF
  // ends a line too, a run of lone line ends has a second table, in which CR
  // and LF each give the line end.
  const TranslationCache* by_runs = nullptr;
  const TranslationCache* by_lone_runs = nullptr;
  std::size_t run_bytes = 0;
  if (cache && writer.line_place(0) != nullptr) {
    const ByteString& line_end = writer.line_end();
    by_runs = &cache->with_line_ends(line_end, false);
    std::size_t most = by_runs->max_length();
    if (reader.lf_ends_line()) {
      by_lone_runs = &cache->with_line_ends(line_end, true);
      if (by_lone_runs->max_length() > most) most = by_lone_runs->max_length();
    }
    if (most == 0) most = 1;
    run_bytes = (LineWriter::kSpillBytes - line_end.size()) / most;
  }
  std::uint64_t lines = 0;
  for (;;) {
    if (by_runs) {
      // Each line of the run is shorter than run_bytes, so no output line can
      // reach a limit; the writer's spill room holds the whole run.
      std::size_t taken = 0;
      std::size_t data_bytes = 0;
      bool lone_ends = false;
      std::size_t most_bytes = run_bytes;
      // A line that holds a byte the table does not cover ends the run before
      // it; where the run is recoded first, the recoding says where the run
      // ends instead, and its recoded bytes stay within the bytes it is shown.
      const bool recoded = translator.recodes_runs();
      const ByteBreaks breaks = recoded ? ByteBreaks{} : translator.table_breaks();
      std::size_t look = 0;
      if (breaks.any() || recoded) {
        const ByteView ahead = reader.block_ahead();
        look = ahead.size() < run_bytes ? ahead.size() : run_bytes;
        most_bytes = recoded ? translator.recodable(ahead.substr(0, look))
                             : first_break(reinterpret_cast<const std::uint8_t*>(ahead.data()),
                                           look, breaks);
      }
      const ByteView whole = reader.take_lines(most_bytes, taken, data_bytes, lone_ends);
      if (taken > 0) {
        // Lone line ends come only where LF ends a line, which made their table.
        assert(!lone_ends || by_lone_runs != nullptr);
        const TranslationCache& table = lone_ends ? *by_lone_runs : *by_runs;
        tick(ticker, data_bytes);
        if (recoded) {
          // The recoded run is at most the bytes recodable() was shown.
          std::uint8_t* place = writer.line_place(look * table.max_length());
          writer.commit_bytes(translator.translate_run(table, whole, place));
        } else {
          std::uint8_t* place = writer.line_place(whole.size() * table.max_length());
          writer.commit_bytes(translate_bytes(
              table, reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size(), place));
        }
        lines += taken;
        if (lines_done) *lines_done = lines;
        stop_if_signalled(run.signals);
        // A run ends at the block's last line end: the line that crosses the
        // end of the block joins the next run.
        reader.top_up();
        if (reader.at_end()) break;
        continue;
      }
      // The same after a line that went by read_line.
      if (reader.top_up()) continue;
    }
    const ByteView line = reader.read_line();
    if (reader.line_continues()) {
      // A piece of a long line: its output goes out as it is, and the line
      // goes on in the next piece.
      writer.write_bytes(translator.translate_piece(run, line, ticker));
      continue;
    }
    // A last line the input leaves open may stay open in the output too.
    const bool open_end = !reader.line_ended() && writer.open_end_kept();
    const std::size_t most = line.size() * max_length;
    std::uint8_t* place = nullptr;
    // Where no limit can be met on the way: the line and its output fit in the
    // string memory side by side, and the output passes no line limit.
    if (cache && most <= StringPool::kMaxOutputLine && line.size() + most <= StringPool::kBytes) {
      const ByteBreaks breaks = translator.table_breaks();
      // With `all`, even an empty line goes through translate().
      if (!breaks.any() ||
          (!breaks.all && first_break(reinterpret_cast<const std::uint8_t*>(line.data()),
                                      line.size(), breaks) == line.size())) {
        place = writer.line_place(most);
      }
    }
    if (place) {
      const std::size_t length = translate_bytes(
          *cache, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), place);
      tick(ticker, line.size());
      if (open_end) {
        writer.commit_bytes(length);
      } else {
        writer.commit_line(length);
      }
    } else if (open_end) {
      writer.write_bytes(translator.translate(run, line, ticker));
    } else {
      writer.write_line(translator.translate(run, line, ticker));
    }
    ++lines;
    if (lines_done) *lines_done = lines;
    stop_if_signalled(run.signals);
    if (reader.at_end()) break;
  }
  reader.set_observer(nullptr);
  return lines;
}
