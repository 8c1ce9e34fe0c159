#include "kelvaro/kelvaro_cli.h"

#include <algorithm>
#include <memory>

#include "chars/cbm_charsets.h"
#include "core/progress_ticker.h"
#include "core/translation_cache.h"
#include "kelvaro/cbm_to_ibm.h"
#include "kelvaro/charset_tables.h"
#include "kelvaro/screen_output.h"

namespace kelvaro {
namespace {

enum Option : int { kNames = 100, kMissOut, kExact, kCharset, kClassic };

constexpr std::uint8_t kToText = 14;
constexpr std::uint8_t kToGraphics = 142;

constexpr const char* kHelp = R"(Usage: kelvaro [-c | -m] [OPTION]... INPUT OUTPUT
  or:  kelvaro [-c | -m] [OPTION]... -d DIR INPUT...
Convert CBM (PETSCII) text, lines ended by CR, into IBM PC text: code page 437
with CR LF line ends, or UTF-8 with LF line ends. Without arguments, ask for
the names on the console.

  -c, --names          write control codes as brace names such as {Clr} (default)
  -m, --miss-out       leave control codes out
  -x, --exact          never approximate or drop: a glyph code page 437 lacks,
                       and a code without a name, is written as {$xx}
  -u, --utf8           write UTF-8 with LF line ends: every glyph as its own
                       Unicode character, with or without -x
      --charset=SET    the CBM character set the text is shown in: text (lower
                       and upper case, the default), graphics (upper case and
                       graphics), or auto (graphics, switched by codes 14 and 142)
      --classic        translate by the console dialogue's table exactly, for
                       the text set: with -u, its code page 437 shapes in UTF-8
)";

constexpr const char* kHelpNotes =
    R"(Screens: the file printed onto a CBM screen, as the machine's screen editor
prints it (wrapping, cursor moves, colours, reverse video), then shown.
      --screen         write the screen as UTF-8 text, one line a row: the rows
                       that scrolled off first, then the screen as it ends
      --png            draw the screen as a PNG picture, with its border
      --color=WHEN     colours in --screen's text: auto (when what OUTPUT
                       writes to is a terminal, the default), always or never
      --width=COLUMNS  40 (the default) or 80 columns
      --rows=N         rows of the screen, 2 to 1000 (25, the default)
      --background=COLOUR, --border=COLOUR
                       the screen's colours (blu and lblu, the machine's):
                       blk wht red cyn pur grn blu yel orng brn lred gry1
                       gry2 lgrn lblu gry3, or 0 to 15; also in words, in
                       any case, with or without spaces (black, white, red,
                       cyan, purple, green, blue, yellow, orange, brown,
                       light red, dark grey, grey, light green, light blue,
                       light grey; gray for grey, grey1 to grey3 for gry1
                       to gry3)
      --font=FILE      the font of --png (GNU Unifont by default): TrueType,
                       OpenType or a bitmap font
      --scale=N        --png's pixels per pixel of the machine, 1 to 16 (2)
      --no-quote-mode  '"' never makes control codes show as reverse glyphs,
                       as terminal programs print what a BBS sends
  --charset sets the character set the screen starts in (auto: graphics), and
  with --png, -d writes DIR/NAME.png.

Lossless round trip: 'kelvaro -x IN.SEQ OUT.TXT', then 'dusmeri -c OUT.TXT
BACK.SEQ' gives back a file that shows the same screen (the same --charset,
and -u, on both sides).
)";

enum class SetChoice { text, graphics, automatic };

struct Choices {
  IbmOutput output;
  SetChoice set = SetChoice::text;
  ScreenChoices screen;
  std::shared_ptr<const TranslationCache> text;
  std::shared_ptr<const TranslationCache> graphics;
};

std::shared_ptr<const TranslationCache> cache_for(const Choices& c, CbmCharset set) {
  IbmOutput output = c.output;
  output.set = set;
  return std::make_shared<const TranslationCache>(
      [output](std::uint8_t k) { return translate_cbm_char(k, output); });
}

// The text as the machine shows it from power on: in the graphics set until a
// code 14 switches to the text set, and back at a code 142; the set carries over
// from line to line. The switch codes themselves translate as control codes.
class SwitchingTranslator final : public LineTranslator {
 public:
  SwitchingTranslator(std::shared_ptr<const TranslationCache> text,
                      std::shared_ptr<const TranslationCache> graphics)
      : text_(std::move(text)), graphics_(std::move(graphics)) {}

  ByteView translate(RunContext&, ByteView line, ProgressTicker* ticker) override {
    out_.clear();
    const TranslationCache* current = in_text_ ? text_.get() : graphics_.get();
    for (const char c : line) {
      const std::uint8_t k = to_byte(c);
      out_.append(current->data(k), current->length(k));
      if (k == kToText) in_text_ = true;
      if (k == kToGraphics) in_text_ = false;
      current = in_text_ ? text_.get() : graphics_.get();
    }
    if (ticker) ticker->tick(line.size());
    return out_;
  }

