#include <gtest/gtest.h>

#include <random>

#include "formats/art_stream.h"
#include "formats/editor_c_export.h"
#include "formats/petmate_feed.h"
#include "formats/petmate_file.h"
#include "formats/screen_dump.h"
#include "screen/cbm_screen.h"

namespace cbm_formats {
namespace {

std::string petmate_frame(int width, int height, int code, int colour, const char* charset) {
  std::string rows;
  for (int r = 0; r < height; ++r) {
    rows += r ? ",[" : "[";
    for (int c = 0; c < width; ++c) {
      rows += (c ? "," : "") + std::string("{\"code\":") + std::to_string(code + c) +
              ",\"color\":" + std::to_string(colour) + "}";
    }
    rows += "]";
  }
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
         ",\"backgroundColor\":0,\"borderColor\":2,\"charset\":\"" + charset +
         "\",\"name\":\"f\",\"framebuf\":[" + rows + "]}";
}

TEST(PetmateFile, ReadsFramesInTheOrderOfItsScreens) {
  const std::string file = "{\"version\":3,\"screens\":[1,0],\"framebufs\":[" +
                           petmate_frame(3, 2, 1, 5, "upper") + "," +
                           petmate_frame(2, 1, 65, 7, "lower") + "]}";
  std::vector<ScreenArt> frames;
  std::string error;
  std::vector<std::string> notes;
  ASSERT_TRUE(read_petmate(file, frames, error, notes)) << error;
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].width, 2);
  EXPECT_EQ(frames[0].charset, CbmCharset::text);
  EXPECT_EQ(frames[0].codes, (std::vector<std::uint8_t>{65, 66}));
  EXPECT_EQ(frames[1].width, 3);
  EXPECT_EQ(frames[1].height, 2);
  EXPECT_EQ(frames[1].charset, CbmCharset::graphics);
  EXPECT_EQ(frames[1].background, 0);
  EXPECT_EQ(frames[1].border, 2);
  EXPECT_EQ(frames[1].codes, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(frames[1].colours, std::vector<std::uint8_t>(6, 5));
  EXPECT_TRUE(notes.empty());
}

TEST(PetmateFile, RefusesWhatIsNotPetmates) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"a\":", "is not valid JSON"},
      {"[1,2]", "no \"framebufs\""},
      {"{\"name\":\"x\"}", "no \"framebufs\""},
      {"{\"framebufs\":[]}", "without frames"},
      {"{\"framebufs\":[" + petmate_frame(2, 2, 1, 1, "upper") + "],\"screens\":[3]}",
       "does not have"},
      {"{\"framebufs\":[" + petmate_frame(2, 2, 300, 1, "upper") + "]}", "cell 1 of row 1"},
      {"{\"framebufs\":[{\"width\":2,\"height\":2,\"framebuf\":[[]]}]}", "not 2 rows"},
      {"{\"framebufs\":[{\"width\":200,\"height\":2}]}", "no width of 1 to 80"},
      {"{\"framebufs\":[{\"width\":2,\"height\":1}]}", "has no cells"},
  };
  for (const auto& [file, words] : cases) {
    std::vector<ScreenArt> frames;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_FALSE(read_petmate(file, frames, error, notes)) << file;
    EXPECT_NE(error.find(words), std::string::npos) << file << ": " << error;
  }
}

