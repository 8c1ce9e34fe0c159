#include "dusmeri/pc_line_filter.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <string>

#include "chars/cp437.h"
#include "core/tab_marks.h"
#include "dusmeri/escape_sequences.h"

namespace dusmeri {
namespace {

constexpr char kTab = '\t';
constexpr auto kTabByte = static_cast<std::uint8_t>(kTab);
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

// The place after the last line end marked in `ends` in [from, at), or `from`
// when there is none: where the line that goes on at `at` starts. A line
// rarely reaches back past the word before.
std::size_t after_last_end(const std::uint64_t* ends, std::size_t from, std::size_t at) {
  std::size_t w = at / 64;
  std::uint64_t bits = ends[w] & ((std::uint64_t{1} << (at % 64)) - 1);
  while (bits == 0) {
    if (w * 64 <= from) return from;
    bits = ends[--w];
  }
  const std::size_t last = w * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
  return last >= from ? last + 1 : from;
}

// The bits set in `v`: the processor's count where the build may use it, else
// by halves, quarters and so on.
std::size_t ones(std::uint64_t v) {
#if defined(__POPCNT__)
  return static_cast<std::size_t>(std::popcount(v));
#else
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((v * 0x0101010101010101ULL) >> 56);
#endif
}

// The bits of `bits` set in [from, at).
std::size_t bits_in(const std::uint64_t* bits, std::size_t from, std::size_t at) {
  if (from == at) return 0;
  const std::size_t first = from / 64;
  const std::size_t last = (at - 1) / 64;
  const std::uint64_t head = ~std::uint64_t{0} << (from % 64);
  const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (at - 1) % 64);
  if (first == last) return ones(bits[first] & head & tail);
  std::size_t count = ones(bits[first] & head);
  for (std::size_t w = first + 1; w < last; ++w) {
    count += ones(bits[w]);
  }
  return count + ones(bits[last] & tail);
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
  // more for than its table, where it does not recode runs itself.
  const bool high = still_utf8_ || (inner.high && !inner_recodes);
  const auto* p = reinterpret_cast<const std::uint8_t*>(ahead.data());
  const std::size_t bound = ahead.size();
  std::size_t i =
      first_break(p, bound, {.a = static_cast<std::uint8_t>(kEscape), .b = kTabByte, .high = high});
  if (i < bound && ahead[i] == kTab) i = tab_stops(ahead, i, high);
  // The bytes up to the stop and the spaces of the TABs in them fit the bound.
  std::size_t stop = i < bound - tab_extra_ ? i : bound - tab_extra_;
  // The inner recoding gives at most a byte for each byte it takes.
  if (inner_recodes) stop = inner_->recodable(ahead.substr(0, stop));
  return stop;
}

std::size_t PcLineFilter::tab_stops(ByteView ahead, std::size_t first_tab, bool high) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(ahead.data());
  const std::size_t bound = ahead.size();
  // The run's stop past its first TAB; one scan marks the TABs, line ends and
  // the bytes that take no column before it, so that each TAB's column is a
  // count of bits.
  const std::size_t end =
      first_tab + first_break(p + first_tab, bound - first_tab,
                              {.a = static_cast<std::uint8_t>(kEscape), .high = high});
  const std::size_t words = (end + 63) / 64;
  // Each map has a zero word in front, so that the word before any place's
  // is there: place x is bit x % 64 of word x / 64 + 1.
  marks_.resize(3 * (words + 1));
  std::uint64_t* const tabs = marks_.data();
  std::uint64_t* const ends = tabs + words + 1;
  std::uint64_t* const narrow = ends + words + 1;
  tabs[0] = ends[0] = narrow[0] = 0;
  tab_marks(p, end, utf8_, {tabs + 1, ends + 1, narrow + 1});
  // Each TAB's column is counted as the line by line filter counts it, from
  // the start of its line (after the last CR or LF: every one in a run of
  // dusmeri's is a line end) or on from the TAB before it in the line.
  std::size_t counted = 0;  // the place up to which `column` is counted
  std::uint64_t column = 0;
  for (std::size_t w = first_tab / 64; w < words; ++w) {
    std::uint64_t bits = tabs[w + 1];
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      // The bits of the word of `at` below it, and of the word before.
      const std::size_t top = w * 64;
      const std::uint64_t below = (std::uint64_t{1} << (at % 64)) - 1;
      const std::uint64_t ends_hi = ends[w + 1] & below;
      const std::uint64_t ends_lo = ends[w];
      // The place after the last line end among them, or 0 for none; picked
      // without a branch, as where a TAB's line starts comes at random.
      const std::size_t after_hi =
          top + 64 - static_cast<std::size_t>(__builtin_clzll(ends_hi | 1));
      const std::size_t after_lo = top - static_cast<std::size_t>(__builtin_clzll(ends_lo | 1));
      std::size_t after_end = ends_hi != 0 ? after_hi : after_lo;
      after_end = (ends_hi | ends_lo) != 0 ? after_end : 0;
      std::size_t start = after_end > counted ? after_end : counted;
      // A long line: its start may lie further back.
      if ((ends_hi | ends_lo) == 0 && counted + 64 < top) {
        start = after_last_end(ends + 1, counted, at);
      }
      column = start > counted ? 0 : column;
      std::size_t narrow_bytes = 0;
      if (start + 64 >= top) {
        const std::uint64_t hi =
            narrow[w + 1] & below & (start > top ? ~0ULL << (start - top) : ~0ULL);
        const std::uint64_t lo = start < top ? narrow[w] & (~0ULL << (start + 64 - top)) : 0;
        narrow_bytes = ones(hi) + ones(lo);
      } else {
        narrow_bytes = bits_in(narrow + 1, start, at);
      }
      column += (at - start) - narrow_bytes;
      const std::uint64_t spaces = kTabStop - column % kTabStop;
      // With its spaces the run would pass the bytes it may fill: it ends
      // before this line.
      if (at + tab_extra_ + spaces > bound) return at;
      column += spaces;
      tab_extra_ += static_cast<std::size_t>(spaces) - 1;
      run_tabs_.push_back({at, static_cast<std::uint8_t>(spaces)});
      counted = at + 1;
    }
  }
  return end;
}

