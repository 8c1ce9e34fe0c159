#include "dusmeri/pc_line_filter.h"

#include <cassert>
#include <cstring>
#include <string>

#include "chars/cp437.h"
#include "dusmeri/escape_sequences.h"

namespace dusmeri {
namespace {

constexpr char kTab = '\t';
constexpr std::uint64_t kTabStop = 8;
constexpr ByteView kByteOrderMark = "\xEF\xBB\xBF";
// A sequence a piece ends inside waits for the next piece up to this length,
// the longest a sequence may be; so a stray ESC cannot hold a line in memory.
constexpr std::size_t kLongestPendingSequence = kLongestControlString;
constexpr std::size_t kLongestUtf8 = 4;

bool is_continuation_byte(char c) {
  return (to_byte(c) & 0xC0) == 0x80;
}

// Where the first byte from 128 up is, or the size; eight bytes at a time, for
// the watch runs over every line of a file of ASCII.
std::size_t first_non_ascii(ByteView text, std::size_t from) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < text.size() && to_byte(text[i]) < 0x80) ++i;
  return i;
}

// The columns the bytes p[0, n) take: one for each byte from 32 up, but for
// the later bytes of a UTF-8 character where `utf8`. Eight bytes at a time,
// as the exact zero-byte test finds the bytes below 32 (their top three bits
// clear) and the later UTF-8 bytes (top two bits 10).
std::uint64_t columns_in(const char* p, std::size_t n, bool utf8) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; };
  std::uint64_t columns = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    std::uint64_t none = zero_bytes(w & 0xE0E0E0E0E0E0E0E0ULL);
    if (utf8) none |= zero_bytes((w & 0xC0C0C0C0C0C0C0C0ULL) ^ kHigh);
    // A 1 in each byte that takes no column, summed into the top byte.
    columns += 8 - (((none >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < n; ++i)
    columns += to_byte(p[i]) >= 32 && !(utf8 && is_continuation_byte(p[i])) ? 1 : 0;
  return columns;
}

// Whether `text` could be the start of a UTF-8 character that more bytes end.
bool utf8_unfinished(ByteView text) {
  if (text.empty() || text.size() >= kLongestUtf8 || to_byte(text[0]) < 0xC2) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!is_continuation_byte(text[i])) return false;
  }
  return true;
}

// The place after the last CR or LF in p[from, at), or `from` when there is
// none: where the line that goes on at `at` starts. Eight bytes at a time
// from the back, by the exact zero-byte test.
std::size_t after_last_line_end(const char* p, std::size_t from, std::size_t at) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; };
  std::size_t k = at;
  for (; k - from >= 8; k -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + k - 8, sizeof w);
    const std::uint64_t ends = zero_bytes(w ^ (kOnes * '\r')) | zero_bytes(w ^ (kOnes * '\n'));
    // The last of them in memory is the highest byte of the word.
    if (ends != 0) return k - 8 + static_cast<std::size_t>(63 - __builtin_clzll(ends)) / 8 + 1;
  }
  while (k > from && p[k - 1] != '\r' && p[k - 1] != '\n') --k;
  return k;
}

}  // namespace

ByteString utf8_suggestion(bool byte_order_mark) {
  return ByteString(byte_order_mark ? "starts with a UTF-8 byte order mark"
                                    : "looks like UTF-8 text") +
         " but was read as code page 437; use -u to read it as UTF-8";
}

PcLineFilter::PcLineFilter(std::unique_ptr<LineTranslator> inner, bool utf8, CliFile& file)
    : inner_(std::move(inner)), utf8_(utf8), file_(file), still_utf8_(!utf8) {}

void PcLineFilter::finish() {
  if (sequences_ != 0) {
    file_.warn(std::to_string(sequences_) +
               (sequences_ == 1 ? " escape sequence was" : " escape sequences were") +
               " removed (the first at line " + std::to_string(first_sequence_line_) +
               "); --ansi draws an ANSI screen");
  }
  if (still_utf8_ && (beyond_ascii_ || byte_order_mark_)) {
    file_.warn(utf8_suggestion(byte_order_mark_));
  }
}