 private:
  std::shared_ptr<const TranslationCache> text_;
  std::shared_ptr<const TranslationCache> graphics_;
  bool in_text_ = false;
  ByteString out_;
};

// The program's command line: the choices its options make, and the
// conversion of one file with them.
class Program final : public CliProgram {
 public:
  Program() {
    for (const OptionSpec& spec : screen_options()) options_.push_back(spec);
  }
  ByteString name() const override { return "kelvaro"; }
  ByteString help() const override { return kHelp; }
  ByteString help_notes() const override { return kHelpNotes; }
  const std::vector<OptionSpec>& options() const override { return options_; }
  ByteString output_extension() const override { return ".txt"; }
  ByteString chosen_extension() const override {
    return c_.screen.output == ScreenOutput::picture ? ".png" : ".txt";
  }
  void take_option(int id, ByteView value) override {
    if (is_screen_option(id)) {
      take_screen_option(c_.screen, id, value);
      return;
    }
    switch (id) {
      case kNames:
        c_.output.mode = ControlMode::convert;
        text_only("-c (--names)");
        break;
      case kMissOut:
        c_.output.mode = ControlMode::miss_out;
        text_only("-m (--miss-out)");
        break;
      case kExact:
        c_.output.exact = true;
        text_only("-x (--exact)");
        break;
      case kClassic:
        c_.output.cp437_shapes = true;
        text_only("--classic");
        break;
      case kCharset:
        if (value == "text") {
          c_.set = SetChoice::text;
        } else if (value == "graphics") {
          c_.set = SetChoice::graphics;
        } else if (value == "auto") {
          c_.set = SetChoice::automatic;
        } else {
          fail_usage("invalid character set '" + ByteString(value) +
                     "' (choose text, graphics or auto)");
        }
        break;
    }
    if (c_.output.cp437_shapes && c_.set != SetChoice::text) {
      fail_usage("--classic is the table of the text set; it cannot be used with --charset=" +
                 ByteString(c_.set == SetChoice::graphics ? "graphics" : "auto"));
    }
    if (c_.output.cp437_shapes && c_.output.exact) {
      fail_usage("--classic and -x cannot be used together: -x writes no table's shapes");
    }
  }
  void take_utf8(bool utf8) override { c_.output.utf8 = utf8; }
  // A screen is drawn from the cells, not from the text's translation: the
  // options of the text do nothing there. -u agrees with --screen, whose
  // text is UTF-8, and means nothing for a picture.
  void check_options() const override {
    check_screen_options(c_.screen);
    const ScreenOutput screen = c_.screen.output;
    if (screen == ScreenOutput::none) return;
    const char* with = screen == ScreenOutput::text ? "--screen" : "--png";
    if (!text_options_.empty()) fail_usage(text_options_.front() + " does not go with " + with);
    if (c_.output.utf8 && screen == ScreenOutput::picture) {
      fail_usage("-u (--utf8) does not go with --png");
    }
  }
  FileSetup setup(CliFile& file) override {
    Choices& c = c_;
    if (c.screen.output != ScreenOutput::none) {
      FileSetup setup;
      // From power on the machine shows the graphics set until a code 14.
      setup.stream = make_screen_stream(
          c.screen, c.set == SetChoice::text ? CbmCharset::text : CbmCharset::graphics, file);
      setup.counted_as = "row";
      return setup;
    }
    if (c.set != SetChoice::graphics && !c.text) c.text = cache_for(c, CbmCharset::text);
    if (c.set != SetChoice::text && !c.graphics) c.graphics = cache_for(c, CbmCharset::graphics);
    FileSetup setup;
    if (c.set == SetChoice::automatic) {
      setup.translator = std::make_unique<SwitchingTranslator>(c.text, c.graphics);
    } else {
      setup.translator =
          std::make_unique<CachedLineTranslator>(c.set == SetChoice::text ? *c.text : *c.graphics);
    }
    setup.line_end = c.output.utf8 ? "\n" : "\r\n";
    return setup;
  }

 private:
  std::vector<OptionSpec> options_ = {
      {'c', "names", false, kNames},   {'m', "miss-out", false, kMissOut},
      {'x', "exact", false, kExact},   {0, "charset", true, kCharset},
      {0, "classic", false, kClassic},
  };
  void text_only(const char* name) {
    if (std::find(text_options_.begin(), text_options_.end(), name) == text_options_.end()) {
      text_options_.emplace_back(name);
    }
  }

  Choices c_;
  /// The options given that shape only the text, in their order.
  std::vector<ByteString> text_options_;
};

}  // namespace

std::unique_ptr<CliProgram> make_cli_program() {
  return std::make_unique<Program>();
}

}  // namespace kelvaro
