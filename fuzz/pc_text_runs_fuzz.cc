// Fuzzes dusmeri's conversion of a whole file of PC text by runs of lines: the
// conversion loop takes runs of whole lines through one table, with the
// escape sequences, TABs, UTF-8 and the watch for UTF-8 looked at by the
// filter's and the reading's recoding of the run; every line read one by one
// through the filter and the reading is the model it must match.
//
// Input layout: the first byte chooses the set-up, the rest is the file.
//   bit 0     UTF-8 (-u)
//   bit 1     --classic
//   bit 2     --charset=graphics
//   bits 3-4  blocks of the reader and the writer: 64 KiB (the command
//             line's), 512 bytes, 100 bytes, 64 KiB
//   bits 5-6  bytes per read of the file: all it asks for, 1, 7 or 500
//   bit 7     the file is its rest twice over, then once more with every LF
//             made CR LF (longer files, with runs that reach their room)
//
// It aborts when the file converted by runs gives other bytes, another
// failure or other warnings than the lines converted one by one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "fuzz/pc_text_reading.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "pc_text_runs_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t config = data[0];
  fuzz::FileReading how;
  how.utf8 = (config & 1) != 0;
  how.classic = (config & 2) != 0;
  how.graphics = (config & 4) != 0;
  constexpr std::size_t kBlocks[] = {std::size_t{64} * 1024, 512, 100, std::size_t{64} * 1024};
  how.block_bytes = kBlocks[(config >> 3) & 3];
  constexpr std::size_t kChunks[] = {std::numeric_limits<std::size_t>::max(), 1, 7, 500};
  how.read_chunk = kChunks[(config >> 5) & 3];
  const ByteView rest(reinterpret_cast<const char*>(data + 1), size - 1);
  ByteString text(rest);
  if ((config & 128) != 0) {
    text += rest;
    for (const char c : rest) {
      if (c == '\n') text += '\r';
      text += c;
    }
  }
  if (how.classic && how.graphics) return 0;  // not an option set dusmeri takes
  const fuzz::Reading runs = fuzz::convert_file(text, how, true);
  const fuzz::Reading lines = fuzz::convert_file(text, how, false);
  if (runs.failure != lines.failure) fail("the runs fail otherwise than the lines one by one");
  if (runs.bytes != lines.bytes) fail("the runs give other bytes than the lines one by one");
  if (runs.warnings != lines.warnings) {
    fail("the runs give other warnings than the lines one by one");
  }
  return 0;
}
