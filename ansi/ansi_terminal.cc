#include "ansi/ansi_terminal.h"

#include <unicode/uchar.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <climits>

#include "ansi/screen_text.h"
#include "chars/cp437.h"
#include "platform/shared_library.h"

namespace ansi {
namespace {

// The longest control sequence taken; a longer one is no sequence the PC knows.
constexpr std::size_t kMaxSequence = 256;
// A number larger than any screen's rows or columns, where counting stops.
constexpr long kLargestNumber = 99999;

constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;

// BBS "ANSI music": ESC [ M (or N) and the notes, up to SO (14, shown as ♫).
constexpr char32_t kMusicEnd = 0x266B;
constexpr std::size_t kMaxMusic = 1024;

constexpr char32_t kStringIntroducers[] = {U']', U'P', U'X', U'^', U'_'};

bool is_parameter(char32_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate(char32_t c) {
  return c >= 0x20 && c <= 0x2F;
}
bool is_final(char32_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// The columns a glyph takes on the PC's screen: two for the wide forms of East
// Asian scripts, none for a combining mark (drawn on the glyph before it, and
// not a cell of its own), one for any other.
// ICU's character properties are loaded at the first glyph from U+0300 on, so
// that a run that meets none does not carry ICU's pages; its entry points
// carry the version of the headers this is built with (u_charType_72). Where
// the library cannot be loaded, every glyph takes one column.
#define CBMTEXT_ICU_NAME_OF(x) #x
#define CBMTEXT_ICU_NAME(x) CBMTEXT_ICU_NAME_OF(x)

struct IcuProperties {
  using CharTypeFn = std::int8_t (*)(UChar32);
  using IntPropertyFn = std::int32_t (*)(UChar32, UProperty);
  CharTypeFn char_type = nullptr;
  IntPropertyFn int_property = nullptr;
};

const IcuProperties& icu_properties() {
  static const IcuProperties loaded = [] {
    constexpr const char* kLibrary = "libicuuc.so." CBMTEXT_ICU_NAME(U_ICU_VERSION_MAJOR_NUM);
    IcuProperties p;
    p.char_type = reinterpret_cast<IcuProperties::CharTypeFn>(
        platform::library_symbol(kLibrary, CBMTEXT_ICU_NAME(u_charType)));
    p.int_property = reinterpret_cast<IcuProperties::IntPropertyFn>(
        platform::library_symbol(kLibrary, CBMTEXT_ICU_NAME(u_getIntPropertyValue)));
    if (p.char_type == nullptr || p.int_property == nullptr) p = {};
    return p;
  }();
  return loaded;
}

// Whether `c` is one of the PC's own glyphs: code page 437's, its control
// glyphs included. Each takes one column, as ICU has them, so that an ANSI
// screen in code page 437 (most of them) never loads ICU, whose libraries
// would add 2 MiB to the run.
bool is_pc_glyph(char32_t c) {
  if (cp437_byte_for(c) != 0) return true;
  for (int b = 1; b < 32; ++b) {
    if (cp437_control_glyph(static_cast<std::uint8_t>(b)) == c) return true;
  }
  return false;
}

int glyph_width(char32_t c) {
  if (c < 0x300 || is_pc_glyph(c)) return 1;
  const IcuProperties& icu = icu_properties();
  if (icu.char_type == nullptr) return 1;
  const auto u = static_cast<UChar32>(c);
  const auto category = static_cast<std::uint32_t>(U_MASK(icu.char_type(u)));
  if ((category & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0) return 0;
  const int east_asian = icu.int_property(u, UCHAR_EAST_ASIAN_WIDTH);
  return east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

AnsiTerminal::AnsiTerminal(ScreenRules rules) : rules_(rules), canvas_(rules.width) {}

bool AnsiTerminal::write(std::u32string_view text) {
  for (const char32_t c : text) {
    if (overflowed_) break;
    character(c);
  }
  return !overflowed_;
}

bool AnsiTerminal::finish() {
  if (mode_ == Mode::colour_code) not_a_colour_code();
  if (mode_ == Mode::music) {
    // Notes the text ended in, with no SO: they were text.
    mode_ = Mode::text;
    std::u32string notes;
    notes.swap(music_);
    write(notes);
  }
  mode_ = Mode::text;
  return !overflowed_;
}

void AnsiTerminal::character(char32_t c) {
  if (text_ended_) return;
  switch (mode_) {
    case Mode::text:
      text_character(c);
      break;
    case Mode::escape:
      escape_character(c);
      break;
    case Mode::control:
      control_character(c);
      break;
    case Mode::string:
      // A string (a title, a device control...) is left out up to its end, BEL
      // or ESC backslash.
      if (c == kBell) mode_ = Mode::text;
      if (c == kEscape) mode_ = Mode::string_escape;
      break;
    case Mode::string_escape:
      mode_ = c == U'\\' || c == kBell ? Mode::text
              : c == kEscape           ? Mode::string_escape
                                       : Mode::string;
      break;
    case Mode::music:
      music_character(c);
      break;
    case Mode::colour_code:
      colour_code_character(c);
      break;
  }
}

void AnsiTerminal::text_character(char32_t c) {
  if (starts_colour_code(c)) {
    mode_ = Mode::colour_code;
    colour_code_.assign(1, c);
    return;
  }
  switch (c) {
    case kEscape:
      mode_ = Mode::escape;
      intermediate_ = false;
      break;
    case kLineFeed:
      new_line();
      break;
    case kCarriageReturn:
      cursor_.col = 0;
      break;
    case kBackspace:
      if (cursor_.col > 0) --cursor_.col;
      break;
    case kTab:
      // The stops are every eight columns; past the last stop, the last column.
      cursor_.col = std::min(rules_.width - 1, (cursor_.col / 8 + 1) * 8);
      break;
    case kBell:
      break;
    default:
      glyph(c);
      break;
  }
}

void AnsiTerminal::escape_character(char32_t c) {
  if (c == U'[' && !intermediate_) {
    start_sequence();
    return;
  }
  if (!intermediate_ && std::ranges::find(kStringIntroducers, c) != std::end(kStringIntroducers)) {
    mode_ = Mode::string;
    return;
  }
  if (is_intermediate(c)) {
    intermediate_ = true;
    return;
  }
  mode_ = Mode::text;
  if (c < 0x30 || c > 0x7E) {
    // A broken sequence: what it held so far is left out, the character that
    // broke it taken as it is.
    text_character(c);
    return;
  }
  // Of the two-character sequences, the PC's console software knows the
  // cursor's save (ESC 7) and restore (ESC 8), its place and its pen.
  if (intermediate_) return;
  if (c == U'7') {
    saved_cursor_ = cursor_;
    saved_pen_ = pen_;
  } else if (c == U'8') {
    cursor_ = saved_cursor_;
    pen_ = saved_pen_;
  }
}

void AnsiTerminal::start_sequence() {
  mode_ = Mode::control;
  parameters_.fill(-1);
  parameter_count_ = 1;
  left_out_ = false;
  too_many_ = false;
  intermediate_ = false;
  sequence_length_ = 0;
}

void AnsiTerminal::control_character(char32_t c) {
  const bool first = sequence_length_++ == 0;
  if (is_parameter(c)) {
    // A private sequence (ESC [ ? 7 h, ESC [ = 1 h ...) is no business of the
    // PC's; parameters after an intermediate are out of order.
    if ((first && c >= 0x3C) || intermediate_) left_out_ = true;
    if (left_out_) return;
    long& n = parameters_[static_cast<std::size_t>(parameter_count_ - 1)];
    if (c >= U'0' && c <= U'9') {
      n = std::min(kLargestNumber, (n < 0 ? 0 : n) * 10 + static_cast<long>(c - U'0'));
    } else if (c == U';' || c == U':') {
      if (parameter_count_ == kMaxParameters) {
        left_out_ = too_many_ = true;
      } else {
        ++parameter_count_;
      }
    } else {
      left_out_ = true;
    }
    return;
  }
  if (is_intermediate(c)) {
    // With intermediates it is none of the PC console's sequences.
    intermediate_ = left_out_ = true;
    return;
  }
  mode_ = Mode::text;
  if (!is_final(c)) {
    // A sequence runs through its parameters and intermediates to its final
    // byte; another character breaks it, and is taken as it is.
    text_character(c);
    return;
  }
  if (too_many_) ++sequences_too_long_;
  if (left_out_ || sequence_length_ > kMaxSequence) return;
  if (first && (c == U'M' || c == U'N')) {
    mode_ = Mode::music;
    music_.clear();
    return;
  }
  control_sequence(c);
}

void AnsiTerminal::music_character(char32_t c) {
  if (c == kMusicEnd) {
    mode_ = Mode::text;
    return;
  }
  if (c >= 0x20 && c <= 0x7E && music_.size() < kMaxMusic) {
    music_.push_back(c);
    return;
  }
  // Not music: CSI M is then a sequence the PC does not act on, and the
  // characters after it are text.
  mode_ = Mode::text;
  std::u32string notes;
  notes.swap(music_);
  for (const char32_t note : notes) text_character(note);
  character(c);
}

// Ctrl-A and Ctrl-C reach here as the glyphs code page 437 shows for them.
constexpr char32_t kCtrlAGlyph = 0x263A;
constexpr char32_t kCtrlCGlyph = 0x2665;

bool AnsiTerminal::starts_colour_code(char32_t c) const {
  switch (rules_.codes) {
    case ColourCodes::synchronet:
      return c == kCtrlAGlyph;
    case ColourCodes::wwiv:
      return c == kCtrlCGlyph;
    case ColourCodes::pipe:
      return c == U'|';
    case ColourCodes::pcboard:
      return c == U'@';
    case ColourCodes::none:
      break;
  }
  return false;
}

void AnsiTerminal::colour_code_character(char32_t c) {
  colour_code_.push_back(c);
  const std::size_t n = colour_code_.size();
  const auto digit = [](char32_t d) {
    return d >= U'0' && d <= U'9' ? static_cast<int>(d - U'0') : -1;
  };
  const auto hex = [&digit](char32_t d) {
    if (digit(d) >= 0) return digit(d);
    if (d >= U'A' && d <= U'F') return static_cast<int>(d - U'A') + 10;
    if (d >= U'a' && d <= U'f') return static_cast<int>(d - U'a') + 10;
    return -1;
  };
  switch (rules_.codes) {
    case ColourCodes::synchronet:
      mode_ = Mode::text;
      synchronet_code(c);
      return;
    case ColourCodes::wwiv:
      if (digit(c) < 0) break;
      mode_ = Mode::text;
      set_attribute(wwiv_colour(digit(c)));
      return;
    case ColourCodes::pipe:
      if (digit(c) < 0) break;
      if (n == 3) {
        const int code = digit(colour_code_[1]) * 10 + digit(c);
        if (code > 23) break;
        mode_ = Mode::text;
        if (code < 16) {
          pen_.fg = {sgr_colour_of_attribute(code), {}};
          pen_.bold = false;
        } else {
          pen_.bg = {sgr_colour_of_attribute(code - 16), {}};
        }
      }
      return;
    case ColourCodes::pcboard:
      if (n == 2 ? c != U'X' && c != U'x' : hex(c) < 0) break;
      if (n == 4) {
        mode_ = Mode::text;
        set_attribute(hex(colour_code_[2]) * 16 + hex(c));
      }
      return;
    case ColourCodes::none:
      break;
  }
  not_a_colour_code();
}

// The characters held were no code after all: they are text.
void AnsiTerminal::not_a_colour_code() {
  mode_ = Mode::text;
  std::u32string held;
  held.swap(colour_code_);
  glyph(held[0]);
  for (std::size_t i = 1; i < held.size(); ++i) character(held[i]);
}

// A PC text attribute: the foreground in its low four bits, the background in
// the next three, blink in the top one.
void AnsiTerminal::set_attribute(int attribute) {
  pen_ = {};
  pen_.fg = {sgr_colour_of_attribute(attribute & 0x0F), {}};
  pen_.bg = {sgr_colour_of_attribute((attribute >> 4) & 0x07), {}};
  pen_.blink = (attribute & 0x80) != 0;
}

void AnsiTerminal::synchronet_code(char32_t operand) {
  constexpr std::u32string_view kColours = U"KRGYBMCW";
  const char32_t op = operand >= U'a' && operand <= U'z' ? operand - 32 : operand;
  if (const std::size_t colour = kColours.find(op); colour != std::u32string_view::npos) {
    pen_.fg = {static_cast<int>(colour), {}};
    return;
  }
  if (op >= U'0' && op <= U'7') {
    pen_.bg = {static_cast<int>(op - U'0'), {}};
    return;
  }
  switch (op) {
    case U'H':
      pen_.bold = true;
      break;
    case U'I':
      pen_.blink = true;
      break;
    case U'E':
      if (pen_.bg.index == PenColour::kDefault) pen_.bg = {kDefaultBackground, {}};
      if (pen_.bg.index >= 0 && pen_.bg.index < 8) pen_.bg.index += 8;
      break;
    case U'N':
    case U'-':
    case U'_':
      pen_ = {};
      break;
    case U'L':
      erase_in_display(2);
      break;
    case U'J':
      erase_in_display(0);
      break;
    case U'>':
      erase_in_line(0);
      break;
    case U'<':
      if (cursor_.col > 0) --cursor_.col;
      break;
    case U'[':
      cursor_.col = 0;
      break;
    case U']':
      new_line();
      break;
    case U'A':
      glyph(kCtrlAGlyph);
      break;
    case U'Z':
      text_ended_ = true;
      break;
    default:
      break;  // pauses, delays, the date and the like show nothing
  }
}

void AnsiTerminal::control_sequence(char32_t final_char) {
  const long p = parameter(0);
  const long count = p <= 0 ? 1 : p;
  switch (final_char) {
    case U'm':
      select_graphic_rendition();
      break;
    case U'A':
      move_to(cursor_.row - count, cursor_.col);
      break;
    case U'B':
      move_to(cursor_.row + count, cursor_.col);
      break;
    case U'C':
      if (cursor_.col + count >= rules_.width) {
        new_line();
      } else {
        cursor_.col += static_cast<int>(count);
      }
      break;
    case U'D':
      move_to(cursor_.row, cursor_.col - count);
      break;
    case U'E':
      move_to(cursor_.row + count, 0);
      break;
    case U'F':
      move_to(cursor_.row - count, 0);
      break;
    case U'G':
      move_to(cursor_.row, count - 1);
      break;
    case U'H':
    case U'f':
      move_to(count - 1, parameter(1) <= 0 ? 0 : parameter(1) - 1);
      break;
    case U'd':
      move_to(count - 1, cursor_.col);
      break;
    case U'J':
      erase_in_display(p);
      break;
    case U'K':
      erase_in_line(p);
      break;
    case U's':
      place_saved_ = true;
      saved_place_ = cursor_;
      break;
    case U'u':
      if (place_saved_) cursor_ = saved_place_;
      break;
    case U't':
      // The 24-bit colours of the art scene's editors: 0 the background, 1 the
      // foreground, then red, green and blue.
      if (parameter_count_ == 4 && (p == 0 || p == 1) &&
          std::all_of(parameters_.begin() + 1, parameters_.begin() + 4,
                      [](long v) { return v >= 0 && v <= 255; })) {
        PenColour& colour = p == 1 ? pen_.fg : pen_.bg;
        colour.index = PenColour::kRgb;
        colour.rgb = {static_cast<std::uint8_t>(parameters_[1]),
                      static_cast<std::uint8_t>(parameters_[2]),
                      static_cast<std::uint8_t>(parameters_[3])};
      }
      break;
    default:
      break;
  }
}

void AnsiTerminal::select_graphic_rendition() {
  for (int i = 0; i < parameter_count_; ++i) {
    const long p = std::max(0L, parameters_[static_cast<std::size_t>(i)]);
    if (p == 0) {
      pen_ = {};
    } else if (p == 1 || p == 22) {
      pen_.bold = p == 1;
    } else if (p == 5 || p == 25) {
      pen_.blink = p == 5;
    } else if (p == 7 || p == 27) {
      pen_.reverse = p == 7;
    } else if ((p >= 30 && p <= 37) || (p >= 40 && p <= 47)) {
      (p < 40 ? pen_.fg : pen_.bg) = {static_cast<int>(p % 10), {}};
    } else if ((p >= 90 && p <= 97) || (p >= 100 && p <= 107)) {
      (p < 100 ? pen_.fg : pen_.bg) = {static_cast<int>(p % 10) + 8, {}};
    } else if (p == 39 || p == 49) {
      (p == 39 ? pen_.fg : pen_.bg) = {};
    } else if (p == 38 || p == 48) {
      // One of xterm's 256 (5;N, a number beyond them left out) or 24-bit
      // (2;R;G;B).
      PenColour& colour = p == 38 ? pen_.fg : pen_.bg;
      const long kind = parameter(i + 1);
      if (kind == 5 && i + 2 < parameter_count_) {
        const long n = parameter(i + 2);
        if (n >= 0 && n <= 255) colour = {static_cast<int>(n), {}};
        i += 2;
      } else if (kind == 2 && i + 4 < parameter_count_) {
        const auto level = [this](int k) {
          return static_cast<std::uint8_t>(std::clamp(parameter(k), 0L, 255L));
        };
        colour = {PenColour::kRgb, {level(i + 2), level(i + 3), level(i + 4)}};
        i += 4;
      } else if (i + 1 < parameter_count_) {
        ++i;  // a kind of colour the PC does not know: its number is no attribute
      }
    }
  }
}

void AnsiTerminal::erase_in_display(long how) {
  const Cell blank = pen_cell(U' ');
  // The screen has no bottom: below the cursor is every row drawn there.
  if (how <= 0) {
    erase_cells(cursor_.col, rules_.width);
    canvas_.erase_rows(cursor_.row + 1, INT_MAX, blank);
  } else if (how == 1) {
    canvas_.erase_rows(0, cursor_.row, blank);
    erase_cells(0, cursor_.col + 1);
  } else if (how == 2) {
    canvas_.erase_rows(0, INT_MAX, blank);
    cursor_ = {};
  }
}

void AnsiTerminal::erase_in_line(long how) {
  if (how <= 0) {
    erase_cells(cursor_.col, rules_.width);
  } else if (how == 1) {
    erase_cells(0, cursor_.col + 1);
  } else if (how == 2) {
    erase_cells(0, rules_.width);
  }
}

// Columns `first` to `last` of the cursor's row, in the current background,
// wherever the row lies.
void AnsiTerminal::erase_cells(int first, int last) {
  if (cursor_.row >= rules_.max_rows) return;
  canvas_.fill(cursor_.row, first, last, pen_cell(U' '));
}

void AnsiTerminal::glyph(char32_t c) {
  int width = glyph_width(c);
  if (width == 0) return;
  if (width > rules_.width) width = 1;
  if (cursor_.col + width > rules_.width) new_line();
  if (overflowed_ || cursor_.row >= rules_.max_rows) {
    overflowed_ = true;
    return;
  }
  const Cell cell = pen_cell(c);
  canvas_.cell(cursor_.row, cursor_.col) = cell;
  // The second column of a wide glyph is its own cell here, a blank one.
  for (int i = 1; i < width; ++i) {
    canvas_.cell(cursor_.row, cursor_.col + i) =
        Cell{U' ', cell.fg, cell.bg, cell.default_background};
  }
  cursor_.col += width;
  if (cursor_.col >= rules_.width) new_line();
}

void AnsiTerminal::new_line() {
  cursor_.col = 0;
  // The cursor may stand one row below the tallest screen; a line beyond it
  // would scroll, and the screen is then taller than it may be.
  if (cursor_.row >= rules_.max_rows) {
    overflowed_ = true;
  } else {
    ++cursor_.row;
  }
}

void AnsiTerminal::move_to(long row, long col) {
  cursor_.row = static_cast<int>(std::clamp(row, 0L, static_cast<long>(rules_.max_rows)));
  cursor_.col = static_cast<int>(std::clamp(col, 0L, static_cast<long>(rules_.width - 1)));
}

// The colours a glyph written now is seen in.
Cell AnsiTerminal::pen_cell(char32_t glyph) const {
  const auto seen = [](PenColour c, int default_index, bool bright) {
    int index = c.index == PenColour::kDefault ? default_index : c.index;
    if (index == PenColour::kRgb) return c.rgb;
    // The PC's bright form of one of its eight colours; any other as it is.
    if (bright && index < 8) index += 8;
    return xterm_colour(index);
  };
  const bool bright_back = rules_.ice_colours && pen_.blink;
  if (pen_.reverse) {
    // The PC keeps the brightness with the glyph: the background's colour
    // becomes the glyph's, made bright by bold or by iCE blink (as the art
    // scene's reference renderer draws both together: not at all).
    return {glyph, seen(pen_.bg, kDefaultBackground, pen_.bold != bright_back),
            seen(pen_.fg, kDefaultForeground, false), false};
  }
  const bool default_background = pen_.bg.index == PenColour::kDefault && !bright_back;
  return {glyph, seen(pen_.fg, kDefaultForeground, pen_.bold),
          seen(pen_.bg, kDefaultBackground, bright_back), default_background};
}

}  // namespace ansi
