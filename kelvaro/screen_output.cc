#include "kelvaro/screen_output.h"

#include <algorithm>
#include <optional>

#include "ansi/sauce.h"
#include "cli/screen_values.h"
#include "kelvaro/ansi_output.h"
#include "screen/charset_guess.h"
#include "screen/kept_rows.h"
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
  kScrollBack,
  kAnsi,
  kFit,
  kGif,
  kPlay,
  kBaud,
  kMaxFrames,
  kMaxGifSize,
};

constexpr int kMaxRows = 1000;
constexpr int kMaxScale = 16;
// The largest picture drawn: its pixels are held in memory, a byte each.
constexpr long long kMaxPixels = 64LL << 20;

std::span<const std::uint8_t> as_bytes(ByteView bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The shape of a file's screen, its character set chosen or else guessed
// from the first bytes the file gives, once they are there; -v tells which.
class ScreenStart {
 public:
  ScreenStart(const cbm_screen::ScreenShape& shape, std::optional<CbmCharset> chosen, CliFile& file)
      : shape_(shape), chosen_(chosen), file_(file) {}

  /// The shape without its character set.
  const cbm_screen::ScreenShape& shape() const { return shape_; }
  cbm_screen::ScreenShape shape_for(ByteView first) const {
    cbm_screen::ScreenShape shape = shape_;
    if (chosen_) {
      shape.charset = *chosen_;
      return shape;
    }
    const cbm_screen::CharsetGuess guess = cbm_screen::guess_charset(as_bytes(first));
    shape.charset = guess.set;
    const char* set = guess.set == CbmCharset::text ? "text" : "graphics";
    switch (guess.reason) {
      case cbm_screen::CharsetGuess::Reason::switch_code:
        file_.set_verbose_note("in the character set its switch codes choose");
        break;
      case cbm_screen::CharsetGuess::Reason::letters:
        file_.set_verbose_note(std::string("drawn in the ") + set + " set, as its letters read");
        break;
      case cbm_screen::CharsetGuess::Reason::no_evidence:
        file_.set_verbose_note(std::string("drawn in the ") + set +
                               " set, nothing telling another");
        break;
    }
    return shape;
  }

 private:
  cbm_screen::ScreenShape shape_;
  std::optional<CbmCharset> chosen_;
  CliFile& file_;
};

// The rows that scroll off are written as they go, through the sink once
// they add up to a block, so that a run of cursor-downs (a row of output for
// each byte of input) is never held whole.
class TextScreen final : public StreamTranslator, public cbm_screen::ScrollObserver {
 public:
  TextScreen(const ScreenStart& start, ColourChoice colour, int background, CliFile& file)
      : start_(start), colour_(colour), background_(background), file_(file) {}

  // Colours or not is known only now, from the output actually written.
  void begin() override {
    const bool colour = colour_ == ColourChoice::always ||
                        (colour_ == ColourChoice::automatic && file_.output_is_terminal());
    renderer_.emplace(out_, colour, background_);
  }
  ByteView feed(ByteView bytes) override {
    out_.clear();
    // The character set is chosen from the first bytes there are.
    if (!screen_ && bytes.empty()) return {};
    if (!screen_) screen_.emplace(start_.shape_for(bytes), this);
    screen_->print(as_bytes(bytes));
    return counted(out_);
  }
  ByteView finish() override {
    out_.clear();
    if (!screen_) screen_.emplace(start_.shape_for({}), this);
    renderer_->finish(*screen_);
    return counted(out_);
  }
  void scrolled_off(std::span<const cbm_screen::Cell> row, CbmCharset set) override {
    renderer_->scrolled_off(row, set);
    if (out_.size() >= kSpillBytes && has_sink()) {
      counted(out_);
      spill(out_);
    }
  }

 private:
  // The rows written are the lines of the file, as -v tells them.
  ByteView counted(ByteView out) {
    *file_.lines_done_counter() +=
        static_cast<std::uint64_t>(std::count(out.begin(), out.end(), '\n'));
    return out;
  }

  ScreenStart start_;
  ColourChoice colour_;
  int background_;
  CliFile& file_;
  ByteString out_;
  std::optional<cbm_screen::TextRenderer> renderer_;
  std::optional<cbm_screen::Screen> screen_;
};

// Counts the rows printed as --screen writes them: those that scrolled off,
// then the rows of the screen that TextRenderer::finish writes.
class RowCounter final : public cbm_screen::ScrollObserver {
 public:
  explicit RowCounter(std::uint64_t* rows) : rows_(rows) {}
  void scrolled_off(std::span<const cbm_screen::Cell>, CbmCharset) override { ++*rows_; }
  void finish(const cbm_screen::Screen& screen) {
    *rows_ += static_cast<std::uint64_t>(cbm_screen::screen_rows_written(screen));
  }

 private:
  std::uint64_t* rows_;
};

// The rows that scroll off a picture's screen, kept to be drawn above it, as
// many as a picture of at most kMaxPixels holds; one more fails the file.
class ScrollBack final : public cbm_screen::ScrollObserver {
 public:
  ScrollBack(RowCounter& counter, int width, const cbm_screen::PictureStyle& style, int rows)
      : counter_(counter), kept_(width) {
    // The rows a picture of the maximum size has room for, the screen's own
    // rows taken off.
    const cbm_screen::PictureSize one = cbm_screen::picture_size(width, 1, style);
    const cbm_screen::PictureSize two = cbm_screen::picture_size(width, 2, style);
    const long long row_pixels = (two.height - one.height) * one.width;
    const long long border_pixels = (one.height - (two.height - one.height)) * one.width;
    limit_ = (kMaxPixels - border_pixels) / row_pixels - rows;
  }
  void scrolled_off(std::span<const cbm_screen::Cell> row, CbmCharset set) override {
    counter_.scrolled_off(row, set);
    if (static_cast<long long>(kept_.size()) >= limit_) {
      fail_file("more than " + std::to_string(limit_) +
                " rows scrolled off, more than a picture kelvaro draws holds with the screen; "
                "leave out --scroll-back, or choose a smaller --scale");
    }
    kept_.add(row, set);
  }
  /// The lines of the picture of the rows kept, top to bottom, then those of
  /// `screen`.
  cbm_screen::PictureLines lines_with(const cbm_screen::Screen& screen, cbm_screen::CellFont& font,
                                      const cbm_screen::PictureStyle& style) {
    const std::size_t kept = kept_.size();
    return {kept + static_cast<std::size_t>(screen.rows()),
            [this, kept, &screen](std::size_t r) -> cbm_screen::PictureRow {
              if (r < kept) return kept_.row(r);
              return {screen.row(static_cast<int>(r - kept)), screen.charset()};
            },
            screen.width(), font, style};
  }

 private:
  RowCounter& counter_;
  long long limit_;
  cbm_screen::KeptRows kept_;
};

class PictureScreen final : public StreamTranslator {
 public:
  PictureScreen(const ScreenStart& start, std::shared_ptr<cbm_screen::CellFont> font,
                const cbm_screen::PictureStyle& style, bool scroll_back, CliFile& file)
      : start_(start),
        rows_(file.lines_done_counter()),
        font_(std::move(font)),
        style_(style),
        file_(file) {
    if (scroll_back) {
      kept_.emplace(rows_, start_.shape().width, style_, start_.shape().rows);
    }
  }

  void begin() override {
    if (file_.output_is_terminal()) {
      fail_file("will not write a picture to a terminal", file_.output_name());
    }
  }
  ByteView feed(ByteView bytes) override {
    if (!screen_ && bytes.empty()) return {};
    start_screen(bytes);
    screen_->print(as_bytes(bytes));
    return {};
  }
  ByteView finish() override {
    start_screen({});
    rows_.finish(*screen_);
    // The picture is drawn a line at a time and its file goes out in pieces
    // as it is compressed: neither is held whole.
    cbm_screen::PngSink sink;
    if (has_sink()) sink = [this](std::string_view piece) { to_sink(piece); };
    if (kept_) {
      cbm_screen::PictureLines lines = kept_->lines_with(*screen_, *font_, style_);
      out_ = cbm_screen::encode_png(lines, sink);
    } else {
      out_ = cbm_screen::render_png(*screen_, *font_, style_, sink);
    }
    return out_;
  }

 private:
  void start_screen(ByteView first) {
    if (screen_) return;
    cbm_screen::ScrollObserver* observer = &rows_;
    if (kept_) observer = &*kept_;
    screen_.emplace(start_.shape_for(first), observer);
  }

  ScreenStart start_;
  RowCounter rows_;
  std::optional<ScrollBack> kept_;
  std::optional<cbm_screen::Screen> screen_;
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
  void set_sink(std::function<void(ByteView)> sink) override { screen_->set_sink(std::move(sink)); }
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
      {0, "scroll-back", false, kScrollBack},
      {0, "ansi", false, kAnsi},
      {0, "fit", false, kFit},
      {0, "gif", false, kGif},
      {0, "play", false, kPlay, true},
      {0, "baud", true, kBaud},
      {0, "max-frames", true, kMaxFrames},
      {0, "max-gif-size", true, kMaxGifSize},
  };
}

