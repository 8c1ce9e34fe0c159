// Fuzzes the art editors' readers and the stream that draws their screens.
// The first byte picks the reader (Petmate's JSON, the C export, a screen
// dump of the rest padded to its size); the rest is the file. A reader either
// gives frames of the shape it says or fails with a reason; and every frame
// that fits the machine's screen, drawn by its stream on the screen model,
// shows every cell as the frame holds it (the two cells such art may lose
// aside: a quote in the last cell, the colour and reverse video of a quote
// after a quote at a row's end). Petmate's reader, which gathers only what
// the frames need as the JSON is parsed, gives the frames, notes and errors
// that a tree of the whole document gives.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "formats/art_stream.h"
#include "formats/editor_c_export.h"
#include "formats/petmate_file.h"
#include "formats/screen_dump.h"
#include "fuzz/petmate_tree_model.h"
#include "screen/cbm_screen.h"

namespace {

using cbm_formats::ScreenArt;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "editor_files_fuzz: invariant broken: %s\n", what);
    std::abort();
  }
}

bool is_quote(std::uint8_t code) {
  return (code & 0x7F) == 34;
}

void check_drawn(const ScreenArt& art) {
  if (art.width > 40 || art.height > 25) return;
  cbm_screen::ScreenShape shape;
  cbm_screen::Screen screen(shape);
  const std::string stream = cbm_formats::art_stream(art, 40);
  screen.print(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  for (int r = 0; r < art.height; ++r) {
    for (int c = 0; c < art.width; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * art.width + c;
      const std::uint8_t want = art.codes[i];
      const cbm_screen::Cell& got = screen.cell(r, c);
      const bool corner = r == 24 && c == 39;
      if (corner && is_quote(want)) continue;
      if (want == 32 || want == 96) {
        check(got.blank(), "a blank cell shows something");
        continue;
      }
      // A quote after a quote at a row's end takes the first one's colour and
      // reverse video.
      const bool after_quote = c == 39 && is_quote(want) && is_quote(art.codes[i - 1]);
      if (after_quote) {
        check(is_quote(got.code), "a quote shows another code");
        continue;
      }
      check(got.code == want, "a cell shows another code");
      check(got.colour == art.colours[i], "a cell shows another colour");
    }
  }
}

bool same_art(const ScreenArt& a, const ScreenArt& b) {
  return a.width == b.width && a.height == b.height && a.background == b.background &&
         a.border == b.border && a.charset == b.charset && a.codes == b.codes &&
         a.colours == b.colours && a.name == b.name;
}

void check_as_tree(ByteView file, bool read, const std::vector<ScreenArt>& frames,
                   const std::string& error, const std::vector<std::string>& notes) {
  std::vector<ScreenArt> tree_frames;
  std::string tree_error;
  std::vector<std::string> tree_notes;
  const bool tree_read =
      petmate_model::read_petmate_tree(file, tree_frames, tree_error, tree_notes);
  check(read == tree_read, "the Petmate reader and the tree differ in reading the file");
  check(error == tree_error, "the Petmate reader and the tree give other errors");
  check(notes == tree_notes, "the Petmate reader and the tree give other notes");
  check(frames.size() == tree_frames.size(), "the Petmate reader and the tree give other frames");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    check(same_art(frames[i], tree_frames[i]), "the Petmate reader and the tree differ in a frame");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ByteView file(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<ScreenArt> frames;
  std::string error;
  bool read = false;
  switch (data[0] % 3) {
    case 0: {
      std::vector<std::string> notes;
      read = cbm_formats::read_petmate(file, frames, error, notes);
      check_as_tree(file, read, frames, error, notes);
      break;
    }
    case 1:
      read = cbm_formats::read_c_export(file, frames, error);
      break;
    default: {
      std::string dump(file.substr(0, cbm_formats::kScreenDumpBytes));
      dump.resize(cbm_formats::kScreenDumpBytes, '\x0e');
      for (std::size_t i = 1000; i < dump.size(); ++i) dump[i] = static_cast<char>(dump[i] & 15);
      check(cbm_formats::is_screen_dump(dump), "a dump of colours 0 to 15 is not one");
      frames.push_back(cbm_formats::read_screen_dump(dump));
      read = true;
      break;
    }
  }
  check(read || !error.empty(), "a refusal without a reason");
  if (!read) return 0;
  check(!frames.empty(), "a file read without frames");
  for (const ScreenArt& art : frames) {
    const std::size_t cells = static_cast<std::size_t>(art.width) * art.height;
    check(art.width >= 1 && art.width <= cbm_formats::kMaxArtWidth, "a width out of range");
    check(art.height >= 1 && art.height <= cbm_formats::kMaxArtHeight, "a height out of range");
    check(art.codes.size() == cells && art.colours.size() == cells, "cells of another number");
    for (const std::uint8_t colour : art.colours) check(colour < 16, "a colour above 15");
    check(art.background >= 0 && art.background < 16 && art.border >= 0 && art.border < 16,
          "a screen colour out of range");
    check_drawn(art);
  }
  return 0;
}
