#include "kelvaro/animation_output.h"

#include <optional>

#include "screen/gif_renderer.h"
#include "screen/paced_print.h"
#include "screen/screen_changes.h"
#include "screen/terminal_painter.h"

namespace kelvaro {
namespace {

std::span<const std::uint8_t> as_bytes(ByteView bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A time in hundredths of a second as a user reads it: 3:05.40.
std::string shown_time(long long centiseconds) {
  // Built by appending, digit by digit: GCC 12 warns falsely (-Wrestrict) of
  // a short string inserted before another.
  const long long seconds = centiseconds / 100;
  const auto two_digits = [](long long n) {
    std::string digits(2, '0');
    digits[0] = static_cast<char>('0' + n / 10);
    digits[1] = static_cast<char>('0' + n % 10);
    return digits;
  };
  std::string shown = std::to_string(seconds / 60);
  shown += ':';
  shown += two_digits(seconds % 60);
  shown += '.';
  shown += two_digits(centiseconds % 100);
  return shown;
}

class GifAnimation final : public StreamTranslator {
 public:
  GifAnimation(ShapeFor shape_for, std::shared_ptr<cbm_screen::CellFont> font,
               const cbm_screen::PictureStyle& style, const AnimationChoices& pace, CliFile& file)
      : shape_for_(std::move(shape_for)),
        font_(std::move(font)),
        style_(style),
        pace_(pace),
        file_(file) {}

  void begin() override {
    if (file_.output_is_terminal()) {
      fail_file("will not write a picture to a terminal", file_.output_name());
    }
  }
  ByteView feed(ByteView bytes) override {
    if (!screen_ && bytes.empty()) return {};
    start(bytes);
    printer_->print(as_bytes(bytes), [this](long long time) { tick(time); });
    return output();
  }
  ByteView finish() override {
    start({});
    printer_->finish([](long long) {});
    const long long end = printer_->end_time();
    // The screen as it ends is always shown, whatever bound was reached.
    capped_ = false;
    tick(end);
    put_pending(end);
    gif_->finish();
    *file_.lines_done_counter() = static_cast<std::uint64_t>(frames_);
    if (capped_at_ >= 0) {
      file_.warn("the animation holds " + std::to_string(frames_) + " frames; from " +
                 shown_time(capped_at_) + " of its " + shown_time(end) +
                 " it shows only the screen at the end (raise --max-frames or --max-gif-size)");
    }
    return output();
  }

 private:
  // The bytes made since the last call: through the sink at once, else
  // returned.
  ByteView output() {
    out_ = gif_->take_output();
    if (to_sink(out_)) return {};
    return out_;
  }
  void start(ByteView first) {
    if (screen_) return;
    screen_.emplace(shape_for_(first));
    printer_.emplace(*screen_, pace_.baud);
    shown_.emplace(screen_->width(), screen_->rows());
    const cbm_screen::PictureSize size =
        cbm_screen::picture_size(screen_->width(), screen_->rows(), style_);
    gif_.emplace(static_cast<int>(size.width), static_cast<int>(size.height));
    if (has_sink()) {
      gif_->set_sink([this](std::string_view piece) { static_cast<void>(to_sink(piece)); });
    }
    // The first frame: the whole screen, as it is before the first byte.
    tick(0);
  }
  // The screen at `time`: a frame of the cells changed since the last one.
  void tick(long long time) {
    if (capped_) return;
    const std::vector<cbm_screen::CellRun> runs = shown_->take_changes(*screen_);
    if (runs.empty()) return;
    put_pending(time);
    // A frame's bytes leave at once where they can: the memory is then that
    // of one frame.
    if (has_sink()) static_cast<void>(to_sink(gif_->take_output()));
    // Its cells are kept until it is shown, and drawn only then.
    pending_ = cbm_screen::take_area(*screen_, cbm_screen::area_of(runs));
    pending_time_ = time;
    ++frames_;
    // One frame is kept for the screen at the end.
    if (frames_ + 1 >= pace_.max_frames || gif_->size() >= pace_.max_bytes) {
      capped_ = true;
      if (capped_at_ < 0) capped_at_ = time;
    }
  }
  // The frame held back, now that the time it is shown until is known. A
  // longer wait than one frame can say is made up by frames of one pixel of
  // the border, which nothing else covers.
  void put_pending(long long until) {
    if (!pending_) return;
    long long delay = until - pending_time_;
    const int first = static_cast<int>(std::min<long long>(delay, cbm_screen::kMaxGifDelay));
    gif_->add_area(*pending_, *font_, style_, first);
    delay -= first;
    while (delay > 0) {
      cbm_screen::PlacedPicture dot;
      dot.picture = {1, 1, {static_cast<std::uint8_t>(style_.border)}};
      const int part = static_cast<int>(std::min<long long>(delay, cbm_screen::kMaxGifDelay));
      gif_->add_frame(dot, part);
      delay -= part;
    }
    pending_.reset();
  }

  ShapeFor shape_for_;
  std::shared_ptr<cbm_screen::CellFont> font_;
  cbm_screen::PictureStyle style_;
  AnimationChoices pace_;
  CliFile& file_;
  std::optional<cbm_screen::Screen> screen_;
  std::optional<cbm_screen::PacedPrint> printer_;
  std::optional<cbm_screen::ShownScreen> shown_;
  std::optional<cbm_screen::GifEncoder> gif_;
  std::optional<cbm_screen::AreaCells> pending_;
  long long pending_time_ = 0;
  long long frames_ = 0;
  bool capped_ = false;
  long long capped_at_ = -1;
  std::string out_;
};

// The file drawn on the terminal at the modem's pace, by the clock: each tick
// waits for its time, then draws the cells changed since the tick before.
class TerminalPlay final : public StreamTranslator {
 public:
  TerminalPlay(ShapeFor shape_for, int background, const AnimationChoices& pace,
               platform::Display* display, CliFile& file)
      : shape_for_(std::move(shape_for)),
        background_(background),
        pace_(pace),
        display_(display),
        file_(file) {}
  ~TerminalPlay() override {
    // However the play ends, the terminal is left with its own colours and
    // the cursor below the picture, its settings as they were.
    if (!taken_) return;
    if (painter_ && screen_) {
      // Best effort: a failure here has nowhere to go.
      const std::string end = painter_->end(screen_->rows());
      static_cast<void>(
          display_->write_display(reinterpret_cast<const std::uint8_t*>(end.data()), end.size()));
    }
    display_->give_back_display();
  }
  TerminalPlay(const TerminalPlay&) = delete;
  TerminalPlay& operator=(const TerminalPlay&) = delete;

  void begin() override {
    process_ = file_.process();
    if (!display_ || !process_ || !file_.output_is_terminal()) {
      fail_file("--play draws in a terminal, and this is not one", file_.output_name());
    }
    if (!display_->take_display())
      fail_file("the terminal refuses to be drawn on", file_.output_name());
    taken_ = true;
  }
  ByteView feed(ByteView bytes) override {
    if (!screen_ && bytes.empty()) return {};
    start(bytes);
    printer_->print(as_bytes(bytes), [this](long long time) { tick(time); });
    return {};
  }
  ByteView finish() override {
    start({});
    printer_->finish([this](long long time) { tick(time); });
    write(painter_->end(screen_->rows()));
    const bool clipped = painter_->clips(*screen_);
    painter_.reset();
    display_->give_back_display();
    taken_ = false;
    if (clipped) {
      file_.warn("the terminal is smaller than the screen (" + std::to_string(screen_->width()) +
                 " by " + std::to_string(screen_->rows()) + "): what lay beyond it was not shown");
    }
    return {};
  }

 private:
  void start(ByteView first) {
    if (screen_) return;
    screen_.emplace(shape_for_(first));
    printer_.emplace(*screen_, pace_.baud);
    shown_.emplace(screen_->width(), screen_->rows());
    start_ms_ = process_->monotonic_ms();
    draw_all();
  }
  void draw_all() {
    platform::DisplaySize size = display_->display_size();
    // A terminal that does not say its size is taken to hold the screen.
    if (size.columns <= 0 || size.rows <= 0) size = {screen_->width(), screen_->rows() + 1};
    painter_.emplace(background_, size.columns, size.rows);
    shown_->forget();
    static_cast<void>(shown_->take_changes(*screen_));
    write(painter_->draw_all(*screen_));
    ++*file_.lines_done_counter();
  }
  void tick(long long time) {
    const std::uint64_t due = start_ms_ + static_cast<std::uint64_t>(time) * 10;
    for (;;) {
      stop_if_signalled();
      const std::uint64_t now = process_->monotonic_ms();
      if (now >= due) break;
      display_->pause_display(static_cast<std::uint32_t>(std::min<std::uint64_t>(due - now, 50)));
    }
    // After a stop and continue the terminal's picture is gone, or covered.
    if (process_->take_resumed()) {
      draw_all();
      return;
    }
    const std::vector<cbm_screen::CellRun> runs = shown_->take_changes(*screen_);
    if (runs.empty()) return;
    write(painter_->draw_runs(*screen_, runs));
    ++*file_.lines_done_counter();  // the frames drawn, as -v tells them
  }
  void stop_if_signalled() const {
    if (const int signal = process_->pending_signal(); signal != 0)
      throw RunFailure{.signal = signal};
  }
  void write(const std::string& bytes) {
    if (!display_->write_display(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 bytes.size())) {
      stop_if_signalled();
      fail_file("the terminal refuses what is drawn on it", file_.output_name());
    }
  }

  ShapeFor shape_for_;
  int background_;
  AnimationChoices pace_;
  platform::Display* display_;
  CliFile& file_;
  platform::Process* process_ = nullptr;
  bool taken_ = false;
  std::optional<cbm_screen::Screen> screen_;
  std::optional<cbm_screen::PacedPrint> printer_;
  std::optional<cbm_screen::ShownScreen> shown_;
  std::optional<cbm_screen::TerminalPainter> painter_;
  std::uint64_t start_ms_ = 0;
};

}  // namespace

std::unique_ptr<StreamTranslator> make_play_stream(ShapeFor shape_for, int background,
                                                   const AnimationChoices& pace,
                                                   platform::Display* display, CliFile& file) {
  return std::make_unique<TerminalPlay>(std::move(shape_for), background, pace, display, file);
}

std::unique_ptr<StreamTranslator> make_gif_stream(ShapeFor shape_for,
                                                  std::shared_ptr<cbm_screen::CellFont> font,
                                                  const cbm_screen::PictureStyle& style,
                                                  const AnimationChoices& pace, CliFile& file) {
  return std::make_unique<GifAnimation>(std::move(shape_for), std::move(font), style, pace, file);
}

}  // namespace kelvaro