bool is_screen_option(int id) {
  return id >= kScreen && id <= kMaxGifSize;
}

// The long names of the screen options, from kWidth on, for messages.
constexpr const char* kGivenNames[] = {"--width",  "--rows",          "--background",
                                       "--border", "--font",          "--scale",
                                       "--color",  "--no-quote-mode", "--scroll-back"};
// Those of the animations', from kGif on.
constexpr const char* kAnimationNames[] = {"--gif", "--play", "--baud", "--max-frames",
                                           "--max-gif-size"};

// The name of the option that chose `output`, for messages.
const char* output_option(ScreenOutput output) {
  switch (output) {
    case ScreenOutput::text:
      return "--screen";
    case ScreenOutput::picture:
      return "--png";
    case ScreenOutput::ansi:
      return "--ansi";
    case ScreenOutput::animation:
      return "--gif";
    case ScreenOutput::play:
      return "--play";
    case ScreenOutput::none:
      break;
  }
  return "";
}

// A count of bytes, with K, M or G (1024, its square, its cube) after it.
std::optional<long long> byte_count(ByteView value) {
  long long unit = 1;
  if (!value.empty()) {
    const char last = static_cast<char>(value.back() | 0x20);
    if (last == 'k' || last == 'm' || last == 'g') {
      unit = last == 'k' ? 1LL << 10 : last == 'm' ? 1LL << 20 : 1LL << 30;
      value.remove_suffix(1);
    }
  }
  const std::optional<int> n = option_number(value, 1, 1 << 30);
  if (!n || *n > (64LL << 30) / unit) return std::nullopt;
  return *n * unit;
}

