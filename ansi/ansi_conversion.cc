#include "ansi/ansi_conversion.h"

#include <string>

#include "ansi/ansi_terminal.h"
#include "ansi/cbm_screen_writer.h"
#include "failure/failure.h"

namespace ansi {
namespace {

// The bytes drawn between two looks at a pending signal.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
constexpr char kEndOfText = '\x1A';

[[noreturn]] void fail_utf8(const Utf8Error& error) {
  fail_file("line " + std::to_string(error.line) + ", column " + std::to_string(error.column) +
            ": invalid UTF-8");
}

[[noreturn]] void fail_too_tall(int rows) {
  fail_file("the screen is taller than " + std::to_string(rows) + " rows");
}

}  // namespace

AnsiScreenReader::AnsiScreenReader(AnsiOptions options)
    : options_(std::move(options)), decoder_(options_.utf8) {}

AnsiScreenReader::~AnsiScreenReader() = default;

void AnsiScreenReader::feed(ByteView bytes) {
  const ByteView text = text_part(tail_.take(bytes));
  if (terminal_) {
    draw(text);
  } else {
    // Room for all that is held at once: a string grown by doubling would
    // copy it, and reach twice its size. Pages not yet written are not
    // taken from the system.
    if (held_.capacity() < kHeldScreenBytes) held_.reserve(kHeldScreenBytes + text.size());
    held_.append(text);
    if (held_.size() > kHeldScreenBytes) {
      // Too long to wait for the record: drawn as most screens are.
      start_drawing(std::nullopt);
      draw(held_);
      held_ = {};
    }
  }
}

// What of `bytes` is the screen's text: the text ends at the first Ctrl-Z.
ByteView AnsiScreenReader::text_part(ByteView bytes) {
  if (text_ended_) return {};
  const std::size_t end = bytes.find(kEndOfText);
  if (end == ByteView::npos) return bytes;
  text_ended_ = true;
  return bytes.substr(0, end);
}

void AnsiScreenReader::start_drawing(const std::optional<Sauce>& sauce) {
  ScreenRules rules;
  rules.max_rows = options_.max_rows;
  if (sauce) {
    if (sauce->width > 0) rules.width = sauce->width;
    rules.ice_colours = sauce->ice_colours;
  }
  rules.codes = options_.codes ? *options_.codes : detect_colour_codes(held_);
  result_.codes = rules.codes;
  drawn_with_ = Sauce{rules.width, rules.ice_colours};
  terminal_ = std::make_unique<AnsiTerminal>(rules);
}

void AnsiScreenReader::draw(ByteView text) {
  for (std::size_t start = 0; start < text.size(); start += kPieceBytes) {
    if (start > 0 && options_.between_pieces) options_.between_pieces();
    characters_.clear();
    if (!decoder_.decode(text.substr(start, kPieceBytes), characters_)) {
      fail_utf8(*decoder_.error());
    }
    draw_characters(characters_);
  }
}

// Draws characters, each the CBM screen cannot show replaced by its stand-in.
void AnsiScreenReader::draw_characters(std::u32string_view text) {
  std::u32string_view drawn = text;
  if (options_.utf8 && options_.stand_in) {
    drawn_.clear();
    std::u32string letters;
    for (const char32_t c : text) {
      letters.clear();
      if (c >= 0x80 && options_.stand_in(c, letters)) {
        if (!letters.empty()) {
          drawn_ += letters;
        } else {
          if (result_.dropped.count++ == 0) {
            result_.dropped.line = line_;
            result_.dropped.column = column_;
          }
          drawn_.push_back(c);
        }
      } else {
        drawn_.push_back(c);
      }
      if (c == kLineFeed) {
        ++line_;
        column_ = 1;
      } else {
        ++column_;
      }
    }
    drawn = drawn_;
  }
  if (!terminal_->write(drawn)) fail_too_tall(options_.max_rows);
}

AnsiConversion AnsiScreenReader::finish() {
  const ByteView rest = tail_.finish();
  const std::optional<Sauce>& sauce = tail_.sauce();
  if (!terminal_) {
    if (sauce && sauce->width > kMaxScreenWidth) {
      fail_file("its SAUCE record asks for " + std::to_string(sauce->width) +
                " columns, more than the " + std::to_string(kMaxScreenWidth) +
                " of the widest screen drawn; not converted");
    }
    start_drawing(sauce);
    draw(held_);
    held_ = {};
  } else if (sauce && ((sauce->width > 0 ? sauce->width : 80) != drawn_with_->width ||
                       sauce->ice_colours != drawn_with_->ice_colours)) {
    result_.record_not_followed = sauce;
  }
  draw(text_part(rest));
  if (!decoder_.finish()) fail_utf8(*decoder_.error());
  if (!terminal_->finish()) fail_too_tall(options_.max_rows);
  if (options_.between_pieces) options_.between_pieces();
  result_.sequences_too_long = terminal_->sequences_too_long();
  if (!options_.utf8) result_.utf8_hint = decoder_.hint();
  result_.plan = plan_cbm_screen(terminal_->canvas(), options_.plan);
  result_.cbm = write_cbm_screen(result_.plan, options_.clear);
  return std::move(result_);
}

AnsiConversion convert_ansi_screen(ByteView file, const AnsiOptions& options) {
  AnsiScreenReader reader(options);
  reader.feed(file);
  return reader.finish();
}

}  // namespace ansi