// The reader gathers what it needs as the JSON is parsed: keys in any order,
// a key twice (the last counts), values of other keys of any shape skipped.
TEST(PetmateFile, ReadsKeysInAnyOrderAndTheLastOfAKeyTwice) {
  struct Case {
    std::string file;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint8_t> colours;
    int background;
    std::string name;
  };
  const Case cases[] = {
      // The cells before the size, and the screens after the frames.
      {R"({"framebufs":[{"framebuf":[[{"color":3,"code":1},{"code":2,"color":20}]],)"
       R"("height":1,"width":2,"backgroundColor":6}],"screens":[0]})",
       {1, 2},
       {3, 4},
       6,
       ""},
      // A key twice, in a cell and in a frame; skipped keys of nested values.
      {R"({"framebufs":[{"width":9,"extra":{"framebuf":[1],"width":[[]]},"width":2,)"
       R"("height":1,"name":"a","name":"b","backgroundColor":300,"backgroundColor":1,)"
       R"("framebuf":[[1,2]],"framebuf":[[{"code":5,"code":7,"color":1,"x":[{}]},)"
       R"({"code":8,"color":2}]]}]})",
       {7, 8},
       {1, 2},
       1,
       "b"},
      // The export's flat lists, with framebufs twice (the first one dropped).
      {R"({"framebufs":[{"width":1}],"framebufs":[{"width":2,"height":1,"screencodes":[)"
       R"(9,10],"colors":[17,5],"charset":"upper"}]})",
       {9, 10},
       {1, 5},
       0,
       ""},
  };
  for (const Case& c : cases) {
    std::vector<ScreenArt> frames;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(read_petmate(c.file, frames, error, notes)) << c.file << ": " << error;
    ASSERT_EQ(frames.size(), 1U) << c.file;
    EXPECT_EQ(frames[0].width, 2) << c.file;
    EXPECT_EQ(frames[0].codes, c.codes) << c.file;
    EXPECT_EQ(frames[0].colours, c.colours) << c.file;
    if (c.background != 0) {
      EXPECT_EQ(frames[0].background, c.background) << c.file;
    }
    EXPECT_EQ(frames[0].name, c.name) << c.file;
  }
}

// Every fault named by its place, and the first fault in the file's order (a
// fault of the JSON anywhere before any other); frames no screen names are
// not read.
TEST(PetmateFile, NamesTheFirstFaultWhereverItIs) {
  const std::string good = petmate_frame(2, 1, 1, 1, "upper");
  const std::pair<std::string, std::string> cases[] = {
      {"{\"framebufs\":[7]}", "whose frame 1 is not a JSON object"},
      {"{\"framebufs\":[" + good +
           ",{\"width\":2,\"height\":1,\"framebuf\":[[{\"code\":1,"
           "\"color\":1},{\"code\":-1,\"color\":1}]]}]}",
       "whose frame 2's cell 2 of row 1 is not a code and a colour of 0 to 255"},
      {"{\"framebufs\":[{\"width\":2,\"height\":2,\"framebuf\":[[{},{}],[1]]}]}",
       "frame 1's cell 1 of row 1 is not"},
      {"{\"framebufs\":[{\"width\":2,\"height\":2,\"framebuf\":[[1],[{},{}]]}]}",
       "frame 1's row 1 is not 2 cells"},
      {"{\"framebufs\":[{\"width\":2,\"height\":1,\"screencodes\":[1,2.5],\"colors\":[1,1]}]}",
       "frame 1's cell 2 is not a code and a colour"},
      {"{\"framebufs\":[{\"width\":2,\"height\":1,\"screencodes\":[1,2],\"colors\":[1]}]}",
       "frame 1's screencodes and colors are not 2 each"},
      {"{\"framebufs\":[{\"width\":2,\"height\":1,\"borderColor\":\"red\"}]}",
       "frame 1 has a borderColor that is no colour number"},
      {"{\"framebufs\":[" + good + "],\"screens\":[0,-1]}", "does not have"},
      {"{\"framebufs\":[" + good + "],\"screens\":[0,1]}", "does not have"},
      {"{\"framebufs\":[7],\"x\":[1,}", "is not valid JSON"},
      {"{\"framebufs\":[" + good + "]} x", "is not valid JSON"},
      {"{\"framebufs\":{\"width\":2}}", "no \"framebufs\""},
  };
  for (const auto& [file, words] : cases) {
    std::vector<ScreenArt> frames;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_FALSE(read_petmate(file, frames, error, notes)) << file;
    EXPECT_NE(error.find(words), std::string::npos) << file << ": " << error;
  }
  // Frame 2 is out of shape but no screen shows it.
  const std::string file = "{\"screens\":[0,0],\"framebufs\":[" + good + ",7]}";
  std::vector<ScreenArt> frames;
  std::string error;
  std::vector<std::string> notes;
  ASSERT_TRUE(read_petmate(file, frames, error, notes)) << error;
  EXPECT_EQ(frames.size(), 2U);
}

