#include "screen/charset_guess.h"

#include <string>

#include "chars/cbm_codes.h"
#include "chars/cbm_palette.h"

namespace cbm_screen {
namespace {

using cbm_code::kToGraphics;
using cbm_code::kToText;

enum class Kind { unshifted, shifted, other, pass_over, word_end, set_switch };

Kind kind_of(std::uint8_t b) {
  if (b >= 65 && b <= 90) return Kind::unshifted;
  if ((b >= 97 && b <= 122) || (b >= 193 && b <= 218)) return Kind::shifted;
  if (b == kToText || b == kToGraphics) return Kind::set_switch;
  if ((b >= 32 && b <= 127) || b >= 160) return Kind::other;
  // The colours and reverse on and off change no cell's glyph.
  if (cbm_palette::colour_of_code(b) || b == cbm_code::kReverseOn || b == cbm_code::kReverseOff)
    return Kind::pass_over;
  return Kind::word_end;
}

// Whether `run` (its letters as 'u' and 's', their codes in `letters`) is a
// graphic of the graphics set: a shifted letter alone, or a row of three or
// more of one shifted letter (a line).
bool graphic_run(const std::string& run, const std::string& letters) {
  if (run == "s") return true;
  return run.size() >= 3 && run.find('u') == std::string::npos &&
         letters.find_first_not_of(letters[0]) == std::string::npos;
}

// Points for one run of letters.
void score_run(const std::string& run, const std::string& letters, CharsetGuess& guess) {
  if (run.size() >= 3 && run[0] == 's' && run.find('s', 1) == std::string::npos) {
    guess.text_points += 2;  // a capitalised word
  } else if (graphic_run(run, letters)) {
    ++guess.graphics_points;
  }
}

}  // namespace

CharsetGuess guess_charset(std::span<const std::uint8_t> bytes) {
  CharsetGuess guess;
  bool letter_seen = false;
  std::string run;      // the letters of the word being read, as 'u' and 's'
  std::string letters;  // and as their codes folded to one case
  auto end_run = [&] {
    if (!run.empty()) score_run(run, letters, guess);
    run.clear();
    letters.clear();
  };
  for (const std::uint8_t b : bytes) {
    const Kind kind = kind_of(b);
    if (kind == Kind::set_switch) {
      guess.reason = CharsetGuess::Reason::switch_code;
      guess.set = !letter_seen || b == kToGraphics ? CbmCharset::text : CbmCharset::graphics;
      return guess;
    }
    if (kind == Kind::pass_over) continue;
    if (kind == Kind::unshifted || kind == Kind::shifted) {
      letter_seen = true;
      run += kind == Kind::unshifted ? 'u' : 's';
      letters += static_cast<char>(b & 0x1F);
      continue;
    }
    end_run();
  }
  end_run();
  if (guess.text_points == 0 && guess.graphics_points == 0) return guess;
  guess.reason = CharsetGuess::Reason::letters;
  guess.set = guess.graphics_points > guess.text_points ? CbmCharset::graphics : CbmCharset::text;
  return guess;
}

}  // namespace cbm_screen