void check_screen_options(const ScreenChoices& c) {
  const bool drawn = c.output == ScreenOutput::picture || c.output == ScreenOutput::animation;
  for (const std::string& name : c.given) {
    if (name == "--gif" || name == "--play") continue;
    if (name == "--fit") {
      if (c.output != ScreenOutput::ansi) fail_usage(name + " goes only with --ansi");
      if (c.shape.width != 40) fail_usage("--fit goes only with a 40-column screen");
    } else if (name == "--font" || name == "--scale") {
      if (!drawn) fail_usage(name + " goes only with --png or --gif");
    } else if (name == "--scroll-back") {
      if (c.output != ScreenOutput::picture) fail_usage(name + " goes only with --png");
    } else if (name == "--border" && c.output == ScreenOutput::ansi) {
      fail_usage(name + " goes only with --screen or --png");
    } else if (name == "--color") {
      if (c.output != ScreenOutput::text) fail_usage(name + " goes only with --screen");
    } else if (name == "--baud") {
      if (c.output != ScreenOutput::animation && c.output != ScreenOutput::play) {
        fail_usage(name + " goes only with --gif or --play");
      }
    } else if (name == "--max-frames" || name == "--max-gif-size") {
      if (c.output != ScreenOutput::animation) fail_usage(name + " goes only with --gif");
    } else if (c.output == ScreenOutput::none) {
      fail_usage(name + " goes only with --screen, --png, --ansi, --gif or --play");
    }
  }
  // Known from the options alone, before any file.
  if (drawn) {
    const cbm_screen::PictureSize size =
        cbm_screen::picture_size(c.shape.width, c.shape.rows, c.style());
    if (size.width * size.height > kMaxPixels) {
      fail_usage("the picture would be " + std::to_string(size.width) + " by " +
                 std::to_string(size.height) +
                 " pixels, more than kelvaro draws; choose a smaller --scale or --rows");
    }
  }
}

