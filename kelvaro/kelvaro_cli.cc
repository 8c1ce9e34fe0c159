#include "kelvaro/kelvaro_cli.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "chars/cbm_charsets.h"
#include "core/progress_ticker.h"
#include "core/translation_cache.h"
#include "kelvaro/cbm_to_ibm.h"
#include "kelvaro/charset_tables.h"
#include "kelvaro/file_kinds.h"
#include "kelvaro/screen_output.h"

namespace kelvaro {
namespace {

enum Option : int { kNames = 100, kMissOut, kExact, kCharset, kClassic, kList, kRaw, kSeq, kFrame };

constexpr std::uint8_t kToText = 14;
constexpr std::uint8_t kToGraphics = 142;

constexpr const char* kHelp = R"(Usage: kelvaro [-c | -m] [OPTION]... INPUT OUTPUT
  or:  kelvaro [-c | -m] [OPTION]... -d DIR INPUT...
  or:  kelvaro --list IMAGE...
Convert CBM (PETSCII) text, lines ended by CR, into IBM PC text: code page 437
with CR LF line ends, or UTF-8 with LF line ends. Without arguments, ask for
the names on the console.

  -c, --names[=petcat] write control codes as brace names such as {Clr} (default);
                       with =petcat, as VICE's petcat names them ({clr}, {wht})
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
      --seq            write a CBM stream (SEQ) instead of text: for an art
                       editor's screen, the bytes that draw it on the machine
                       (for a BBS); for a BASIC program, its listing
      --frame=N        of a file with several frames, convert frame N (1);
                       without it, -d writes each frame as DIR/NAME-N
)";

constexpr const char* kHelpNotes =
    R"(Inputs: CBM text (PETSCII, a SEQ file) is read byte by byte. Other kinds
are told by their start: a BASIC program (a PRG that loads at $0801, $1001,
$1201, $1C01 or $0401 whose link chain holds) is listed as the machine's LIST
shows it, keywords of BASIC 2.0, 4.0, 3.5 or 7.0 by its start; a Petmate file
(.petmate, or its JSON export), a PETSCII editor's C export (unsigned char
frame0000[]={border, background, screen codes, colours}) and a raw screen dump
(1000 screen codes, then 1000 colours) are shown as the screen they hold, in
its colours and character set. A program in machine code, a disk or tape
image, an archive or other binary data is refused, naming what it looks like.

Screens: the file printed onto a CBM screen, as the machine's screen editor
prints it (wrapping, cursor moves, colours, reverse video), then shown.
      --screen         write the screen as UTF-8 text, one line a row: the rows
                       that scrolled off first, then the screen as it ends
      --png            draw the screen as a PNG picture, with its border
      --ansi           write the screen as an ANSI screen of 80 columns, code
                       page 437 (UTF-8 with -u), with a SAUCE record
      --fit            with --ansi: each cell of the 40 as two PC cells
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
      --font=FILE      the font of --png (the C-64 font of fonts-sixtyfour,
                       then GNU Unifont, by default): TrueType,
                       OpenType or a bitmap font
      --scale=N        --png's pixels per pixel of the machine, 1 to 16 (2)
      --scroll-back    --png draws the rows that scrolled off above the
                       screen, as --screen writes them
      --no-quote-mode  '"' never makes control codes show as reverse glyphs,
                       as terminal programs print what a BBS sends
  --charset sets the character set the screen starts in (auto: graphics);
  without it the file's letters choose, and -v tells which. With --png, -d
  writes DIR/NAME.png, with --ansi DIR/NAME.ans.

Disk images (D64, D71, D81, with or without error bytes):
  IMAGE.d64:NAME       the file NAME inside the image as INPUT, in any mode;
                       NAME in ASCII or UTF-8, letters in either case, with
                       the drive's wildcards * and ? (the first match is
                       read), \xHH for a byte; NAME $ is the directory
  -d DIR IMAGE         every SEQ, PRG and USR file of IMAGE (or those that
                       IMAGE:NAME matches) into DIR, each named after its
                       CBM name made a Linux name (NAME-2 for a second one)
  -l, --list           write the directory of each IMAGE to standard output
                       (with --screen or --png as the machine shows it)
      --raw            write the input's bytes as they are (a file taken out
                       of an image); with -d, named NAME.seq, .prg or .usr
  Quote IMAGE:NAME in the shell. A broken image (a chain that loops or
  leaves the disk, a BAM that lies, a sector marked unreadable) is refused
  with one line and status 1.

Lossless round trip: 'kelvaro -x IN.SEQ OUT.TXT', then 'dusmeri -c OUT.TXT
BACK.SEQ' gives back a file that shows the same screen (the same --charset,
and -u, on both sides).
)";

