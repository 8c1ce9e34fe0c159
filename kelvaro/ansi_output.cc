#include "kelvaro/ansi_output.h"

#include <optional>

#include "ansi/ansi_screen_writer.h"
#include "kelvaro/charset_tables.h"
#include "screen/text_renderer.h"

namespace kelvaro {

ansi::AnsiWriteOptions ansi_write_options(const AnsiScreenChoices& choices) {
  ansi::AnsiWriteOptions options;
  options.utf8 = choices.utf8;
  options.fit = choices.fit;
  options.background = choices.background;
  // Where code page 437 lacks a glyph, the stand-in of kelvaro's table.
  options.stand_in = [](std::uint8_t code, CbmCharset set) -> std::uint8_t {
    IbmOutput output;
    output.set = set;
    const ByteString b = translate_cbm_char(code, output);
    return b.size() == 1 ? to_byte(b[0]) : 0;
  };
  return options;
}

namespace {

// The screen printed byte by byte; each row that scrolls off is written at
// once, the screen's own rows at the end.
class AnsiScreen final : public StreamTranslator, public cbm_screen::ScrollObserver {
 public:
  AnsiScreen(const AnsiScreenChoices& choices, ShapeFor shape_for, CliFile& file)
      : shape_for_(std::move(shape_for)), writer_(ansi_write_options(choices)), file_(file) {}

  ByteView feed(ByteView bytes) override {
    out_.clear();
    if (!screen_) screen_.emplace(shape_for_(bytes), this);
    screen_->print(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return counted();
  }
  ByteView finish() override {
    out_.clear();
    if (!screen_) screen_.emplace(shape_for_({}), this);
    const int rows = cbm_screen::screen_rows_written(*screen_);
    for (int r = 0; r < rows; ++r) write(screen_->row(r), screen_->charset());
    writer_.finish(out_);
    return counted();
  }
  // Sent on through the sink once they add up to a block: a run of
  // cursor-downs makes a row of output for each byte of input.
  void scrolled_off(std::span<const cbm_screen::Cell> row, CbmCharset set) override {
    write(row, set);
    spill(out_);
  }

 private:
  void write(std::span<const cbm_screen::Cell> row, CbmCharset set) {
    writer_.write_row(row, set, out_);
  }
  ByteView counted() {
    *file_.lines_done_counter() = static_cast<std::uint64_t>(writer_.rows());
    return out_;
  }

  ShapeFor shape_for_;
  ansi::AnsiScreenWriter writer_;
  CliFile& file_;
  std::optional<cbm_screen::Screen> screen_;
  ByteString out_;
};

}  // namespace

std::unique_ptr<StreamTranslator> make_ansi_screen(const AnsiScreenChoices& choices,
                                                   ShapeFor shape_for, CliFile& file) {
  return std::make_unique<AnsiScreen>(choices, std::move(shape_for), file);
}

}  // namespace kelvaro