// A file given a block at a time, in blocks of odd sizes, reads as the whole
// file: its frames and its faults, a fault of the JSON in its first block
// too; a reader given up before the end stops.
TEST(PetmateFile, ReadsAFileAsItComes) {
  std::string file = "{\"framebufs\":[";
  for (int i = 0; i < 6; ++i) file += (i ? "," : "") + petmate_frame(40, 25, i, i, "upper");
  file += "]}";
  const std::string cases[] = {file,
                               file + "\n \n",
                               file.substr(0, file.size() - 1),
                               file + "x",
                               "{\"framebufs\":x" + file,
                               "",
                               "{\"framebufs\":[7]}"};
  for (const std::string& bytes : cases) {
    std::vector<ScreenArt> whole;
    std::string error;
    std::vector<std::string> notes;
    const bool read = read_petmate(bytes, whole, error, notes);
    for (const std::size_t block : {std::size_t{13}, std::size_t{7777}, bytes.size() + 1}) {
      PetmateFeed feed;
      for (std::size_t at = 0; at < bytes.size(); at += block) {
        feed.feed(ByteView(bytes).substr(at, block));
      }
      std::vector<ScreenArt> fed;
      std::string fed_error;
      std::vector<std::string> fed_notes;
      EXPECT_EQ(feed.finish(fed, fed_error, fed_notes), read) << block;
      EXPECT_EQ(fed_error, error) << block;
      ASSERT_EQ(fed.size(), whole.size()) << block;
      for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(fed[i].codes, whole[i].codes);
    }
  }
  {
    PetmateFeed given_up;
    given_up.feed(ByteView(file).substr(0, 5000));
  }
}

std::string c_frame(const std::string& name, int border, int bg, int cells, int code, int colour) {
  std::string out = "unsigned char " + name + "[]={// border,bg,chars,colors\n" +
                    std::to_string(border) + "," + std::to_string(bg) + ",\n";
  for (int i = 0; i < cells; ++i) out += std::to_string((code + i) % 256) + ",";
  out += "\n";
  for (int i = 0; i < cells; ++i) out += std::to_string(colour) + (i + 1 < cells ? "," : "");
  return out + "\n};\n";
}

TEST(EditorCExport, ReadsFramesAndTheirMeta) {
  const std::string file = "// made by hand\n" + c_frame("frame0000", 14, 6, 1000, 0, 3) +
                           c_frame("frame0001", 0, 0x0b, 1000, 7, 15) +
                           "// META: 40 25 C64 lower\n";
  bool undecided = true;
  EXPECT_TRUE(may_be_c_export(file.substr(0, 40), false, undecided));
  std::vector<ScreenArt> frames;
  std::string error;
  ASSERT_TRUE(read_c_export(file, frames, error)) << error;
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].border, 14);
  EXPECT_EQ(frames[0].background, 6);
  EXPECT_EQ(frames[0].charset, CbmCharset::text);
  EXPECT_EQ(frames[0].codes[999], 999 % 256);
  EXPECT_EQ(frames[1].background, 11);
  EXPECT_EQ(frames[1].colours[0], 15);
  EXPECT_EQ(frames[1].name, "frame0001");
  // A frame of another size, as its META tells.
  const std::string small = c_frame("frame0000", 1, 2, 6, 1, 1) + "// META: 3 2 C64 upper\n";
  ASSERT_TRUE(read_c_export(small, frames, error)) << error;
  EXPECT_EQ(frames[0].width, 3);
  EXPECT_EQ(frames[0].charset, CbmCharset::graphics);
}

TEST(EditorCExport, RefusesCutOffAndMisshapenFrames) {
  const std::string whole = c_frame("frame0000", 14, 6, 1000, 0, 3);
  const std::pair<std::string, std::string> cases[] = {
      {whole.substr(0, whole.size() / 2), "ends before its '};' (the file is cut off)"},
      {whole.substr(0, whole.size() - 2), "ends without its ';'"},
      {c_frame("frame0000", 14, 6, 999, 0, 3), "holds 2000 numbers"},
      {c_frame("frame0000", 14, 6, 1001, 0, 3), "holds more than the 2002 numbers"},
      {c_frame("frame0000", 14, 600, 1000, 0, 3), "above 255"},
      {"unsigned char frame0000[]={1,x};", "'x' where a number should be"},
  };
  for (const auto& [file, words] : cases) {
    std::vector<ScreenArt> frames;
    std::string error;
    EXPECT_FALSE(read_c_export(file, frames, error));
    EXPECT_NE(error.find(words), std::string::npos) << error;
  }
}

