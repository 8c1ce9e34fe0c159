#include "screen/charset_guess.h"

#include <cstddef>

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

// What the scoring needs of a run of letters (a word), kept as it is read
// rather than the run itself, which may be as long as the bytes looked at.
struct LetterRun {
  std::size_t size = 0;
  bool first_shifted = false;
  bool later_shifted = false;  // a shifted letter after the first
  bool unshifted = false;
  std::uint8_t first_code = 0;  // the first letter's code folded to one case
  bool one_letter = true;       // every letter that one, in either case

  void add(std::uint8_t b, bool shifted) {
    const auto code = static_cast<std::uint8_t>(b & 0x1F);
    if (size == 0) {
      first_shifted = shifted;
      first_code = code;
    } else {
      later_shifted = later_shifted || shifted;
      one_letter = one_letter && code == first_code;
    }
    unshifted = unshifted || !shifted;
    ++size;
  }
};

// Whether `run` is a graphic of the graphics set: a shifted letter alone, or a
// row of three or more of one shifted letter (a line).
bool graphic_run(const LetterRun& run) {
  if (run.size == 1 && run.first_shifted) return true;
  return run.size >= 3 && !run.unshifted && run.one_letter;
}

// Points for one run of letters.
void score_run(const LetterRun& run, CharsetGuess& guess) {
  if (run.size >= 3 && run.first_shifted && !run.later_shifted) {
    guess.text_points += 2;  // a capitalised word
  } else if (graphic_run(run)) {
    ++guess.graphics_points;
  }
}

}  // namespace

CharsetGuess guess_charset(std::span<const std::uint8_t> bytes) {
  CharsetGuess guess;
  bool letter_seen = false;
  LetterRun run;  // the letters of the word being read
  auto end_run = [&] {
    if (run.size != 0) score_run(run, guess);
    run = LetterRun{};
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
      run.add(b, kind == Kind::shifted);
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
