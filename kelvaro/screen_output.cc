#include "kelvaro/screen_output.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "ansi/sauce.h"
#include "screen/png_renderer.h"
#include "screen/text_renderer.h"

namespace kelvaro {
namespace {

enum ScreenOption : int {
  kScreen = 120,
  kPng,
  kWidth,
  kRows,
  kBackground,
  kBorder,
  kFont,
  kScale,
  kColor,
  kNoQuotes,
};

constexpr int kMaxRows = 1000;
constexpr int kMaxScale = 16;
// The largest picture drawn: its pixels are held in memory, a byte each.
constexpr long long kMaxPixels = 64LL << 20;

// A whole number from `low` to `high`, or nothing.
std::optional<int> number_in(ByteView value, int low, int high) {
  int n = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (error != std::errc() || end != value.data() + value.size() || n < low || n > high) {
    return std::nullopt;
  }
  return n;
}

std::span<const std::uint8_t> as_bytes(ByteView bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

class TextScreen final : public StreamTranslator {
 public:
  TextScreen(const cbm_screen::ScreenShape& shape, ColourChoice colour, int background,
             CliFile& file)
      : shape_(shape), colour_(colour), background_(background), file_(file) {}

  // Colours or not is known only now, from the output actually written.
  void begin() override {
    const bool colour = colour_ == ColourChoice::always ||
                        (colour_ == ColourChoice::automatic && file_.output_is_terminal());
    renderer_.emplace(out_, colour, background_);
    screen_.emplace(shape_, &*renderer_);
  }
  ByteView feed(ByteView bytes) override {
    out_.clear();
    screen_->print(as_bytes(bytes));
    return counted(out_);
  }
  ByteView finish() override {
    out_.clear();
    renderer_->finish(*screen_);
    return counted(out_);
  }

 private:
  // The rows written are the lines of the file, as -v tells them.
  ByteView counted(ByteView out) {
    *file_.lines_done_counter() +=
        static_cast<std::uint64_t>(std::count(out.begin(), out.end(), '\n'));
    return out;
  }

  cbm_screen::ScreenShape shape_;
  ColourChoice colour_;
  int background_;
  CliFile& file_;
  ByteString out_;
  std::optional<cbm_screen::TextRenderer> renderer_;
  std::optional<cbm_screen::Screen> screen_;
};

// Counts the rows printed as --screen writes them: those that scrolled off,
// then the screen down to its last row with something on it, a blank row only
// when a row with something on it follows.
class RowCounter final : public cbm_screen::ScrollObserver {
 public:
  explicit RowCounter(std::uint64_t* rows) : rows_(rows) {}
  void scrolled_off(std::span<const cbm_screen::Cell> row, CbmCharset) override {
    if (std::all_of(row.begin(), row.end(), [](const cbm_screen::Cell& c) { return c.blank(); })) {
      ++blank_rows_;
      return;
    }
    *rows_ += blank_rows_ + 1;
    blank_rows_ = 0;
  }
  void finish(const cbm_screen::Screen& screen) {
    for (int r = 0; r < screen.rows(); ++r) scrolled_off(screen.row(r), screen.charset());
  }

 private:
  std::uint64_t* rows_;
  std::uint64_t blank_rows_ = 0;
};

class PictureScreen final : public StreamTranslator {
 public:
  PictureScreen(const cbm_screen::ScreenShape& shape, std::shared_ptr<cbm_screen::CellFont> font,
                const cbm_screen::PictureStyle& style, CliFile& file)
      : rows_(file.lines_done_counter()),
        screen_(shape, &rows_),
        font_(std::move(font)),
        style_(style),
        file_(file) {}

  void begin() override {
    if (file_.output_is_terminal()) {
      throw FileFailure{"will not write a picture to a terminal", file_.output_name()};
    }
  }
  ByteView feed(ByteView bytes) override {
    screen_.print(as_bytes(bytes));
    return {};
  }
  ByteView finish() override {
    rows_.finish(screen_);
    ByteString error;
    out_ = cbm_screen::render_png(screen_, *font_, style_, error);
    if (!error.empty()) throw FileFailure{error};
    return out_;
  }

 private:
  RowCounter rows_;
  cbm_screen::Screen screen_;
  std::shared_ptr<cbm_screen::CellFont> font_;
  cbm_screen::PictureStyle style_;
  CliFile& file_;
  ByteString out_;
};

// Leaves out a SAUCE record after the text, which the machine would print as
// text but which only says what the file is (ansi/sauce.h finds it). Only the
// bytes that may be part of such a tail are held back, so rows go on reaching
// the output.
class SauceLeftOut final : public StreamTranslator {
 public:
  explicit SauceLeftOut(std::unique_ptr<StreamTranslator> screen) : screen_(std::move(screen)) {}

  void begin() override { screen_->begin(); }
  ByteView feed(ByteView bytes) override { return screen_->feed(cut_.take(bytes)); }
  ByteView finish() override {
    out_.assign(screen_->feed(cut_.finish()));
    out_.append(screen_->finish());
    return out_;
  }

 private:
  std::unique_ptr<StreamTranslator> screen_;
  ansi::SauceTailCut cut_;
  ByteString out_;
};

}  // namespace

std::vector<OptionSpec> screen_options() {
  return {
      {0, "screen", false, kScreen},
      {0, "png", false, kPng},
      {0, "width", true, kWidth},
      {0, "rows", true, kRows},
      {0, "background", true, kBackground},
      {0, "border", true, kBorder},
      {0, "font", true, kFont},
      {0, "scale", true, kScale},
      {0, "color", true, kColor},
      {0, "no-quote-mode", false, kNoQuotes},
  };
}

bool is_screen_option(int id) {
  return id >= kScreen && id <= kNoQuotes;
}

// The long names of the screen options, from kWidth on, for messages.
constexpr const char* kGivenNames[] = {"--width", "--rows",  "--background", "--border",
                                       "--font",  "--scale", "--color",      "--no-quote-mode"};

ByteString check_screen_options(const ScreenChoices& c) {
  for (const std::string& name : c.given) {
    if (name == "--font" || name == "--scale") {
      if (c.output != ScreenOutput::picture) return name + " goes only with --png";
    } else if (name == "--color") {
      if (c.output != ScreenOutput::text) return name + " goes only with --screen";
    } else if (c.output == ScreenOutput::none) {
      return name + " goes only with --screen or --png";
    }
  }
  return {};
}

ByteString take_screen_option(ScreenChoices& c, int id, ByteView value) {
  const ByteString v(value);
  if (id >= kWidth && id <= kNoQuotes) {
    const std::string name = kGivenNames[id - kWidth];
    if (std::find(c.given.begin(), c.given.end(), name) == c.given.end()) c.given.push_back(name);
  }
  switch (id) {
    case kScreen:
    case kPng: {
      const ScreenOutput wanted = id == kScreen ? ScreenOutput::text : ScreenOutput::picture;
      if (c.output != ScreenOutput::none && c.output != wanted) {
        return "--screen and --png cannot be used together";
      }
      c.output = wanted;
      break;
    }
    case kWidth:
      // As every number the options take, with leading zeros or without.
      if (const auto n = number_in(value, 40, 80); n && (*n == 40 || *n == 80)) {
        c.shape.width = *n;
      } else {
        return "invalid width '" + v + "' (choose 40 or 80)";
      }
      break;
    case kRows:
      if (const auto n = number_in(value, 2, kMaxRows)) {
        c.shape.rows = *n;
      } else {
        return "invalid number of rows '" + v + "' (choose 2 to " + std::to_string(kMaxRows) + ")";
      }
      break;
    case kBackground:
    case kBorder:
      if (const auto colour = cbm_palette::parse_colour(value)) {
        (id == kBackground ? c.background : c.border) = *colour;
      } else {
        return "invalid colour '" + v +
               "' (a name such as blk, wht, lblu, light blue or gry3, or 0 to 15)";
      }
      break;
    case kFont:
      if (v.empty()) return "the font file of --font is empty";
      // The chosen font first; Unifont, where installed, fills in its gaps.
      c.fonts = cbm_screen::default_font_files();
      c.fonts.insert(c.fonts.begin(), v);
      c.font_chosen = true;
      break;
    case kScale:
      if (const auto n = number_in(value, 1, kMaxScale)) {
        c.scale = *n;
      } else {
        return "invalid scale '" + v + "' (choose 1 to " + std::to_string(kMaxScale) + ")";
      }
      break;
    case kNoQuotes:
      c.shape.quote_mode = false;
      break;
    case kColor:
      if (v == "auto" || v == "tty" || v == "if-tty") {
        c.colour = ColourChoice::automatic;
      } else if (v == "always" || v == "yes" || v == "force") {
        c.colour = ColourChoice::always;
      } else if (v == "never" || v == "no" || v == "none") {
        c.colour = ColourChoice::never;
      } else {
        return "invalid argument '" + v + "' for --color (choose auto, always or never)";
      }
      break;
  }
  return {};
}

std::unique_ptr<StreamTranslator> make_screen_stream(ScreenChoices& c, CbmCharset set,
                                                     CliFile& file) {
  cbm_screen::ScreenShape shape = c.shape;
  shape.charset = set;
  if (c.output == ScreenOutput::text) {
    return std::make_unique<SauceLeftOut>(
        std::make_unique<TextScreen>(shape, c.colour, c.background, file));
  }
  const long long cell = static_cast<long long>(cbm_screen::kCellPixels) * c.scale;
  const long long width = c.shape.width * cell + 2LL * cbm_screen::kBorderWidth * c.scale;
  const long long height = c.shape.rows * cell + 2LL * cbm_screen::kBorderHeight * c.scale;
  if (width * height > kMaxPixels) {
    throw FileFailure{"the picture would be " + std::to_string(width) + " by " +
                      std::to_string(height) +
                      " pixels, more than kelvaro draws; choose a smaller --scale or --rows"};
  }
  if (!c.font) {
    // A font that is not a regular file (a FIFO would keep the open waiting)
    // is refused before it is opened.
    if (const ByteString fault = file.regular_file_fault(c.fonts.front()); !fault.empty()) {
      throw FileFailure{"the font " + fault, c.fonts.front()};
    }
    ByteString failed;
    ByteString error;
    c.font = cbm_screen::CellFont::open(c.fonts, cbm_screen::kCellPixels * c.scale, failed, error);
    if (!c.font) {
      if (!c.font_chosen) error += " (install fonts-unifont, or choose a font with --font=FILE)";
      throw FileFailure{error, failed};
    }
  }
  return std::make_unique<SauceLeftOut>(std::make_unique<PictureScreen>(
      shape, c.font, cbm_screen::PictureStyle{c.scale, c.background, c.border}, file));
}

}  // namespace kelvaro
