#include "kelvaro/animation_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "kelvaro/kelvaro_cli.h"
#include "platform/fake_path_files.h"
#include "platform/fake_platform.h"
#include "screen/cell_font.h"

namespace kelvaro {
namespace {

using platform::FakeExit;
using platform::FakePathFiles;
using platform::FakePlatform;

// kelvaro --play on a fake terminal whose clock moves only by the pauses.
struct Play {
  FakePlatform os;
  FakePathFiles files{os};
  Play() { os.clock_step_ms = 0; }
  int run(const std::string& input, std::vector<ByteString> options) {
    os.add_file("in.seq", input);
    os.open_standard_output("terminal");
    // Letters in the graphics set are capitals, found in what is drawn.
    options.push_back("--charset=graphics");
    options.push_back("in.seq");
    const auto program = make_cli_program(&os);
    try {
      return run_command_line(os, os, files, *program, options);
    } catch (const FakeExit& end) {
      return end.status;
    }
  }
};

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

TEST(Play, KeepsTheModemPaceByTheClock) {
  // 240 characters: a second at 2400 baud, a tenth of it at 24000.
  for (const auto& [option, ms] : {std::pair<const char*, std::uint64_t>{"--play", 1000},
                                   {"--play=24000", 100},
                                   {"--play=300", 8000}}) {
    Play play;
    EXPECT_EQ(play.run(std::string(240, 'A'), {option}), kCliDone) << option;
    EXPECT_EQ(play.os.paused_ms, ms) << option;
    EXPECT_FALSE(play.os.display_taken) << "the terminal is given back";
    const std::string& shown = play.os.display_text;
    EXPECT_EQ(shown.rfind("\x1b[0m\x1b[2J", 0), 0U) << option;
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");
    // Every letter is drawn once: only the cells that change are written.
    EXPECT_EQ(count(shown, "A"), 240U) << option;
  }
}

TEST(Play, ASignalEndsItAtTheNextTickWithTheTerminalGivenBack) {
  Play play;
  play.os.signal_number = SIGINT;
  play.os.signal_after_polls = 10;
  EXPECT_EQ(play.run(std::string(2400, 'A'), {"--play"}), 128 + SIGINT);
  EXPECT_FALSE(play.os.display_taken);
  EXPECT_LT(play.os.paused_ms, 1000U);
  const std::string& shown = play.os.display_text;
  EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");
  EXPECT_LT(count(shown, "A"), 2400U);
}

TEST(Play, AContinueDrawsTheWholeScreenAgain) {
  Play play;
  play.os.resume_after_polls = 20;
  EXPECT_EQ(play.run(std::string(480, 'A'), {"--play"}), kCliDone);
  EXPECT_EQ(count(play.os.display_text, "\x1b[2J"), 2U);
  EXPECT_EQ(play.os.paused_ms, 2000U);
}

TEST(Play, ATerminalSmallerThanTheScreenIsToldOf) {
  Play play;
  play.os.display = {30, 10};
  EXPECT_EQ(play.run(std::string(1000, 'B'), {"--play=1000000"}), kCliDone);
  // Nothing beyond the terminal's 30 columns and 10 rows is drawn.
  EXPECT_EQ(count(play.os.display_text, "B"), 30U * 10U);
  EXPECT_NE(play.files.err.find("kelvaro: in.seq: the terminal is smaller than the screen"),
            std::string::npos)
      << play.files.err;
}

TEST(Play, ARefusedTerminalFailsTheFile) {
  Play play;
  play.os.display_refused = true;
  EXPECT_EQ(play.run("HELLO", {"--play"}), kCliSomeFailed);
  EXPECT_EQ(play.os.display_text, "");
}

TEST(Gif, EachFrameLeavesThroughTheSinkAsItIsMade) {
  FakePlatform os;
  FakePathFiles files{os};
  CliFile file(files, "kelvaro", "in.seq");
  std::shared_ptr<cbm_screen::CellFont> font;
  try {
    font = cbm_screen::CellFont::open(cbm_screen::default_font_files(), 16);
  } catch (const RunFailure&) {
    GTEST_SKIP() << "the default fonts are not installed";
  }
  const auto gif = make_gif_stream([](ByteView) { return cbm_screen::ScreenShape{}; }, font, {},
                                   AnimationChoices{}, file);
  std::vector<std::size_t> pieces;
  std::string out;
  gif->set_sink([&](ByteView bytes) {
    pieces.push_back(bytes.size());
    out.append(bytes);
  });
  gif->begin();
  // A block of the input that draws a frame at every tick: 13,000 of them.
  std::string block;
  while (block.size() < 65536) block += "ABCDEFG\x9d";
  EXPECT_TRUE(gif->feed(block).empty());
  EXPECT_GT(pieces.size(), 10'000U);
  // The memory is that of a frame, not of the block's frames.
  EXPECT_LT(*std::max_element(pieces.begin(), pieces.end()), 64U * 1024U);
  EXPECT_TRUE(gif->finish().empty());
  EXPECT_EQ(out.substr(0, 6), "GIF89a");
  EXPECT_EQ(out.back(), ';');  // the trailer
}

}  // namespace
}  // namespace kelvaro
