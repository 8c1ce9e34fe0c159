#include "dusmeri/dusmeri_cli.h"

#include <memory>

#include "chars/cbm_charsets.h"
#include "core/translation_cache.h"
#include "dusmeri/ansi_screen_option.h"
#include "dusmeri/brace_names.h"
#include "dusmeri/charset_tables.h"
#include "dusmeri/ibm_to_cbm.h"
#include "dusmeri/pc_line_filter.h"
#include "dusmeri/pc_text_translator.h"
#include "dusmeri/transliteration.h"

namespace dusmeri {
namespace {

enum Option : int { kNames = 100, kCharset, kLead, kClassic, kAnsiOptions };

constexpr char kToText = '\x0E';
constexpr char kToGraphics = '\x8E';

constexpr const char* kHelp = R"(Usage: dusmeri [OPTION]... INPUT OUTPUT
  or:  dusmeri [OPTION]... -d DIR INPUT...
Convert IBM PC text (code page 437, or UTF-8 with -u) into CBM (PETSCII) text
with CR line ends. CR LF, a lone CR and a lone LF each end a line. Without
arguments, ask for the names on the console.

  -c, --names[=STYLE]  read brace names back into CBM codes: those kelvaro
                       writes ({Clr}, {CTRL+A}, ...), {$xx} for any byte, and
                       every name petcat writes ({clr}, {CTRL-A}, {esc},
                       {CBM-x}, {SHIFT-POUND}, {down*3}, ...); STYLE petcat
                       reads a petcat listing by petcat's conventions: \ is
                       the pound sign, _ the left arrow, ^ the up arrow, ~ and
                       the letters the codes petcat writes them for, and the
                       function keys in petcat's order
  -u, --utf8           read UTF-8 instead of code page 437; a character code
                       page 437 holds converts as its code page 437 byte does
      --charset=SET    write for the CBM character set SET: text (lower and
                       upper case, the default) or graphics (upper case and
                       graphics)
      --lead           write the code that switches to that set (14 or 142)
                       as the first byte
      --classic        convert exactly as the console dialogue does, for the
                       text set: its table (accented letters then change case,
                       the full block and the shades become other shapes), and
                       TAB and escape sequences dropped byte by byte
      --ansi           read the input as an ANSI screen (colours and cursor
                       sequences, a SAUCE record) and write the CBM screen
                       that shows it: colour codes, reverse video, rows that
                       wrap at the screen's width; not with -c or --classic
      --width=N        with --ansi: a CBM screen of 40 (the default) or 80
                       columns; cells beyond it are left out, with a warning
      --background=COLOUR  with --ansi: the CBM screen's background (blk, wht,
                       red, cyn, pur, grn, blu, yel, orng, brn, lred, gry1,
                       gry2, lgrn, lblu, gry3, or 0 to 15); cells of other
                       backgrounds are drawn in reverse video; by default the
                       one that keeps the most cells whole (-v names it)
      --clear          with --ansi: start with the clear-screen code
      --codes=NAME     with --ansi: the BBS colour codes read beside ECMA-48:
                       synchronet (Ctrl-A codes), pipe (|00-|23), wwiv (Ctrl-C
                       and a digit), pcboard (@X and two hex digits), none;
                       auto (the default) reads those the file holds most
      --fit            with --ansi: two PC columns into each CBM column (80
                       onto 40), block graphics as quarter and half blocks;
                       of two characters of text the left is kept (a warning
                       counts the rest)
      --columns=FROM-TO  with --ansi: draw the PC's columns FROM to TO (from
                       1), such as 21-60; not with --fit
)";

constexpr const char* kHelpNotes =
    R"(Escape sequences (CSI, OSC and other ECMA-48 sequences, as in ANSI art) are
removed whole, with one warning per file; TAB becomes spaces up to the next
multiple of 8 columns. A file read as code page 437 that looks like UTF-8
gets a warning that suggests -u. With -u, a character that neither code page
437 nor the CBM set holds is written in Latin letters where ICU's
transliteration knows them (Cyrillic, Greek and other scripts); what is
still left is dropped, with one warning per file.
)";

struct Choices {
  bool utf8 = false;
  bool names = false;
  NameStyle style = NameStyle::kelvaro;
  bool lead = false;
  CbmTarget target{CbmCharset::text, TableForm::mended};
  bool classic = false;
  std::shared_ptr<const TranslationCache> cache;
  std::shared_ptr<Transliteration> transliteration;
  AnsiChoices screen;
};

