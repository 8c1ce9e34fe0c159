// The lossless round trip through PC text: kelvaro -c -x, then dusmeri -c, with
// the same character set (and -u on both sides or neither), gives back a file
// that shows the same screen on the CBM machine. Each byte comes back as itself
// or as a code the machine shows identically; what the line rules remove (NUL
// bytes, the data from a Ctrl-Z on, the LF of a CR LF) stays removed, every
// line that ended with CR ends with CR, and a last line without one comes back
// without one (a CR more would move the cursor, and on a full screen scroll
// its top row away). The screens themselves are compared too, cell by cell, as
// kelvaro --screen prints both files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

// The code a byte shows the same glyph as, in either set.
unsigned char canonical(unsigned char k) {
  if (k >= 192 && k <= 223) return static_cast<unsigned char>(k - 96);
  if (k >= 224 && k <= 254) return static_cast<unsigned char>(k - 64);
  if (k == 255) return 126;
  return k;
}

std::string canonical(const std::string& text) {
  std::string out;
  for (const char c : text) out += static_cast<char>(canonical(static_cast<unsigned char>(c)));
  return out;
}

// The CBM file as its lines show it: the data end at the first byte 26; CR (and
// an LF right after it) ends a line; a lone LF and a CR right after it are data;
// NUL is dropped. Each line then ends with CR, but a last line that the end of
// the data ends.
std::string as_lines(const std::string& file) {
  const std::string data = file.substr(0, file.find('\x1a'));
  std::string out;
  bool after_lf = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (!after_lf && c == '\r') {
      out += '\r';
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
      continue;
    }
    if (c == '\0') {
      after_lf = false;
      continue;
    }
    out += c;
    after_lf = c == '\n';
  }
  return out;
}

struct Trip {
  const char* set;
  bool utf8;
};

constexpr Trip kTrips[] = {
    {"text", false}, {"text", true}, {"graphics", false}, {"graphics", true}};

class RoundTrip : public ::testing::Test {
 protected:
  // kelvaro -c -x, then dusmeri -c; the bytes that come back.
  std::string there_and_back(const std::string& cbm, const Trip& trip) {
    dir.write("in.seq", cbm);
    const std::string u = trip.utf8 ? " -u" : "";
    const std::string set = std::string(" --charset=") + trip.set;
    const std::string d = dir.path().string();
    const std::string command = kKelvaro + " -f -c -x" + u + set + " '" + d + "/in.seq' '" + d +
                                "/pc.txt' && " + kDusmeri + " -f -c" + u + set + " '" + d +
                                "/pc.txt' '" + d + "/back.seq'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir.read("back.seq").value_or("(no file)");
  }

  // The screen as kelvaro prints the file in the trip's set, cell by cell: the
  // text of --screen (every row that scrolled off, then the final screen, each
  // cell's glyph and colours) and the picture of --png (the final screen alone,
  // all its rows, so that a scroll shows even where the text reads the same).
  std::string screen_of(const std::string& name, const Trip& trip) {
    const std::string d = dir.path().string();
    const std::string in = " --charset=" + std::string(trip.set) + " '" + d + "/" + name + "' '";
    const std::string command = kKelvaro + " -f --screen --color=always" + in + d + "/" + name +
                                ".screen' && " + kKelvaro + " -f --png --scale=1" + in + d + "/" +
                                name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir.read(name + ".screen").value_or("(no screen)") + "\n--\n" +
           dir.read(name + ".png").value_or("(no picture)");
  }

  // The bytes come back as the line rules keep them, and show the screen that
  // those show. (What the rules remove may show: in quote mode NUL and LF are
  // reverse glyphs. The real files lose nothing to them; see the corpus test.)
  void expect_same_screen(const std::string& cbm, const std::string& what) {
    dir.write("kept.seq", as_lines(cbm));
    for (const Trip& trip : kTrips) {
      const std::string trace =
          what + ", set " + trip.set + (trip.utf8 ? ", UTF-8" : ", code page 437");
      const std::string back = there_and_back(cbm, trip);
      EXPECT_EQ(canonical(back), canonical(as_lines(cbm))) << trace;
      EXPECT_EQ(screen_of("back.seq", trip), screen_of("kept.seq", trip)) << trace;
    }
  }

  TempDir dir;
};

TEST_F(RoundTrip, EveryByteValue) {
  // Every byte once, on lines of 16, with the line ends and Ctrl-Z last.
  std::string file;
  for (int k = 0; k < 256; ++k) {
    if (k == 13 || k == 26) continue;
    file += static_cast<char>(k);
    if (k % 16 == 15) file += '\r';
  }
  file +=
      "\r\n\x1a"
      "after the end";
  expect_same_screen(file, "every byte");
}

TEST_F(RoundTrip, RandomFiles) {
  std::mt19937 rng(1541);
  for (int round = 0; round < 12; ++round) {
    std::string file(rng() % 3000, '\0');
    for (char& c : file) {
      // Line ends and the bytes around them come often, as in real files.
      const unsigned pick = rng() % 16;
      c = static_cast<char>(pick == 0 ? 13 : pick == 1 ? 10 : pick == 2 ? 0 : rng() % 256);
    }
    expect_same_screen(file, "random file " + std::to_string(round));
  }
}

TEST_F(RoundTrip, ALastLineWithoutCrComesBackWithoutOne) {
  // Each way of ending a file comes back as it was: a last line without a CR
  // without one, with a CR (or CR LF) with a CR.
  for (const std::string& file :
       {std::string("AB\rCD"), std::string("AB\rCD\r"), std::string("AB\r\n"),
        std::string("AB\x1a\r"), std::string("AB\r\0")}) {
    for (const Trip& trip : kTrips) {
      EXPECT_EQ(canonical(there_and_back(file, trip)), canonical(as_lines(file)))
          << testing::PrintToString(file) << ", set " << trip.set;
    }
  }
  // Without -x and -c every line still ends: kelvaro writes CR LF after the
  // last, and dusmeri a CR.
  dir.write("open.seq", "AB");
  dir.write("open.txt", "ab");
  const std::string d = dir.path().string();
  const std::string plain = kKelvaro + " -f -c '" + d + "/open.seq' '" + d + "/open_pc.txt' && " +
                            kDusmeri + " -f '" + d + "/open.txt' '" + d + "/open_back.seq'";
  ASSERT_EQ(std::system(plain.c_str()), 0) << plain;
  EXPECT_EQ(dir.read("open_pc.txt"), "ab\r\n");
  EXPECT_EQ(dir.read("open_back.seq"), "AB\r");
  // A screen full to its last row, without a CR at the end: a CR more would
  // scroll it by its top line, two rows linked by the wrap.
  std::string full;
  for (int r = 0; r < 24; ++r) full += std::string(40, static_cast<char>('A' + r));
  full += "LAST";
  EXPECT_EQ(there_and_back(full, kTrips[0]), full);
  expect_same_screen(full, "a full screen");
}

TEST_F(RoundTrip, EveryFileOfTheCorpus) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus + "/cbm")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << entry.path();
    // Nothing of a real file is lost to the line rules, not even the missing
    // CR at its end: the screen that comes back is the file's own.
    EXPECT_EQ(as_lines(bytes), bytes) << entry.path();
    expect_same_screen(bytes, entry.path().filename().string());
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace e2e