enum class SetChoice { text, graphics, automatic };

struct Choices {
  IbmOutput output;
  SetChoice set = SetChoice::text;
  bool set_given = false;  ///< --charset was given
  ScreenChoices screen;
  bool seq = false;
  int frame = 1;
  bool frame_given = false;
  /// What the files of other kinds than CBM text are converted into.
  OutputChoice out;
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

// --raw: the bytes as they are, for a file taken out of a disk image whole.
// The lines -v counts are the CBM lines in it, each ended by a CR.
class RawCopy final : public StreamTranslator {
 public:
  explicit RawCopy(std::uint64_t* lines) : lines_(lines) {}
  ByteView feed(ByteView bytes) override {
    *lines_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\r'));
    return bytes;
  }
  ByteView finish() override { return {}; }

 private:
  std::uint64_t* lines_;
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
    if (raw_) return {};
    if (c_.seq) return ".seq";
    if (c_.screen.output == ScreenOutput::ansi) return ".ans";
    return c_.screen.output == ScreenOutput::picture ? ".png" : ".txt";
  }
  void take_option(int id, ByteView value) override {
    if (is_screen_option(id)) {
      take_screen_option(c_.screen, id, value);
      return;
    }
    switch (id) {
      case kList:
        list_ = true;
        break;
      case kRaw:
        raw_ = true;
        break;
      case kNames:
        names_chosen_ = true;
        c_.output.mode = ControlMode::convert;
        if (value == "petcat") {
          c_.output.petcat_names = true;
        } else if (value.empty() || value == "kelvaro") {
          c_.output.petcat_names = false;
        } else {
          fail_usage("invalid names '" + ByteString(value) +
                     "' for --names (choose petcat or kelvaro)");
        }
        text_only("-c (--names)");
        break;
      case kSeq:
        c_.seq = true;
        break;
      case kFrame: {
        int n = 0;
        const auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (fault != std::errc() || end != value.data() + value.size() || n < 1 || n > 9999) {
          fail_usage("invalid frame '" + ByteString(value) + "' (choose 1 to 9999)");
        }
        c_.frame = n;
        c_.frame_given = true;
        break;
      }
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
        c_.set_given = true;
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
  void take_utf8(bool utf8) override {
    c_.output.utf8 = utf8;
    c_.screen.utf8 = utf8;
  }
  // A screen is drawn from the cells, not from the text's translation: the
  // options of the text do nothing there. -u agrees with --screen, whose
  // text is UTF-8, and means nothing for a picture.
  void check_options() const override {
    check_screen_options(c_.screen);
    const ScreenOutput screen = c_.screen.output;
    const char* with = screen == ScreenOutput::text      ? "--screen"
                       : screen == ScreenOutput::picture ? "--png"
                                                         : "--ansi";
    if (raw_) {
      if (screen != ScreenOutput::none) fail_usage(ByteString("--raw does not go with ") + with);
      if (!text_options_.empty()) fail_usage(text_options_.front() + " does not go with --raw");
      if (c_.output.utf8) fail_usage("-u (--utf8) does not go with --raw");
    }
    if (c_.seq) {
      if (screen != ScreenOutput::none) {
        fail_usage(ByteString("--seq does not go with ") + with);
      }
      if (!text_options_.empty()) fail_usage(text_options_.front() + " does not go with --seq");
      if (c_.output.utf8) fail_usage("-u (--utf8) does not go with --seq");
    }
    if (screen == ScreenOutput::none) return;
    if (!text_options_.empty()) fail_usage(text_options_.front() + " does not go with " + with);
    if (c_.output.utf8 && screen == ScreenOutput::picture) {
      fail_usage("-u (--utf8) does not go with --png");
    }
  }
  bool lists_directories() const override { return list_; }
  // With -d a file of several frames gives an output for each, unless
  // --frame chose one.
  bool may_hold_frames(ByteView path) const override {
    return !c_.frame_given && !raw_ && kelvaro::may_hold_frames(path);
  }
  std::size_t frames_in(ByteView bytes) const override { return kelvaro::frames_in(bytes); }
  FileSetup setup(CliFile& file) override {
    FileSetup setup = plain_setup(file);
    // A raw copy takes the file's bytes as they are, whatever they look like.
    if (raw_) return setup;
    c_.out = output_choice();
    // A BASIC program, an editor's screen or a file of another kind is told
    // from its start, and converted its own way.
    setup.examine = examine_input(c_.out, file);
    return setup;
  }

 private:
  // The conversion of CBM text.
  FileSetup plain_setup(CliFile& file) {
    Choices& c = c_;
    if (raw_) {
      FileSetup setup;
      setup.stream = std::make_unique<RawCopy>(file.lines_done_counter());
      return setup;
    }
    // A directory reads as the machine shows it from power on, in the
    // graphics set, and plain: the reverse of its header line left out.
    if (list_ && !listing_set_up_) {
      listing_set_up_ = true;
      if (!c.set_given) {
        c.set = SetChoice::graphics;
        c.set_given = true;  // a screen of it starts there too
      }
      if (!names_chosen_) c.output.mode = ControlMode::miss_out;
    }
    if (c.seq) {
      FileSetup setup;
      setup.stream = make_copy_stream();
      return setup;
    }
    if (c.screen.output != ScreenOutput::none) {
      FileSetup setup;
      // --charset=auto is the machine from power on: the graphics set until
      // a code 14. Without --charset the file's own letters choose.
      setup.stream = make_screen_stream(c.screen, screen_set(), file);
      setup.counted_as = "row";
      // The rows of the text end in LF: a stream is given them whole.
      if (c.screen.output == ScreenOutput::text) setup.line_end.assign(1, '\n');
      return setup;
    }
    make_caches();
    FileSetup setup;
    if (c.set == SetChoice::automatic) {
      setup.translator = std::make_unique<SwitchingTranslator>(c.text, c.graphics);
    } else {
      setup.translator =
          std::make_unique<CachedLineTranslator>(c.set == SetChoice::text ? *c.text : *c.graphics);
    }
    setup.line_end = c.output.utf8 ? "\n" : "\r\n";
    // The exact form is read back: a file whose last line has no CR keeps it so.
    setup.open_end_kept = c.output.exact;
    return setup;
  }
  std::optional<CbmCharset> screen_set() const {
    if (!c_.set_given) return std::nullopt;
    return c_.set == SetChoice::text ? CbmCharset::text : CbmCharset::graphics;
  }
  void make_caches() {
    if (!c_.text) c_.text = cache_for(c_, CbmCharset::text);
    if (!c_.graphics) c_.graphics = cache_for(c_, CbmCharset::graphics);
  }
  // How a program's listing or an editor's screen is written.
  OutputChoice output_choice() {
    OutputChoice out;
    out.frame = c_.frame;
    if (c_.seq) {
      out.way = OutputChoice::Way::seq;
      return out;
    }
    if (c_.screen.output != ScreenOutput::none) {
      out.way = OutputChoice::Way::screen;
      out.screen = &c_.screen;
      out.screen_set = screen_set();
      return out;
    }
    make_caches();
    out.line_end = c_.output.utf8 ? "\n" : "\r\n";
    if (c_.output.utf8) {
      utf8_screen_.output = ScreenOutput::text;
      utf8_screen_.colour = ColourChoice::never;
      out.utf8_screen = &utf8_screen_;
    }
    // With --charset=auto the set carries over from line to line, from the
    // graphics set at the file's start.
    auto in_text = std::make_shared<bool>(false);
    out.line_text = [this, in_text](ByteView line, const CbmCharset* set) {
      ByteString text;
      for (const char ch : line) {
        const std::uint8_t k = to_byte(ch);
        bool text_set = c_.set == SetChoice::text;
        if (set) text_set = *set == CbmCharset::text;
        if (!set && c_.set == SetChoice::automatic) text_set = *in_text;
        const TranslationCache& cache = text_set ? *c_.text : *c_.graphics;
        text.append(cache.data(k), cache.length(k));
        if (k == kToText) *in_text = true;
        if (k == kToGraphics) *in_text = false;
      }
      return text;
    };
    return out;
  }

  std::vector<OptionSpec> options_ = {
      {'c', "names", false, kNames, true},
      {'m', "miss-out", false, kMissOut},
      {'x', "exact", false, kExact},
      {0, "charset", true, kCharset},
      {0, "classic", false, kClassic},
      {'l', "list", false, kList},
      {0, "raw", false, kRaw},
      {0, "seq", false, kSeq},
      {0, "frame", true, kFrame},
  };
  void text_only(const char* name) {
    if (std::find(text_options_.begin(), text_options_.end(), name) == text_options_.end()) {
      text_options_.emplace_back(name);
    }
  }

  Choices c_;
  bool list_ = false;
  bool raw_ = false;
  bool listing_set_up_ = false;
  bool names_chosen_ = false;
  /// The screen through which -u writes an editor's screen.
  ScreenChoices utf8_screen_;
  /// The options given that shape only the text, in their order.
  std::vector<ByteString> text_options_;
};

}  // namespace

std::unique_ptr<CliProgram> make_cli_program() {
  return std::make_unique<Program>();
}

}  // namespace kelvaro