// The program's command line: the choices its options make, and the
// conversion of one file with them.
class Program final : public CliProgram {
 public:
  Program() {
    for (const OptionSpec& spec : ansi_options(kAnsiOptions)) options_.push_back(spec);
  }
  ByteString name() const override { return "dusmeri"; }
  ByteString help() const override { return kHelp; }
  ByteString help_notes() const override { return kHelpNotes; }
  const std::vector<OptionSpec>& options() const override { return options_; }
  ByteString output_extension() const override { return ".seq"; }
  void take_option(int id, ByteView value) override {
    Choices& c = c_;
    switch (id) {
      case kNames:
        c.names = true;
        if (value.empty() || value == "kelvaro") {
          c.style = NameStyle::kelvaro;
        } else if (value == "petcat") {
          c.style = NameStyle::petcat;
        } else {
          fail_usage("invalid name style '" + ByteString(value) + "' (choose kelvaro or petcat)");
        }
        break;
      case kLead:
        c.lead = true;
        break;
      case kClassic:
        c.classic = true;
        break;
      case kCharset:
        if (value == "text") {
          c.target.set = CbmCharset::text;
        } else if (value == "graphics") {
          c.target.set = CbmCharset::graphics;
        } else {
          fail_usage("invalid character set '" + ByteString(value) + "' (choose text or graphics)");
        }
        break;
      default:
        take_ansi_option(c.screen, kAnsiOptions, id, value);
        return;
    }
    if (c.classic && c.target.set == CbmCharset::graphics) {
      fail_usage(
          "--classic is the table of the text set; it cannot be used with --charset=graphics");
    }
    c.target.form = c.classic ? TableForm::classic : TableForm::mended;
  }
  void take_utf8(bool utf8) override { c_.utf8 = utf8; }
  void check_options() const override { check_ansi_options(c_.screen, text_choices()); }
  FileSetup setup(CliFile& file) override {
    Choices& c = c_;
    if (c.screen.ansi) {
      if (c.utf8 && !c.transliteration) c.transliteration = std::make_shared<Transliteration>();
      TextChoices text = text_choices();
      text.latin = c.transliteration;
      return ansi_file_setup(c.screen, text, file);
    }
    if (!c.cache) {
      const CbmTarget target = c.target;
      c.cache = std::make_shared<const TranslationCache>(
          [target](std::uint8_t k) { return translate_ibm_char(k, target); });
    }
    FileSetup setup;
    std::unique_ptr<LineTranslator> reading;
    std::function<void()> reading_finish;
    if (c.utf8 || c.names) {
      if (!c.transliteration) c.transliteration = std::make_shared<Transliteration>();
      PcTextOptions options;
      options.utf8 = c.utf8;
      options.names = c.names;
      options.petcat_plain = c.names && c.style == NameStyle::petcat;
      const CbmCharset set = c.target.set;
      options.cbm_code_of = [set](char32_t ch) {
        const auto code = cbm_code_for_unicode(ch, set);
        return code ? static_cast<int>(*code) : -1;
      };
      options.transliterate = [t = c.transliteration](char32_t ch) { return t->to_cp437(ch); };
      const NameStyle style = c.style;
      options.match_name = [style](ByteView text, ByteString& cbm) -> std::size_t {
        const auto match = match_brace_name(text, style);
        if (!match) return 0;
        cbm = match->cbm_bytes;
        return match->length;
      };
      auto translator = std::make_unique<PcTextTranslator>(*c.cache, std::move(options), file);
      PcTextTranslator* text = translator.get();
      reading_finish = [text] { text->finish(); };
      reading = std::move(translator);
    } else {
      reading = std::make_unique<CachedLineTranslator>(*c.cache);
    }
    if (c.classic) {
      // The dialogue's conversion exactly: TAB and ESC dropped like every
      // control character.
      setup.finish = reading_finish;
      setup.translator = std::move(reading);
    } else {
      auto filter = std::make_unique<PcLineFilter>(std::move(reading), c.utf8, file);
      PcLineFilter* filtering = filter.get();
      setup.finish = [filtering, reading_finish] {
        filtering->finish();
        if (reading_finish) reading_finish();
      };
      setup.translator = std::move(filter);
    }
    // assign, not "= literal": GCC 12 warns falsely (-Wrestrict) of the inlined copy.
    setup.line_end.assign(1, '\r');
    setup.lf_ends_line = true;
    // Reading kelvaro's names back gives the CBM file as it was: a last line
    // without a line end gets no CR.
    setup.open_end_kept = c.names;
    if (c.lead) {
      setup.lead = ByteString(1, c.target.set == CbmCharset::text ? kToText : kToGraphics);
    }
    return setup;
  }

 private:
  TextChoices text_choices() const { return {c_.utf8, c_.names, c_.classic, c_.target, c_.lead}; }

  std::vector<OptionSpec> options_ = {
      {'c', "names", false, kNames, true},
      {0, "charset", true, kCharset},
      {0, "lead", false, kLead},
      {0, "classic", false, kClassic},
  };
  Choices c_;
};

}  // namespace

std::unique_ptr<CliProgram> make_cli_program() {
  return std::make_unique<Program>();
}

}  // namespace dusmeri