template <typename Part, typename Spaces>
void PcLineFilter::expand_run(ByteView in, bool inner_recodes, Part part, Spaces spaces) const {
  std::size_t from = 0;
  if (!inner_recodes) {
    // The TABs lie where recodable() found them; the lines may end before
    // the last of them.
    for (const RunTab& tab : run_tabs_) {
      if (tab.at >= in.size()) break;
      part(in.substr(from, tab.at - from));
      spaces(tab.spaces);
      from = tab.at + 1;
    }
  } else {
    // The recoding gives a TAB only for a TAB (every byte it makes of a
    // character from 128 up is 32 or more), so the TABs of `in` are those
    // recodable() found, in order.
    std::size_t tabs = 0;
    for (const void* found = std::memchr(in.data(), kTab, in.size()); found != nullptr;
         found = std::memchr(in.data() + from, kTab, in.size() - from)) {
      assert(tabs < run_tabs_.size());
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - in.data());
      part(in.substr(from, at - from));
      spaces(run_tabs_[tabs++].spaces);
      from = at + 1;
    }
  }
  part(in.substr(from));
}

ByteView PcLineFilter::recode_run(ByteView lines) {
  const bool inner_recodes = inner_->recodes_runs();
  const ByteView in = inner_recodes ? inner_->recode_run(lines) : lines;
  if (run_tabs_.empty()) return in;
  // Room for the spaces, and for the whole word of eight spaces stored at
  // each TAB.
  expanded_.resize(in.size() + tab_extra_ + kTabStop);
  char* out = expanded_.data();
  expand_run(
      in, inner_recodes,
      [&](ByteView part) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
      },
      [&](std::uint8_t spaces) {
        std::memcpy(out, "        ", kTabStop);
        out += spaces;
      });
  return {expanded_.data(), static_cast<std::size_t>(out - expanded_.data())};
}

std::size_t PcLineFilter::translate_run(const TranslationCache& table, ByteView lines,
                                        std::uint8_t* out) {
  const bool inner_recodes = inner_->recodes_runs();
  const ByteView in = inner_recodes ? inner_->recode_run(lines) : lines;
  const auto translate = [&table](ByteView part, std::uint8_t* to) {
    return translate_bytes(table, reinterpret_cast<const std::uint8_t*>(part.data()), part.size(),
                           to);
  };
  if (run_tabs_.empty()) return translate(in, out);
  // Each part between TABs is translated where it goes in the output, and
  // each TAB's spaces are the space's translation after it: the run is never
  // copied with its spaces in. A space of one byte goes as a word of eight,
  // which the scratch room behind the output holds.
  const std::size_t space_length = table.length(' ');
  const char* const space = table.data(' ');
  std::uint64_t eight_spaces = 0;
  if (space_length == 1) eight_spaces = 0x0101010101010101ULL * to_byte(space[0]);
  std::uint8_t* at = out;
  expand_run(
      in, inner_recodes, [&](ByteView part) { at += translate(part, at); },
      [&](std::uint8_t spaces) {
        if (space_length == 1) {
          std::memcpy(at, &eight_spaces, sizeof eight_spaces);
          at += spaces;
          return;
        }
        for (std::uint8_t k = 0; k < spaces; ++k) {
          std::memcpy(at, space, space_length);
          at += space_length;
        }
      });
  return static_cast<std::size_t>(at - out);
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
