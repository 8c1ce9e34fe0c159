#include "screen/text_renderer.h"

#include <algorithm>
#include <cstring>

#include "chars/cp437.h"
#include "screen/cell_glyph.h"

namespace cbm_screen {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

// "R;G;B" of colour `colour`.
std::string rgb_text(int colour) {
  const cbm_palette::Rgb rgb = cbm_palette::kColours[static_cast<std::size_t>(colour)].rgb;
  return std::to_string(rgb.r) + ';' + std::to_string(rgb.g) + ';' + std::to_string(rgb.b);
}

}  // namespace

bool row_is_blank(std::span<const Cell> row) {
  return std::all_of(row.begin(), row.end(), [](const Cell& c) { return c.blank(); });
}

int screen_rows_written(const Screen& screen) {
  int rows = screen.rows();
  while (rows > 0 && row_is_blank(screen.row(rows - 1))) --rows;
  return rows;
}

TextRenderer::TextRenderer(std::string& out, bool colour, int background)
    : out_(out), colour_(colour), background_(background) {
  for (int code = 0; code < 256; ++code) {
    const Cell cell{static_cast<std::uint8_t>(code), 0};
    for (const CbmCharset set : {CbmCharset::text, CbmCharset::graphics}) {
      // With colours a reverse cell keeps its glyph and swaps its colours.
      const char32_t c = colour ? cell_unicode(cell.code, set) : monochrome_unicode(cell, set);
      Utf8& u = (set == CbmCharset::text ? text_glyphs_ : graphics_glyphs_)[code];
      u.length = static_cast<std::uint8_t>(encode_utf8(c, u.bytes.data()));
    }
  }
  for (int c = 0; c < 16; ++c) {
    const std::string rgb = rgb_text(c);
    foregrounds_[static_cast<std::size_t>(c)] = "\x1b[38;2;" + rgb + 'm';
    backgrounds_[static_cast<std::size_t>(c)] = "\x1b[48;2;" + rgb + 'm';
  }
}

void TextRenderer::scrolled_off(std::span<const Cell> row, CbmCharset set) {
  write_row(row, set);
}

void TextRenderer::finish(const Screen& screen) {
  const int rows = screen_rows_written(screen);
  for (int r = 0; r < rows; ++r) write_row(screen.row(r), screen.charset());
}

void TextRenderer::write_row(std::span<const Cell> row, CbmCharset set) {
  if (colour_) {
    write_colour_row(row, set);
  } else {
    write_monochrome_row(row, set);
  }
}

void TextRenderer::write_monochrome_row(std::span<const Cell> row, CbmCharset set) {
  const GlyphTable& table = glyphs(set);
  std::size_t end = row.size();
  while (end > 0 && row[end - 1].blank()) --end;
  // The glyphs straight into the output: at most 4 bytes each.
  std::size_t length = out_.size();
  out_.resize(length + end * 4 + 1);
  char* out = out_.data();
  for (std::size_t i = 0; i < end; ++i) {
    const Utf8& u = table[row[i].code];
    std::memcpy(out + length, u.bytes.data(), 4);
    length += u.length;
  }
  out[length++] = '\n';
  out_.resize(length);
}

void TextRenderer::write_colour_row(std::span<const Cell> row, CbmCharset set) {
  const GlyphTable& table = glyphs(set);
  // A colour is written only where it changes within a line. Each line sets
  // its own colours and gives the terminal's back at its end, so that it
  // reads the same alone (through grep, head or a pager that cuts lines) and a
  // line the terminal scrolls in is never filled with ours.
  foreground_ = -1;
  int background = -1;
  for (const Cell& cell : row) {
    const int fg = cell.reverse() ? background_ : cell.colour;
    const int bg = cell.reverse() ? cell.colour : background_;
    // A blank cell shows only its background: its foreground is never written.
    if (fg != foreground_ && !cell.blank()) {
      out_ += foregrounds_[static_cast<std::size_t>(fg)];
      foreground_ = fg;
    }
    if (bg != background) {
      out_ += backgrounds_[static_cast<std::size_t>(bg)];
      background = bg;
    }
    const Utf8& u = table[cell.code];
    out_.append(u.bytes.data(), u.length);
  }
  out_ += kReset;
  foreground_ = -1;
  out_ += '\n';
}

}  // namespace cbm_screen
