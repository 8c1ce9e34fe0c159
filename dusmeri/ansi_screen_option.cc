#include "dusmeri/ansi_screen_option.h"

#include <algorithm>
#include <memory>
#include <string>

#include "ansi/ansi_conversion.h"
#include "ansi/ansi_terminal.h"
#include "chars/cbm_palette.h"
#include "chars/cp437.h"
#include "cli/screen_values.h"
#include "dusmeri/charset_tables.h"
#include "dusmeri/pc_line_filter.h"
#include "dusmeri/pc_text_translator.h"
#include "dusmeri/transliteration.h"

namespace dusmeri {
namespace {

enum AnsiOption : int { kAnsi, kWidth, kBackground, kClear, kFit, kColumns, kCodes };

// The crop window of --columns=FROM-TO, 1 <= FROM <= TO <= the widest screen.
void read_columns(AnsiChoices& choices, ByteView value) {
  const std::size_t dash = value.find('-');
  const auto from =
      dash == ByteView::npos ? std::nullopt : option_number(value.substr(0, dash), 1, 1024);
  const auto to =
      dash == ByteView::npos ? std::nullopt : option_number(value.substr(dash + 1), 1, 1024);
  if (!from || !to || *to < *from) {
    fail_usage("invalid columns '" + ByteString(value) +
               "' (choose FROM-TO, such as 21-60: from 1 to 1024, FROM not after TO)");
  }
  choices.first_column = *from;
  choices.last_column = *to;
}

}  // namespace

std::vector<OptionSpec> ansi_options(int first_id) {
  return {
      {0, "ansi", false, first_id + kAnsi},
      {0, "width", true, first_id + kWidth},
      {0, "background", true, first_id + kBackground},
      {0, "clear", false, first_id + kClear},
      {0, "fit", false, first_id + kFit},
      {0, "columns", true, first_id + kColumns},
      {0, "codes", true, first_id + kCodes},
  };
}

void take_ansi_option(AnsiChoices& choices, int first_id, int id, ByteView value) {
  switch (id - first_id) {
    case kAnsi:
      choices.ansi = true;
      break;
    case kWidth:
      choices.width = read_screen_width(value);
      choices.screen_options.emplace_back("--width");
      break;
    case kBackground:
      choices.background = read_screen_colour(value);
      choices.screen_options.emplace_back("--background");
      break;
    case kClear:
      choices.clear = true;
      choices.screen_options.emplace_back("--clear");
      break;
    case kFit:
      choices.fit = true;
      choices.screen_options.emplace_back("--fit");
      break;
    case kColumns:
      read_columns(choices, value);
      choices.screen_options.emplace_back("--columns");
      break;
    case kCodes:
      if (value != "auto") {
        choices.codes = ansi::colour_codes_named(value);
        if (!choices.codes) {
          fail_usage("invalid colour codes '" + ByteString(value) +
                     "' (auto, synchronet, pipe, wwiv, pcboard or none)");
        }
      }
      choices.screen_options.emplace_back("--codes");
      break;
  }
}

void check_ansi_options(const AnsiChoices& choices, const TextChoices& text) {
  if (!choices.ansi) {
    if (!choices.screen_options.empty()) {
      fail_usage(choices.screen_options.front() + " goes only with --ansi");
    }
    return;
  }
  if (text.names) fail_usage("-c (--names) does not go with --ansi");
  if (text.classic) fail_usage("--classic does not go with --ansi");
  if (choices.fit && choices.last_column) fail_usage("--fit and --columns cannot be used together");
}

namespace {

// The screen file converted as it is read (ansi/ansi_conversion.h), the CBM
// screen written after its last byte.
class AnsiScreenStream final : public StreamTranslator {
 public:
  AnsiScreenStream(ansi::AnsiOptions options, CliFile& file)
      : plan_(options.plan), file_(file), reader_(with_signal_check(std::move(options))) {}

  ByteView feed(ByteView bytes) override {
    reader_.feed(bytes);
    return {};
  }

