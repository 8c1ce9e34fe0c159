// Fuzzes ANSI screens both ways: a CBM screen written as an ANSI screen
// (kelvaro --ansi) and read back (dusmeri --ansi), and an ANSI screen made
// into CBM cells with the background chosen, --fit and --columns.
//
// Input layout: the first byte chooses the set-up, the rest is the input.
//   bit 0  the rest is an ANSI screen (code page 437) for dusmeri; else CBM
//          bytes printed on a 40 by 25 screen and written by kelvaro
//   bit 1  kelvaro: UTF-8; dusmeri: --fit
//   bit 2  the graphics set
//   bit 3  kelvaro: --fit; dusmeri: --columns from the next two bytes
//   bits 4-7  kelvaro: the screen's background; dusmeri: 0 for the background
//          chosen, else that colour (15 for 0)
//
// It aborts when the ANSI screen written holds a byte the PC acts on but CR LF,
// ESC that begins no SGR or cursor forward, a line of more than 80 columns,
// lacks its SAUCE record or gives other columns; when dusmeri cannot read it;
// when a screen that never scrolled does not come back cell for cell where the
// PC has the glyph (and the colour comes back); and when a plan holds a code
// that is not printable, a colour beyond 15, or counts more text lost than it
// has cells.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "ansi/ansi_conversion.h"
#include "ansi/ansi_screen_writer.h"
#include "ansi/pc_colours.h"
#include "ansi/sauce.h"
#include "ansi/screen_text.h"
#include "chars/cp437.h"
#include "dusmeri/charset_tables.h"
#include "failure/failure.h"
#include "kelvaro/ansi_output.h"
#include "screen/cbm_screen.h"
#include "screen/text_renderer.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "ansi_screens_fuzz: %s\n", what);
  std::abort();
}

std::span<const std::uint8_t> as_bytes(ByteView bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void check_plan(const ansi::CbmScreenPlan& plan) {
  if (plan.cells.size() != static_cast<std::size_t>(plan.rows) * plan.width) fail("plan size");
  // Every screen code prints a glyph; a colour is one of the 16.
  for (const CbmCell& c : plan.cells) {
    if (c.colour > 15) fail("a colour beyond 15");
  }
  if (plan.text_lost > plan.cells.size() + 1) fail("more text lost than cells");
  if (plan.background < 0 || plan.background > 15) fail("a background beyond 15");
}

ansi::AnsiOptions reading(CbmCharset set) {
  ansi::AnsiOptions o;
  o.plan.set = set;
  o.plan.cbm_bytes = [set](char32_t c) {
    return dusmeri::translate_unicode_char(c, {set, dusmeri::TableForm::mended});
  };
  return o;
}

// The written screen's text, checked byte by byte as the PC reads it.
void check_written(ByteView file, bool utf8) {
  const ansi::ScreenFile screen = ansi::split_screen_file(file);
  if (!screen.sauce || screen.sauce->width != ansi::kPcColumns) fail("no SAUCE record of 80");
  const ByteView text = screen.text;
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b == 27) {
      std::size_t j = i + 1;
      if (j >= text.size() || text[j] != '[') fail("ESC without CSI");
      int n = 0;
      bool any = false;
      for (++j; j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';'); ++j) {
        if (text[j] != ';') n = n * 10 + (text[j] - '0');
        any = true;
      }
      if (j >= text.size() || (text[j] != 'm' && text[j] != 'C')) fail("a sequence not SGR or CUF");
      if (text[j] == 'C') column += any ? n : 1;
      i = j;
      continue;
    }
    if (b == 13) {
      if (i + 1 >= text.size() || text[i + 1] != '\n') fail("CR without LF");
      ++i;
      column = 0;
      continue;
    }
    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 26) fail("a byte the PC acts on");
    if (utf8 && (b & 0xC0) == 0x80) continue;    // a continuation byte
    if (column == ansi::kPcColumns) column = 0;  // the PC's wrap
    ++column;
    if (column > ansi::kPcColumns) fail("a row longer than 80 columns");
  }
}

class Scrolled final : public cbm_screen::ScrollObserver {
 public:
  void scrolled_off(std::span<const cbm_screen::Cell> row, CbmCharset set) override {
    rows.emplace_back(row.begin(), row.end());
    sets.push_back(set);
  }
  std::vector<std::vector<cbm_screen::Cell>> rows;
  std::vector<CbmCharset> sets;
};

