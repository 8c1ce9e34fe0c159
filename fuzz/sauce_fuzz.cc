// Fuzzes the SAUCE tail: found at the end of a whole file, and cut from the same
// file as a stream in pieces.
//
// Input layout: the first byte is the length of the pieces less one (1 to 256
// bytes), the rest is the file.
//
// It aborts when the bytes the stream passes on are not the file less the tail
// found at its end, when the two find different records, when a tail found
// does not end the file or begins elsewhere than at a Ctrl-Z, and when the
// stream holds back more than the longest tail and a piece.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ansi/sauce.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "sauce_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] + 1u;
  const ByteView file(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::optional<ansi::SauceTail> tail = ansi::find_sauce_tail(file);
  std::size_t text_end = file.size();
  if (tail) {
    if (tail->bytes > file.size() || tail->bytes > ansi::kMaxSauceTail) fail("tail too long");
    text_end -= tail->bytes;
    if (file[text_end] != '\x1A') fail("a tail that does not begin at a Ctrl-Z");
  }
  ansi::SauceTailCut cut;
  ByteString out;
  for (std::size_t i = 0; i < file.size(); i += piece) {
    out += cut.take(file.substr(i, piece));
    const std::size_t fed = std::min(i + piece, file.size());
    if (fed - out.size() > ansi::kMaxSauceTail + piece) fail("holds back more than a tail");
  }
  out += cut.finish();
  if (out != file.substr(0, text_end)) fail("the stream's text is not the file's");
  if (cut.sauce().has_value() != tail.has_value()) fail("the stream found another record");
  if (tail && (cut.sauce()->width != tail->sauce.width ||
               cut.sauce()->ice_colours != tail->sauce.ice_colours)) {
    fail("the stream read the record otherwise");
  }
  const ansi::ScreenFile split = ansi::split_screen_file(file);
  if (!ByteView(out).starts_with(split.text)) fail("the screen's text is not the stream's start");
  return 0;
}