  ByteView finish() override {
    const ansi::AnsiConversion screen = reader_.finish();
    if (const ansi::DroppedCharacters& d = screen.dropped; d.count > 0) {
      file_.warn(dropped_characters_warning(d.count, d.line, d.column));
    }
    if (screen.utf8_hint != ansi::Utf8Hint::none) {
      file_.warn(utf8_suggestion(screen.utf8_hint == ansi::Utf8Hint::byte_order_mark));
    }
    if (const std::uint64_t n = screen.sequences_too_long; n > 0) {
      file_.warn(std::to_string(n) + " control sequence" + (n == 1 ? "" : "s") + " of more than " +
                 std::to_string(ansi::AnsiTerminal::kMaxParameters) + " parameters left out");
    }
    if (const std::optional<ansi::Sauce>& record = screen.record_not_followed) {
      file_.warn("its SAUCE record asks for " +
                 (record->width > 0 ? std::to_string(record->width) : ByteString("80")) +
                 " columns" + (record->ice_colours ? " with iCE colours" : "") +
                 ", but a screen file over " + std::to_string(ansi::kHeldScreenBytes >> 20) +
                 " MiB is drawn as it comes, 80 columns wide and blink as blink");
    }
    // The rows of the screen are its lines, for -v.
    *file_.lines_done_counter() = static_cast<std::uint64_t>(screen.plan.rows);
    if (const std::uint64_t n = screen.plan.cells_lost; n > 0) {
      const int span = plan_.fit ? 2 : 1;
      const int first = plan_.first_column;
      int last = first + plan_.width * span;
      if (plan_.last_column) last = std::min(last, *plan_.last_column + 1);
      const bool cropped = plan_.last_column.has_value();
      file_.warn(std::to_string(n) + " non-blank cell" + (n == 1 ? "" : "s") +
                 (cropped
                      ? " outside columns " + std::to_string(first + 1) + "-" + std::to_string(last)
                      : " beyond column " + std::to_string(last)) +
                 " left out" +
                 (plan_.width < 80 && !plan_.fit && !cropped
                      ? " (--width=80 keeps 80 columns, --fit takes 80 onto 40)"
                      : ""));
    }
    if (const std::uint64_t n = screen.plan.text_lost; n > 0) {
      file_.warn(std::to_string(n) + " character" + (n == 1 ? "" : "s") +
                 " of text left out, each the second of two that --fit puts in one cell "
                 "(--columns=FROM-TO keeps text whole)");
    }
    // The background as kelvaro --background takes it, to show the screen.
    file_.set_verbose_note(
        "background " +
        ByteString(cbm_palette::kColours[static_cast<std::size_t>(screen.plan.background)].name));
    out_ = screen.cbm;
    return out_;
  }

 private:
  ansi::AnsiOptions with_signal_check(ansi::AnsiOptions options) {
    options.between_pieces = [this] { file_.stop_if_signalled(); };
    return options;
  }

  ansi::CbmPlanOptions plan_;  ///< the columns drawn, for the warnings
  CliFile& file_;
  ansi::AnsiScreenReader reader_;
  ByteString out_;
};

}  // namespace

FileSetup ansi_file_setup(const AnsiChoices& choices, const TextChoices& text, CliFile& file) {
  const CbmTarget target = text.target;
  ansi::AnsiOptions options;
  options.utf8 = text.utf8;
  options.clear = choices.clear;
  options.codes = choices.codes;
  options.plan.width = choices.width;
  options.plan.fit = choices.fit;
  options.plan.first_column = choices.first_column - 1;
  if (choices.last_column) options.plan.last_column = *choices.last_column - 1;
  options.plan.background = choices.background;
  options.plan.set = target.set;
  // Each glyph by the command line's table: a character of code page 437 as
  // its byte converts, any other by the Unicode reading.
  options.plan.cbm_bytes = [target](char32_t c) { return translate_unicode_char(c, target); };
  if (text.utf8 && text.latin) {
    // As the UTF-8 reading of plain text: a character neither code page 437
    // nor the CBM set holds is written in Latin letters where ICU knows them.
    options.stand_in = [target, latin = text.latin](char32_t c, std::u32string& letters) {
      if (cp437_byte_for(c) != 0 || cbm_code_for_unicode(c, target.set)) return false;
      for (const char b : latin->to_cp437(c)) letters.push_back(cp437_code_point(to_byte(b)));
      return true;
    };
  }
  FileSetup setup;
  setup.stream = std::make_unique<AnsiScreenStream>(std::move(options), file);
  // The set-switch code that --lead writes first.
  if (text.lead) setup.lead = ByteString(1, target.set == CbmCharset::text ? '\x0E' : '\x8E');
  return setup;
}

}  // namespace dusmeri