void PcLineFilter::watch_for_utf8(ByteView text, bool line_ends) {
  if (at_line_start_ && file_.line() == 1 &&
      text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    byte_order_mark_ = true;
  }
  std::size_t i = 0;
  if (!watch_tail_.empty()) {
    // The character the last piece ended inside, with the bytes that end it.
    const ByteString joined = watch_tail_ + ByteString(text.substr(0, kLongestUtf8));
    const Utf8Char c = decode_utf8(joined);
    if (c.code_point == 0 || c.length <= watch_tail_.size()) {
      still_utf8_ = false;
      return;
    }
    beyond_ascii_ = true;
    i = c.length - watch_tail_.size();
    watch_tail_.clear();
  }
  for (i = first_non_ascii(text, i); i < text.size(); i = first_non_ascii(text, i)) {
    const Utf8Char c = decode_utf8(text.substr(i));
    if (c.code_point == 0) {
      if (!line_ends && utf8_unfinished(text.substr(i))) {
        watch_tail_ = ByteString(text.substr(i));
        return;
      }
      still_utf8_ = false;
      return;
    }
    beyond_ascii_ = true;
    i += c.length;
  }
}

ByteBreaks PcLineFilter::table_breaks() const {
  ByteBreaks breaks;
  if (!at_line_start_ || !pending_.empty() || !watch_tail_.empty()) {
    breaks.all = true;
    return breaks;
  }
  breaks.a = static_cast<std::uint8_t>(kEscape);
  breaks.b = static_cast<std::uint8_t>(kTab);
  // And whatever the inner translation does more for than its table.
  const ByteBreaks inner = inner_->table_breaks();
  breaks.high = still_utf8_ || inner.high;
  breaks.all = inner.all;
  return breaks;
}

std::size_t PcLineFilter::recodable(ByteView ahead) {
  run_tabs_.clear();
  tab_extra_ = 0;
  if (!at_line_start_ || !pending_.empty() || !watch_tail_.empty()) return 0;
  const bool inner_recodes = inner_->recodes_runs();
  const ByteBreaks inner = inner_->table_breaks();
  if (inner.all) return 0;
  // The run stops at what the filter must see: an ESC, and while the watch
  // is undecided, a byte from 128 up; and at what the inner translation does
  // more for than its table, where it does not recode runs itself. TABs are
  // found on the way.
  const ByteBreaks stops{.a = static_cast<std::uint8_t>(kEscape),
                         .b = static_cast<std::uint8_t>(kTab),
                         .high = still_utf8_ || (inner.high && !inner_recodes)};
  const auto* p = reinterpret_cast<const std::uint8_t*>(ahead.data());
  const std::size_t bound = ahead.size();
  // Each TAB's column is counted as the line by line filter counts it, from
  // the start of its line (after the last CR or LF: every one in a run of
  // dusmeri's is a line end) or on from the TAB before it in the line.
  std::size_t counted = 0;  // the place up to which `column` is counted
  std::uint64_t column = 0;
  std::size_t i = first_break(p, bound, stops);
  while (i < bound && ahead[i] == kTab) {
    const std::size_t start = after_last_line_end(ahead.data(), counted, i);
    if (start > counted) column = 0;
    column += columns_in(ahead.data() + start, i - start, utf8_);
    const std::uint64_t spaces = kTabStop - column % kTabStop;
    // With its spaces the run would pass the bytes it may fill: it ends
    // before this line.
    if (i + tab_extra_ + spaces > bound) break;
    column += spaces;
    tab_extra_ += static_cast<std::size_t>(spaces) - 1;
    run_tabs_.push_back({i, static_cast<std::uint8_t>(spaces)});
    counted = i + 1;
    i = counted + first_break(p + counted, bound - counted, stops);
  }
  // The bytes up to the stop and the spaces of the TABs in them fit the bound.
  std::size_t stop = i < bound - tab_extra_ ? i : bound - tab_extra_;
  // The inner recoding gives at most a byte for each byte it takes.
  if (inner_recodes) stop = inner_->recodable(ahead.substr(0, stop));
  return stop;
}

