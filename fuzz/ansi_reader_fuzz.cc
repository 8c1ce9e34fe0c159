// Fuzzes dusmeri --ansi's reading of a screen file: the file drawn whole and in
// pieces, then the CBM text printed on the CBM screen model.
//
// Input layout: the first byte chooses the set-up, the rest is the file.
//   bits 0-2  the length of the pieces, 1 to 8 bytes
//   bits 3-5  the BBS colour codes read beside ECMA-48 (that number modulo 5,
//             in the order of ansi::ColourCodes: none, Synchronet, pipe, WWIV,
//             PCBoard)
//   bit 6     the file is UTF-8 (-u)
//   bit 7     an 80-column CBM screen (else 40)
//
// It aborts when the file read in pieces gives another screen, or fails
// otherwise, than the file read whole; and when the CBM text, printed from power
// on by the screen model, does not show exactly the planned cells (the proof of
// ansi/screen_proof_test.cc).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "ansi/ansi_conversion.h"
#include "ansi/ansi_test_support.h"
#include "dusmeri/charset_tables.h"
#include "failure/failure.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "ansi_reader_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

// The conversion, or the message it failed with.
struct Outcome {
  std::optional<ansi::AnsiConversion> screen;
  std::string failure;
};

Outcome convert(ByteView file, const ansi::AnsiOptions& options, std::size_t piece) {
  Outcome outcome;
  try {
    ansi::AnsiScreenReader reader(options);
    for (std::size_t i = 0; i < file.size(); i += piece) reader.feed(file.substr(i, piece));
    outcome.screen = reader.finish();
  } catch (const RunFailure& failure) {
    outcome.failure = failure.message;
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  const ByteView file(reinterpret_cast<const char*>(data + 1), size - 1);
  ansi::AnsiOptions options;
  options.utf8 = (setup & 0x40) != 0;
  options.plan.width = (setup & 0x80) != 0 ? 80 : 40;
  // Screens of a few hundred rows, so that the model prints many of them a
  // second; the rows' limit itself is then reached often.
  options.max_rows = 300;
  options.codes = static_cast<ansi::ColourCodes>(((setup >> 3) & 0x07) % 5);
  options.plan.cbm_bytes = [](char32_t c) {
    return dusmeri::translate_unicode_char(c, {CbmCharset::text, dusmeri::TableForm::mended});
  };
  const Outcome whole = convert(file, options, file.size() + 1);
  const Outcome pieces = convert(file, options, (setup & 0x07) + 1u);
  if (whole.failure != pieces.failure) fail("failed otherwise in pieces:", pieces.failure);
  if (!whole.screen) return 0;
  if (whole.screen->cbm != pieces.screen->cbm) fail("another screen in pieces");
  const std::string difference = ansi::screen_difference(whole.screen->plan, whole.screen->cbm);
  if (!difference.empty()) fail("the CBM screen shows other cells:", difference);
  return 0;
}