void take_screen_option(ScreenChoices& c, int id, ByteView value) {
  const ByteString v(value);
  if ((id >= kWidth && id <= kScrollBack) || (id >= kGif && id <= kMaxGifSize)) {
    const std::string name = id >= kGif ? kAnimationNames[id - kGif] : kGivenNames[id - kWidth];
    if (std::find(c.given.begin(), c.given.end(), name) == c.given.end()) c.given.push_back(name);
  }
  switch (id) {
    case kScreen:
    case kPng:
    case kAnsi:
    case kGif:
    case kPlay: {
      const ScreenOutput wanted = id == kScreen ? ScreenOutput::text
                                  : id == kPng  ? ScreenOutput::picture
                                  : id == kAnsi ? ScreenOutput::ansi
                                  : id == kGif  ? ScreenOutput::animation
                                                : ScreenOutput::play;
      if (c.output != ScreenOutput::none && c.output != wanted) {
        // Named in the order --help gives them, whichever came first.
        const ScreenOutput first = std::min(c.output, wanted);
        const ScreenOutput second = std::max(c.output, wanted);
        if (second <= ScreenOutput::ansi) {
          fail_usage("--screen, --png and --ansi cannot be used together");
        }
        fail_usage(std::string(output_option(first)) + " and " + output_option(second) +
                   " cannot be used together");
      }
      c.output = wanted;
      if (id == kPlay && !value.empty()) take_screen_option(c, kBaud, value);
      break;
    }
    case kBaud:
      if (const auto n =
              option_number(value, static_cast<int>(kMinBaud), static_cast<int>(kMaxBaud))) {
        c.animation.baud = *n;
      } else {
        fail_usage("invalid speed '" + v + "' (choose " + std::to_string(kMinBaud) + " to " +
                   std::to_string(kMaxBaud) + " bits a second)");
      }
      break;
    case kMaxFrames:
      if (const auto n = option_number(value, 2, 1'000'000)) {
        c.animation.max_frames = *n;
      } else {
        fail_usage("invalid number of frames '" + v + "' (choose 2 to 1000000)");
      }
      break;
    case kMaxGifSize:
      if (const auto n = byte_count(value)) {
        c.animation.max_bytes = *n;
      } else {
        fail_usage("invalid size '" + v +
                   "' for --max-gif-size (choose 1 to 64G bytes; K, M or G "
                   "after the number count 1024, its square or its cube)");
      }
      break;
    case kFit:
      c.fit = true;
      if (std::find(c.given.begin(), c.given.end(), "--fit") == c.given.end()) {
        c.given.emplace_back("--fit");
      }
      break;
    case kWidth:
      c.shape.width = read_screen_width(value);
      break;
    case kRows:
      if (const auto n = option_number(value, 2, kMaxRows)) {
        c.shape.rows = *n;
      } else {
        fail_usage("invalid number of rows '" + v + "' (choose 2 to " + std::to_string(kMaxRows) +
                   ")");
      }
      break;
    case kBackground:
      c.background = read_screen_colour(value);
      break;
    case kBorder:
      c.border = read_screen_colour(value);
      break;
    case kFont:
      if (v.empty()) fail_usage("the font file of --font is empty");
      // The chosen font first; the default fonts' glyphs fill in its gaps.
      c.font_file = v;
      break;
    case kScale:
      if (const auto n = option_number(value, 1, kMaxScale)) {
        c.scale = *n;
      } else {
        fail_usage("invalid scale '" + v + "' (choose 1 to " + std::to_string(kMaxScale) + ")");
      }
      break;
    case kNoQuotes:
      c.shape.quote_mode = false;
      break;
    case kScrollBack:
      c.scroll_back = true;
      break;
    case kColor:
      if (v == "auto" || v == "tty" || v == "if-tty") {
        c.colour = ColourChoice::automatic;
      } else if (v == "always" || v == "yes" || v == "force") {
        c.colour = ColourChoice::always;
      } else if (v == "never" || v == "no" || v == "none") {
        c.colour = ColourChoice::never;
      } else {
        fail_usage("invalid argument '" + v + "' for --color (choose auto, always or never)");
      }
      break;
  }
}

std::unique_ptr<StreamTranslator> make_screen_stream(ScreenChoices& c,
                                                     std::optional<CbmCharset> set, CliFile& file) {
  const ScreenStart start(c.shape, set, file);
  if (c.output == ScreenOutput::play) {
    return std::make_unique<SauceLeftOut>(
        make_play_stream([start](ByteView first) { return start.shape_for(first); }, c.background,
                         c.animation, c.display, file));
  }
  if (c.output == ScreenOutput::ansi) {
    return std::make_unique<SauceLeftOut>(make_ansi_screen(
        {c.utf8, c.fit, c.background}, [start](ByteView first) { return start.shape_for(first); },
        file));
  }
  if (c.output == ScreenOutput::text) {
    return std::make_unique<SauceLeftOut>(
        std::make_unique<TextScreen>(start, c.colour, c.background, file));
  }
  if (!c.font && c.font_file.empty()) {
    // The default fonts' glyphs, built in: no file to read.
    c.font = cbm_screen::CellFont::built_in(cbm_screen::kCellPixels * c.scale);
  } else if (!c.font) {
    // A font that is not a regular file (a FIFO would keep the open waiting)
    // is refused before it is opened.
    if (const ByteString fault = file.regular_file_fault(c.font_file); !fault.empty()) {
      fail_file("the font " + fault, c.font_file);
    }
    c.font = cbm_screen::CellFont::chosen(c.font_file, cbm_screen::kCellPixels * c.scale);
  }
  if (c.output == ScreenOutput::animation) {
    return std::make_unique<SauceLeftOut>(
        make_gif_stream([start](ByteView first) { return start.shape_for(first); }, c.font,
                        c.style(), c.animation, file));
  }
  return std::make_unique<SauceLeftOut>(
      std::make_unique<PictureScreen>(start, c.font, c.style(), c.scroll_back, file));
}

}  // namespace kelvaro
