#include "ansi/ansi_screen_writer.h"

#include <array>
#include <string>

#include "ansi/pc_colours.h"
#include "ansi/screen_text.h"
#include "chars/cp437.h"

namespace ansi {
namespace {

constexpr char32_t kUpperHalf = 0x2580;
constexpr char32_t kLowerHalf = 0x2584;
constexpr char32_t kFullBlock = 0x2588;
constexpr char32_t kHorizontal = 0x2500;

// The quarters of a cell a block glyph covers: upper left 1, upper right 2,
// lower left 4, lower right 8; -1 for a glyph that is not made of quarters.
int quarters(char32_t glyph) {
  switch (glyph) {
    case U' ':
    case 0xA0:
      return 0;
    case 0x2598:
      return 1;  // ▘
    case 0x259D:
      return 2;  // ▝
    case 0x2596:
      return 4;  // ▖
    case 0x2597:
      return 8;  // ▗
    case 0x258C:
      return 5;  // ▌
    case 0x2590:
      return 10;  // ▐
    case kUpperHalf:
      return 3;
    case kLowerHalf:
      return 12;
    case 0x259A:
      return 9;  // ▚
    case 0x259E:
      return 6;  // ▞
    case 0x2599:
      return 13;  // ▙
    case 0x259B:
      return 7;  // ▛
    case 0x259C:
      return 11;  // ▜
    case 0x259F:
      return 14;  // ▟
    case kFullBlock:
      return 15;
    default:
      return -1;
  }
}

// The glyph of one column of quarters: its upper and lower quarter.
char32_t column_glyph(bool upper, bool lower) {
  if (upper && lower) return kFullBlock;
  if (upper) return kUpperHalf;
  if (lower) return kLowerHalf;
  return U' ';
}

// A glyph as two cells of half its width: the lines and the shapes that run
// across the cell in both, a line's corner where its stroke is.
struct Halves {
  char32_t glyph;
  char32_t left;
  char32_t right;
};
constexpr std::array<Halves, 18> kHalves = {{
    {0x2500, kHorizontal, kHorizontal},  // ─
    {0x253C, kHorizontal, 0x253C},       // ┼
    {0x250C, 0x250C, kHorizontal},       // ┌
    {0x2510, kHorizontal, 0x2510},       // ┐
    {0x2514, 0x2514, kHorizontal},       // └
    {0x2518, kHorizontal, 0x2518},       // ┘
    {0x251C, 0x251C, kHorizontal},       // ├
    {0x2524, kHorizontal, 0x2524},       // ┤
    {0x252C, kHorizontal, 0x252C},       // ┬
    {0x2534, kHorizontal, 0x2534},       // ┴
    {0x2581, 0x2581, 0x2581},            // ▁
    {0x2582, 0x2582, 0x2582},            // ▂
    {0x2583, 0x2583, 0x2583},            // ▃
    {0x2594, 0x2594, 0x2594},            // ▔
    {0x2591, 0x2591, 0x2591},            // ░
    {0x2592, 0x2592, 0x2592},            // ▒
    {0x2593, 0x2593, 0x2593},            // ▓
    {0x1FB8C, 0x2592, 0x2592},           // the left half shade: a shade
}};

// The code page 437 bytes below 32 that the PC acts on rather than shows.
bool pc_acts_on(std::uint8_t b) {
  return b == kBell || b == kBackspace || b == kTab || b == kLineFeed || b == kCarriageReturn ||
         b == 26 || b == kEscape;
}

std::string number(int n) {
  return std::to_string(n);
}

void append_le(ByteString& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

AnsiScreenWriter::AnsiScreenWriter(AnsiWriteOptions options)
    : options_(std::move(options)), pc_background_(pc_colour_of_cbm(options_.background)) {}

// The PC cells of a row of CBM cells, in cells_ (and their codes in codes_).
void AnsiScreenWriter::pc_cells(std::span<const CbmCell> row, CbmCharset set) {
  cells_.clear();
  codes_.clear();
  for (const CbmCell& cell : row) {
    const int colour = pc_colour_of_cbm(cell.colour);
    // A reverse cell shows its colour around the glyph, the screen's
    // background in it.
    const Attributes colours =
        cell.reverse() ? Attributes{pc_background_, colour} : Attributes{colour, pc_background_};
    const char32_t glyph = cbm_unicode(cell.petscii(), set);
    if (!options_.fit) {
      cells_.push_back({glyph == 0xA0 ? U' ' : glyph, colours});
      codes_.push_back(cell.petscii());
      continue;
    }
    char32_t left = glyph;
    char32_t right = U' ';
    if (const int q = quarters(glyph); q >= 0) {
      left = column_glyph((q & 1) != 0, (q & 4) != 0);
      right = column_glyph((q & 2) != 0, (q & 8) != 0);
    } else {
      for (const Halves& h : kHalves) {
        if (h.glyph == glyph) {
          left = h.left;
          right = h.right;
        }
      }
    }
    const bool kept = left == glyph;  // the CBM glyph itself, which may need a stand-in
    for (const char32_t g : {left, right}) {
      // A half that shows all ink is a blank in the ink's colour.
      if (g == kFullBlock) {
        cells_.push_back({U' ', {colours.fg, colours.fg}});
      } else {
        cells_.push_back({g, colours});
      }
      codes_.push_back(kept && g == left ? cell.petscii() : 0);
    }
  }
}

void AnsiScreenWriter::set_attributes(Attributes wanted, bool glyph_shows, ByteString& out) {
  if (!glyph_shows) wanted.fg = current_.fg;  // a blank shows no foreground
  if (wanted.fg == current_.fg && wanted.bg == current_.bg) return;
  std::string params;
  const auto add = [&params](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  Attributes base = current_;
  // ANSI.SYS turns bold and blink off only by resetting everything.
  if ((base.fg >= 8 && wanted.fg < 8) || (base.bg >= 8 && wanted.bg < 8)) {
    add("0");
    base = {};
  }
  if (wanted.fg >= 8 && base.fg < 8) add("1");
  if (wanted.bg >= 8 && base.bg < 8) {
    add("5");
    ice_ = true;
  }
  if ((wanted.fg & 7) != (base.fg & 7)) add(number(30 + (wanted.fg & 7)));
  if ((wanted.bg & 7) != (base.bg & 7)) add(number(40 + (wanted.bg & 7)));
  out += "\x1b[" + params + "m";
  current_ = wanted;
}

void AnsiScreenWriter::put_glyph(char32_t glyph, std::uint8_t code, CbmCharset set,
                                 ByteString& out) {
  if (options_.utf8) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(encode_utf8(glyph, bytes)));
    return;
  }
  if (const std::uint8_t b = cp437_byte_for(glyph); b != 0) {
    out += static_cast<char>(b);
    return;
  }
  // The PC shows most control bytes as glyphs: the card suits, arrows, ...
  for (std::uint8_t b = 1; b < 32; ++b) {
    if (!pc_acts_on(b) && cp437_control_glyph(b) == glyph) {
      out += static_cast<char>(b);
      return;
    }
  }
  const std::uint8_t stand_in = code != 0 && options_.stand_in ? options_.stand_in(code, set) : 0;
  out += static_cast<char>(stand_in >= 32 ? stand_in : '?');
}

void AnsiScreenWriter::write_row(std::span<const CbmCell> row, CbmCharset set, ByteString& out) {
  const std::size_t start = out.size();
  if (!started_) {
    // The PC's colours may be anything when the screen starts.
    out += "\x1b[0m";
    current_ = {};
    started_ = true;
  }
  // After a row that filled the PC's width, terminals differ on where the
  // cursor is: DOS has moved it to the next row, a VT100-like terminal holds it
  // at the last column until a glyph comes. A cursor move or CR LF there would
  // land apart on the two, so such a row starts with a glyph, a blank on black
  // where it starts untouched (or is empty).
  const bool after_full_row = started_ && !line_open_ && rows_ > 0;
  if (line_open_) out += "\r\n";
  pc_cells(row, set);
  int end = static_cast<int>(cells_.size());
  while (end > 0 && cells_[static_cast<std::size_t>(end - 1)].untouched()) --end;
  if (after_full_row && (end == 0 || cells_.front().untouched())) {
    set_attributes({current_.fg, 0}, false, out);
    out += ' ';
  }
  for (int col = 0; col < end;) {
    const PcCell& cell = cells_[static_cast<std::size_t>(col)];
    if (after_full_row && col == 0 && cell.untouched()) {
      ++col;  // written above
      continue;
    }
    if (cell.untouched()) {
      // A run the PC leaves black: blanks on black, or the cursor moved over it.
      int run = 0;
      while (col + run < end &&
             cells_[static_cast<std::size_t>(col) + static_cast<std::size_t>(run)].untouched()) {
        ++run;
      }
      const std::string forward = "\x1b[" + (run == 1 ? std::string() : number(run)) + "C";
      const bool on_black = current_.bg == 0;
      if (!on_black || static_cast<std::size_t>(run) > forward.size()) {
        out += forward;
      } else {
        out.append(static_cast<std::size_t>(run), ' ');
      }
      col += run;
      continue;
    }
    set_attributes(cell.colours, !cell.blank(), out);
    if (cell.blank()) {
      out += ' ';
    } else {
      put_glyph(cell.glyph, codes_[static_cast<std::size_t>(col)], set, out);
    }
    ++col;
  }
  // A row that fills the PC's width takes the cursor to the next by itself.
  line_open_ = end < kPcColumns;
  ++rows_;
  bytes_ += out.size() - start;
}

void AnsiScreenWriter::finish(ByteString& out) {
  const std::size_t start = out.size();
  if (started_) out += "\x1b[0m";
  bytes_ += out.size() - start;
  out += '\x1a';
  // The SAUCE record: its id and version, title, author and group (blank),
  // date (none), the size of the text, a character file of the ANSI kind, its
  // width and height, no comments, its flags and the font.
  ByteString record = "SAUCE00";
  record.append(35 + 20 + 20 + 8, ' ');
  append_le(record, bytes_, 4);
  record += '\x01';
  record += '\x01';
  append_le(record, kPcColumns, 2);
  append_le(record, static_cast<std::uint64_t>(rows_), 2);
  append_le(record, 0, 4);
  record += '\0';
  // Bit 0: iCE colours; bits 1-2 = 01: the 8-pixel font the CBM's glyphs fit.
  record += static_cast<char>((ice_ ? 1 : 0) | 2);
  const ByteView font = "IBM VGA";
  record += font;
  record.append(22 - font.size(), '\0');
  out += record;
}

}  // namespace ansi