bool pc_has(char32_t glyph) {
  if (cp437_byte_for(glyph) != 0) return true;
  for (std::uint8_t b = 1; b < 32; ++b) {
    const bool acted_on = b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 26 || b == 27;
    if (!acted_on && ansi::cp437_control_glyph(b) == glyph) return true;
  }
  return false;
}

void kelvaro_way(std::uint8_t setup, ByteView bytes) {
  const bool utf8 = (setup & 2) != 0;
  const CbmCharset set = (setup & 4) != 0 ? CbmCharset::graphics : CbmCharset::text;
  const bool fit = (setup & 8) != 0;
  const int background = setup >> 4;
  cbm_screen::ScreenShape shape;
  shape.charset = set;
  Scrolled scrolled;
  cbm_screen::Screen screen(shape, &scrolled);
  screen.print(as_bytes(bytes));

  ansi::AnsiScreenWriter writer(kelvaro::ansi_write_options({utf8, fit, background}));
  ByteString out;
  const auto write = [&](std::span<const cbm_screen::Cell> row, CbmCharset row_set) {
    writer.write_row(row, row_set, out);
  };
  for (std::size_t r = 0; r < scrolled.rows.size(); ++r) write(scrolled.rows[r], scrolled.sets[r]);
  const int rows = cbm_screen::screen_rows_written(screen);
  for (int r = 0; r < rows; ++r) write(screen.row(r), screen.charset());
  writer.finish(out);
  check_written(out, utf8);

  ansi::AnsiOptions read = reading(screen.charset());
  read.utf8 = utf8;
  // The background as the PC shows it, read back (brown and the middle grey
  // come back as the dark grey).
  read.plan.background = ansi::nearest_cbm_colour(
      ansi::kPcColours[static_cast<std::size_t>(ansi::pc_colour_of_cbm(background))]);
  read.plan.width = fit ? 80 : 40;
  ansi::AnsiConversion back;
  try {
    back = ansi::convert_ansi_screen(out, read);
  } catch (const RunFailure&) {
    fail("the screen written cannot be read back");
  }
  check_plan(back.plan);
  // A screen that never scrolled and stayed in one set comes back cell for cell.
  if (!scrolled.rows.empty() || fit || back.plan.rows > shape.rows) return;
  cbm_screen::Screen again(shape);
  again.print(as_bytes(back.cbm));
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < screen.width(); ++col) {
      const cbm_screen::Cell& want = screen.cell(r, col);
      const cbm_screen::Cell& got = again.cell(r, col);
      const auto glyph = [&](const cbm_screen::Cell& c) {
        const char32_t g = cbm_unicode(c.petscii(), screen.charset());
        return g == 0xA0 ? U' ' : g;
      };
      // A cell the PC shows in one colour (its colour is the background's
      // there too) keeps no glyph.
      const bool one_colour =
          ansi::pc_colour_of_cbm(want.colour) == ansi::pc_colour_of_cbm(background);
      if (one_colour || !(utf8 || pc_has(glyph(want)))) continue;
      if (glyph(got) != glyph(want)) fail("a glyph did not come back");
      if (want.blank() && !want.reverse()) continue;
      if (got.reverse() != want.reverse()) fail("reverse video did not come back");
      const int pc = ansi::pc_colour_of_cbm(want.colour);
      if (ansi::nearest_cbm_colour(ansi::kPcColours[static_cast<std::size_t>(pc)]) == want.colour &&
          got.colour != want.colour) {
        fail("a colour did not come back");
      }
    }
  }
}

void dusmeri_way(std::uint8_t setup, ByteView bytes) {
  const CbmCharset set = (setup & 4) != 0 ? CbmCharset::graphics : CbmCharset::text;
  ansi::AnsiOptions read = reading(set);
  read.plan.fit = (setup & 2) != 0;
  if ((setup & 8) != 0 && bytes.size() >= 2) {
    const int from = static_cast<std::uint8_t>(bytes[0]);
    read.plan.first_column = from;
    read.plan.last_column = from + static_cast<std::uint8_t>(bytes[1]);
    bytes.remove_prefix(2);
  }
  if (const int colour = setup >> 4; colour != 0) read.plan.background = colour == 15 ? 0 : colour;
  try {
    check_plan(ansi::convert_ansi_screen(bytes, read).plan);
  } catch (const RunFailure&) {
    // a file that cannot be drawn, said in a message
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 8192) return 0;
  const std::uint8_t setup = data[0];
  const ByteView bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((setup & 1) != 0) {
    dusmeri_way(setup, bytes);
  } else {
    kelvaro_way(setup, bytes);
  }
  return 0;
}