ByteView PcLineFilter::recode_run(ByteView lines) {
  const bool inner_recodes = inner_->recodes_runs();
  const ByteView in = inner_recodes ? inner_->recode_run(lines) : lines;
  if (run_tabs_.empty()) return in;
  // Room for the spaces, and for the whole word of eight spaces stored at
  // each TAB.
  expanded_.resize(in.size() + tab_extra_ + kTabStop);
  char* out = expanded_.data();
  std::size_t from = 0;
  const auto expand = [&](std::size_t at, std::uint8_t spaces) {
    std::memcpy(out, in.data() + from, at - from);
    out += at - from;
    std::memcpy(out, "        ", kTabStop);
    out += spaces;
    from = at + 1;
  };
  if (!inner_recodes) {
    // The TABs lie where recodable() found them; the lines may end before
    // the last of them.
    for (const RunTab& tab : run_tabs_) {
      if (tab.at >= in.size()) break;
      expand(tab.at, tab.spaces);
    }
  } else {
    // The recoding gives a TAB only for a TAB (every byte it makes of a
    // character from 128 up is 32 or more), so the TABs of `in` are those
    // recodable() found, in order.
    std::size_t tabs = 0;
    for (const void* found = std::memchr(in.data(), kTab, in.size()); found != nullptr;
         found = std::memchr(in.data() + from, kTab, in.size() - from)) {
      assert(tabs < run_tabs_.size());
      expand(static_cast<std::size_t>(static_cast<const char*>(found) - in.data()),
             run_tabs_[tabs++].spaces);
    }
  }
  std::memcpy(out, in.data() + from, in.size() - from);
  out += in.size() - from;
  return {expanded_.data(), static_cast<std::size_t>(out - expanded_.data())};
}

ByteView PcLineFilter::translate(RunContext& run, ByteView line, ProgressTicker* ticker) {
  return filter(run, line, ticker, true);
}

ByteView PcLineFilter::translate_piece(RunContext& run, ByteView piece, ProgressTicker* ticker) {
  return filter(run, piece, ticker, false);
}

ByteView PcLineFilter::filter(RunContext& run, ByteView text, ProgressTicker* ticker,
                              bool line_ends) {
  if (still_utf8_) watch_for_utf8(text, line_ends);
  at_line_start_ = line_ends;
  ByteView input = text;
  if (!pending_.empty()) {
    joined_ = pending_;
    joined_ += text;
    pending_.clear();
    input = joined_;
  }
  const auto pass_on = [&](ByteView out) {
    return line_ends ? inner_->translate(run, out, ticker)
                     : inner_->translate_piece(run, out, ticker);
  };
  if (input.find(kEscape) == ByteView::npos && input.find(kTab) == ByteView::npos) {
    if (line_ends) {
      column_ = 0;
    } else {
      column_ += columns_in(input.data(), input.size(), utf8_);
    }
    return pass_on(input);
  }
  filtered_.clear();
  EscapeScanner sequences(input);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  const ByteBreaks special{.a = static_cast<std::uint8_t>(kEscape),
                           .b = static_cast<std::uint8_t>(kTab)};
  for (std::size_t i = 0; i < input.size();) {
    const char c = input[i];
    if (c != kEscape && c != kTab) {
      // The bytes up to the next ESC or TAB go over at once. Control characters
      // (dropped later) take no column, and a character's later UTF-8 bytes
      // belong to its column.
      const std::size_t end = i + first_break(bytes + i, input.size() - i, special);
      filtered_.append(input.data() + i, end - i);
      column_ += columns_in(input.data() + i, end - i, utf8_);
      i = end;
      continue;
    }
    if (c == kEscape) {
      if (!line_ends && input.size() - i <= kLongestPendingSequence && sequences.unfinished_at(i)) {
        pending_ = ByteString(input.substr(i));
        break;
      }
      if (const std::size_t length = sequences.length_at(i); length != 0) {
        if (sequences_++ == 0) first_sequence_line_ = file_.line();
        i += length;
        continue;
      }
    }
    if (c == kTab) {
      const std::uint64_t spaces = kTabStop - column_ % kTabStop;
      filtered_.append(static_cast<std::size_t>(spaces), ' ');
      column_ += spaces;
      ++i;
      continue;
    }
    // An ESC that starts no sequence: a control character, dropped later,
    // which takes no column.
    filtered_ += c;
    ++i;
  }
  if (line_ends) column_ = 0;
  return pass_on(filtered_);
}

}  // namespace dusmeri