TEST(ScreenDump, OnlyTwoThousandBytesWithColoursAreOne) {
  std::string dump(2000, '\x0e');
  for (int i = 0; i < 1000; ++i) dump[i] = static_cast<char>(i % 256);
  EXPECT_TRUE(is_screen_dump(dump));
  const ScreenArt art = read_screen_dump(dump);
  EXPECT_EQ(art.codes[300], 300 % 256);
  EXPECT_EQ(art.colours[999], 14);
  EXPECT_FALSE(is_screen_dump(dump.substr(1)));
  dump[1500] = 16;
  EXPECT_FALSE(is_screen_dump(dump));
}

// Prints the stream of `art` on a screen of the art's width and compares every
// cell: the code, and the colour where the cell shows one.
void expect_drawn(const ScreenArt& art, int screen_width, int skip_corner = false) {
  cbm_screen::ScreenShape shape;
  shape.width = screen_width;
  shape.charset = art.charset == CbmCharset::text ? CbmCharset::graphics : CbmCharset::text;
  cbm_screen::Screen screen(shape);
  const std::string stream = art_stream(art, screen_width);
  screen.print(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  EXPECT_EQ(screen.charset(), art.charset);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < screen_width; ++c) {
      const cbm_screen::Cell& got = screen.cell(r, c);
      if (r >= art.height || c >= art.width || (skip_corner && r == 24 && c == screen_width - 1)) {
        EXPECT_TRUE(got.blank()) << r << "," << c;
        continue;
      }
      const std::size_t i = static_cast<std::size_t>(r) * art.width + c;
      const std::uint8_t want = art.codes[i];
      // The two blanks, a space and a shifted space, show the same.
      if (want == 32 || want == 96) {
        EXPECT_TRUE(got.blank()) << r << "," << c;
        continue;
      }
      EXPECT_EQ(got.code, want) << r << "," << c;
      if (!got.blank()) {
        ASSERT_EQ(got.colour, art.colours[i]) << r << "," << c;
      }
    }
  }
}

ScreenArt random_art(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  ScreenArt art;
  art.width = width;
  art.height = height;
  for (int i = 0; i < width * height; ++i) {
    // Spaces often, so that rows end early, and every code now and then.
    const unsigned pick = random() % 8;
    // No quotes but those a test puts: two at a row's end share a colour.
    const auto code = static_cast<std::uint8_t>(random() % 256);
    art.codes.push_back(pick < 3 ? 32 : (code & 0x7F) == 34 ? code + 1 : code);
    art.colours.push_back(static_cast<std::uint8_t>(random() % 16));
  }
  return art;
}

TEST(ArtStream, DrawsEveryCellWithoutScrolling) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    ScreenArt art = random_art(40, 25, seed);
    art.charset = seed % 2 ? CbmCharset::text : CbmCharset::graphics;
    art.codes.back() = 81 + (seed % 3) * 64;  // the corner filled, reversed at times
    expect_drawn(art, 40);
  }
  // Quotes everywhere: quote mode never reaches a colour or a cursor move.
  ScreenArt quotes = random_art(40, 25, 99);
  for (std::size_t i = 0; i < quotes.codes.size(); i += 3) quotes.codes[i] = 34;
  quotes.codes[998] = 34;
  quotes.codes[999] = 1;
  expect_drawn(quotes, 40);
}

TEST(ArtStream, NarrowWideAndShortArt) {
  expect_drawn(random_art(16, 10, 5), 40);
  expect_drawn(random_art(40, 3, 6), 40);
  ScreenArt wide = random_art(80, 25, 7);
  wide.codes.back() = 1;
  expect_drawn(wide, 80);
}

TEST(ArtStream, QuoteModeHeldFromARowsEndNeverReachesTheLastCell) {
  // A quote near a row's end, and no colour or reverse change after it: quote
  // mode lasts until something ends it, and the last cell's insert must not
  // be what does (found by the fuzzer).
  ScreenArt art;
  art.codes.assign(1000, 78);
  art.colours.assign(1000, 14);
  art.codes[2 * 40 + 38] = 34;
  expect_drawn(art, 40);
  art.codes[2 * 40 + 38] = 78;
  art.codes[7 * 40 + 39] = 34;
  expect_drawn(art, 40);
}

TEST(ArtStream, AQuoteInTheLastCellIsTheOneCellLeftOut) {
  ScreenArt art = random_art(40, 25, 8);
  art.codes.back() = 34;
  expect_drawn(art, 40, true);
}

}  // namespace
}  // namespace cbm_formats
