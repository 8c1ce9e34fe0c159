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

// The columns of p[from, at) that belong to the line going on at `at`: those
// after the last CR or LF in them (`line_start` set: every CR and LF in a run
// of dusmeri's ends a line), or all of them (`line_start` cleared). Counted
// back from `at` eight bytes at a time: a word without a byte below 32 (CR
// and LF among them) is all one column a byte, but for the later bytes of a
// UTF-8 character where `utf8`.
std::uint64_t columns_back(const char* p, std::size_t from, std::size_t at, bool utf8,
                           bool& line_start) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; };
  // The bytes flagged in `marks` (bit 7 of each), summed.
  auto count = [](std::uint64_t marks) { return ((marks >> 7) * kOnes) >> 56; };
  std::uint64_t columns = 0;
  std::size_t k = at;
  for (; k - from >= 8; k -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + k - 8, sizeof w);
    const std::uint64_t below_32 = zero_bytes(w & 0xE0E0E0E0E0E0E0E0ULL);
    std::uint64_t none = below_32;
    if (utf8) none |= zero_bytes((w & 0xC0C0C0C0C0C0C0C0ULL) ^ kHigh);
    if (below_32 != 0) {
      const std::uint64_t ends = zero_bytes(w ^ (kOnes * '\r')) | zero_bytes(w ^ (kOnes * '\n'));
      if (ends != 0) {
        // The last of them in memory is the highest byte of the word; the
        // bytes above it are the line's.
        const auto last = static_cast<unsigned>(63 - __builtin_clzll(ends)) / 8;
        const std::uint64_t above = last == 7 ? 0 : ~std::uint64_t{0} << (8 * last + 8);
        line_start = true;
        return columns + (7 - last) - count(none & above);
      }
    }
    columns += 8 - count(none);
  }
  for (; k > from; --k) {
    const char c = p[k - 1];
    if (c == '\r' || c == '\n') {
      line_start = true;
      return columns;
    }
    columns += to_byte(c) >= 32 && !(utf8 && is_continuation_byte(c)) ? 1 : 0;
  }
  line_start = false;
  return columns;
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
    bool line_start = false;
    const std::uint64_t columns = columns_back(ahead.data(), counted, i, utf8_, line_start);
    column = line_start ? columns : column + columns;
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
