// kelvaro's animations as a person uses them: --gif read back by giflib as a
// viewer reads it, its pace and bounds, and --play in a pseudo-terminal, the
// terminal put back however it ends.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/pty_session.h"

namespace e2e {
namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A GIF read back whole by giflib: its frames composed one over the other, as
// a viewer shows them, and the sum of their delays.
struct Animation {
  int frames = 0;
  /// The frames that draw cells: not those of one pixel that only make up a
  /// wait longer than a frame's delay can say (655.35 s).
  int pictures = 0;
  int width = 0;
  int height = 0;
  long long total_delay = 0;
  std::vector<int> delays;
  std::vector<Rgb> last;  // the picture once every frame is shown
};

struct GifBytes {
  const std::string* bytes;
  std::size_t at = 0;
};

int read_gif_bytes(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<GifBytes*>(gif->UserData);
  const std::size_t take = std::min(static_cast<std::size_t>(n), in->bytes->size() - in->at);
  std::copy_n(in->bytes->begin() + static_cast<std::ptrdiff_t>(in->at), take, out);
  in->at += take;
  return static_cast<int>(take);
}

Animation read_gif(const std::string& bytes) {
  Animation a;
  GifBytes in{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, read_gif_bytes, &error);
  if (!gif) {
    ADD_FAILURE() << "not a GIF: " << GifErrorString(error);
    return a;
  }
  if (DGifSlurp(gif) != GIF_OK || !gif->SColorMap) {
    ADD_FAILURE() << "giflib: " << GifErrorString(gif->Error);
    DGifCloseFile(gif, nullptr);
    return a;
  }
  a.frames = gif->ImageCount;
  a.width = gif->SWidth;
  a.height = gif->SHeight;
  std::vector<int> canvas(static_cast<std::size_t>(a.width) * a.height, gif->SBackGroundColor);
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    a.delays.push_back(control.DelayTime);
    a.total_delay += control.DelayTime;
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    if (d.Width * d.Height > 1) ++a.pictures;
    EXPECT_LE(d.Left + d.Width, a.width);
    EXPECT_LE(d.Top + d.Height, a.height);
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        canvas[static_cast<std::size_t>((d.Top + y) * a.width + d.Left + x)] =
            image.RasterBits[y * d.Width + x];
      }
    }
  }
  for (const int index : canvas) {
    const GifColorType c = gif->SColorMap->Colors[index];
    a.last.push_back({c.Red, c.Green, c.Blue});
  }
  DGifCloseFile(gif, nullptr);
  return a;
}

std::vector<Rgb> read_png(const std::string& bytes, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<Rgb> pixels;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "not a PNG";
    return pixels;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  return pixels;
}

// The time a file of `bytes` bytes takes at `baud`, in hundredths of a
// second, to the tick of 1/50 s that its last byte falls in.
long long paced(long long bytes, long long baud) {
  const long long arrival = (bytes * 1000 + baud - 1) / baud;
  return (arrival + 1) / 2 * 2;
}

// A cursor animation as a BBS sends one: a ball that runs across rows and is
// cleared away, over and over, then a last screen with something on it.
std::string bouncing_ball(int clears) {
  std::string bytes;
  for (int n = 0; n < clears; ++n) {
    bytes += "\x93\x05";  // clear, white
    for (int i = 0; i < 30; ++i) {
      bytes += "\x13";
      bytes += std::string(static_cast<std::size_t>(i % 20), '\x11');  // down
      bytes += std::string(static_cast<std::size_t>(i), '\x1d');       // right
      bytes += "\x71";                                                 // a ball
    }
  }
  bytes +=
      "\x93\x1c"
      "THE END\r\x12\x9e"
      "SEE YOU";
  return bytes;
}

std::string corpus(const std::string& name) {
  return kCorpus + "/cbm/" + name;
}

struct GifRun {
  CliResult result;
  Animation gif;
};

GifRun gif_of(TempDir& dir, const std::string& input, std::vector<std::string> options) {
  std::vector<std::string> args = {"--gif"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(input);
  args.push_back("out.gif");
  GifRun run{run_cli({.program = kKelvaro, .args = args, .cwd = dir.path()}), {}};
  const std::optional<std::string> bytes = dir.read("out.gif");
  if (bytes) run.gif = read_gif(*bytes);
  return run;
}

// The last frame, composed over all before it, is the --png picture of the
// file, pixel for pixel.
void expect_last_frame_is_the_picture(TempDir& dir, const std::string& input, const Animation& gif,
                                      std::vector<std::string> options = {}) {
  std::vector<std::string> args = {"--png", "-f"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(input);
  args.push_back("out.png");
  const CliResult png = run_cli({.program = kKelvaro, .args = args, .cwd = dir.path()});
  ASSERT_EQ(png.status, ExitStatus::code(0)) << png.err;
  int width = 0;
  int height = 0;
  const std::vector<Rgb> picture = read_png(*dir.read("out.png"), width, height);
  EXPECT_EQ(gif.width, width);
  EXPECT_EQ(gif.height, height);
  EXPECT_TRUE(gif.last == picture) << input;
}

TEST(GifCli, FramesAtTheModemPaceEndOnTheScreenAtTheEnd) {
  TempDir dir;
  // 10 characters a second: one byte every 10 hundredths, each a frame.
  dir.write("five.seq", "ABCDE");
  const GifRun five = gif_of(dir, "five.seq", {"--baud=100"});
  ASSERT_EQ(five.result.status, ExitStatus::code(0)) << five.result.err;
  EXPECT_EQ(five.gif.frames, 6);  // the empty screen, then a frame a letter
  EXPECT_EQ(five.gif.delays, (std::vector<int>{10, 10, 10, 10, 10, 0}));
  expect_last_frame_is_the_picture(dir, "five.seq", five.gif);

  const std::string ball = bouncing_ball(3);
  dir.write("ball.seq", ball);
  for (const long long baud : {300LL, 2400LL, 19200LL}) {
    const GifRun run = gif_of(dir, "ball.seq", {"-f", "--baud=" + std::to_string(baud)});
    ASSERT_EQ(run.result.status, ExitStatus::code(0)) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.gif.total_delay, paced(static_cast<long long>(ball.size()), baud)) << baud;
    EXPECT_GT(run.gif.frames, 3 * 30 / (baud > 2400 ? 10 : 1));
    expect_last_frame_is_the_picture(dir, "ball.seq", run.gif);
  }
  // The real screens of the corpus, at the default pace, in their own shapes.
  for (const char* name : {"bart.seq", "menu_main.seq"}) {
    const GifRun run = gif_of(dir, corpus(name), {"-f"});
    ASSERT_EQ(run.result.status, ExitStatus::code(0)) << run.result.err;
    const auto size = static_cast<long long>(std::filesystem::file_size(corpus(name)));
    EXPECT_EQ(run.gif.total_delay, paced(size, 2400)) << name;
    expect_last_frame_is_the_picture(dir, corpus(name), run.gif);
  }
  const GifRun wide = gif_of(dir, "ball.seq", {"-f", "--width=80", "--scale=1", "--border=blk"});
  ASSERT_EQ(wide.result.status, ExitStatus::code(0)) << wide.result.err;
  expect_last_frame_is_the_picture(dir, "ball.seq", wide.gif,
                                   {"--width=80", "--scale=1", "--border=blk"});
}

TEST(GifCli, TheBoundsKeepTheLastFrameAndSaySo) {
  TempDir dir;
  const std::string ball = bouncing_ball(3);
  dir.write("ball.seq", ball);
  const GifRun frames = gif_of(dir, "ball.seq", {"--max-frames=5"});
  ASSERT_EQ(frames.result.status, ExitStatus::code(0)) << frames.result.err;
  EXPECT_EQ(frames.gif.frames, 5);
  EXPECT_NE(frames.result.err.find("kelvaro: ball.seq: the animation holds 5 frames"),
            std::string::npos)
      << frames.result.err;
  EXPECT_NE(frames.result.err.find("raise --max-frames"), std::string::npos);
  // The time the bound was reached, well before the end.
  std::smatch times;
  ASSERT_TRUE(std::regex_search(frames.result.err, times,
                                std::regex("from ([0-9:.]+) of its ([0-9:.]+) it shows")));
  EXPECT_EQ(times[1].str(), "0:00.06");
  EXPECT_EQ(times[2].str(), "0:09.24");  // 2,215 bytes at 240 a second
  EXPECT_EQ(frames.gif.total_delay, paced(static_cast<long long>(ball.size()), 2400));
  expect_last_frame_is_the_picture(dir, "ball.seq", frames.gif);

  const GifRun small = gif_of(dir, "ball.seq", {"-f", "--max-gif-size=1K"});
  ASSERT_EQ(small.result.status, ExitStatus::code(0)) << small.result.err;
  EXPECT_NE(small.result.err.find("--max-gif-size"), std::string::npos) << small.result.err;
  EXPECT_LT(small.gif.frames, 10);
  EXPECT_EQ(small.gif.total_delay, paced(static_cast<long long>(ball.size()), 2400));
  expect_last_frame_is_the_picture(dir, "ball.seq", small.gif);

  // A bound raised lets every frame in.
  const GifRun raised = gif_of(dir, "ball.seq", {"-f", "--max-frames=1000000"});
  EXPECT_EQ(raised.result.err, "");
  EXPECT_GT(raised.gif.frames, 5);
}

TEST(GifCli, HostileInputsStayBounded) {
  TempDir dir;
  // A mebibyte of clears and of cursor moves: nothing to show but one frame;
  // a mebibyte of letters that change every tick: as many frames as allowed.
  dir.write("clears.seq", std::string(1 << 20, '\x93'));
  std::string moves;
  while (moves.size() < (1U << 20)) moves += "\x1d\x11\x9d\x91";
  dir.write("moves.seq", moves);
  std::string letters;
  while (letters.size() < (1U << 20)) letters += "ABCDEFG\x9d";
  dir.write("letters.seq", letters);
  // A mebibyte takes 73 minutes at 2400 baud: the waits longer than one
  // frame can say are made up of frames of one pixel.
  const long long duration = paced(1 << 20, 2400);
  const long long waits = (duration + 65534) / 65535;
  for (const char* name : {"clears.seq", "moves.seq"}) {
    const GifRun run = gif_of(dir, name, {"-f"});
    ASSERT_EQ(run.result.status, ExitStatus::code(0)) << run.result.err;
    EXPECT_EQ(run.gif.pictures, 1) << name;
    EXPECT_EQ(run.gif.frames, waits) << name;
    EXPECT_EQ(run.gif.total_delay, duration) << name;
  }
  const GifRun run = gif_of(dir, "letters.seq", {"-f", "--max-frames=3000"});
  ASSERT_EQ(run.result.status, ExitStatus::code(0)) << run.result.err;
  EXPECT_EQ(run.gif.pictures, 3000);
  EXPECT_LE(run.gif.frames, 3000 + waits);
  EXPECT_EQ(run.gif.total_delay, paced(static_cast<long long>(letters.size()), 2400));
}

TEST(GifCli, NeverToATerminalAndNamedInDirectories) {
  TempDir dir;
  dir.write("ball.seq", bouncing_ball(1));
  Options o = Options::for_program(kKelvaro, dir.path());
  o.args = {"--gif", "ball.seq", "-"};
  PtySession tty = PtySession::start(o);
  EXPECT_EQ(tty.wait_exit(), ExitStatus::code(1));
  EXPECT_NE(tty.screen().find("will not write a picture to a terminal"), std::string::npos);
  const CliResult batch =
      run_cli({.program = kKelvaro, .args = {"--gif", "-d", "out", "ball.seq"}, .cwd = dir.path()});
  ASSERT_EQ(batch.status, ExitStatus::code(0)) << batch.err;
  EXPECT_GT(read_gif(*dir.read("out/ball.gif")).frames, 1);
}

// --play in a terminal: what it draws, and the terminal's settings the same
// before and after, however it ends.
TEST(PlayCli, DrawsTheScreenAndPutsTheTerminalBack) {
  TempDir dir;
  Options o = Options::for_program(kKelvaro, dir.path());
  o.args = {"--play=100000", corpus("bart.seq")};
  PtySession s = PtySession::start(o);
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes()));
  const std::string& shown = s.screen();
  // The screen cleared, cells reached by cursor moves in the machine's
  // colours (light blue on blue at the start), the terminal's own colours
  // back at the end, on a line below the picture.
  EXPECT_EQ(shown.find("\x1b[2J"), shown.find("\x1b[0m") + 4) << escaped(shown.substr(0, 40));
  EXPECT_NE(shown.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(shown.find("48;2;53;40;121m"), std::string::npos);
  EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");
  EXPECT_NE(shown.rfind("\x1b[0m"), std::string::npos);
}

TEST(PlayCli, ASignalEndsItWithTheTerminalPutBack) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    Options o = Options::for_program(kKelvaro, dir.path());
    // bart.seq at 300 baud takes 44 seconds.
    o.args = {"--play=300", corpus("bart.seq")};
    PtySession s = PtySession::start(o);
    ASSERT_TRUE(s.wait_for("\x1b[2J"));
    s.read_for(Millis{300});
    if (signal == SIGINT) {
      s.send("\x03");  // Ctrl-C, as a person ends it
    } else {
      s.send_signal(signal);
    }
    EXPECT_EQ(s.wait_exit(), ExitStatus::code(128 + signal)) << signal;
    EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes())) << signal;
    const std::string& shown = s.screen();
    EXPECT_NE(shown.rfind("\x1b[0m"), std::string::npos) << signal;
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << signal;
  }
}

}  // namespace
}  // namespace e2e
