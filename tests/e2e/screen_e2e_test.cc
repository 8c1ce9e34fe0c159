// kelvaro's screens as a person uses them: --screen through a pipe and in a
// terminal, --png into files and batches, and the errors of both.

#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fault_helpers.h"
#include "tests/e2e/pty_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A PNG read back by libpng: its size and RGB pixels, or nothing when it is none.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
std::optional<Picture> read_picture(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  Picture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    p.pixels.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return p;
}

std::string corpus(const std::string& name) {
  return kCorpus + "/cbm/" + name;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs kelvaro in a fresh directory.
CliResult kelvaro(const std::vector<std::string>& args, const std::string& stdin_bytes = {}) {
  TempDir dir;
  return run_cli(
      {.program = kKelvaro, .args = args, .cwd = dir.path(), .stdin_bytes = stdin_bytes});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no LF";
  return lines;
}

TEST(ScreenCli, KnownScreenThroughAPipe) {
  // about.seq: a colour code, four CRs, then its prose in the text set, capitals
  // as 193-218. Without a terminal there are no colours.
  const CliResult r = kelvaro({"--screen", corpus("about.seq"), "-"});
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "    This BBS is brought you by");
  EXPECT_EQ(lines[5], "    Francesco Sblendorio. It was born");
  // -v counts the rows written.
  const CliResult verbose = kelvaro({"-v", "--screen", corpus("about.seq"), "-"});
  EXPECT_NE(verbose.err.find(": " + std::to_string(lines.size()) + " rows, 528 bytes in"),
            std::string::npos)
      << verbose.err;
  // A picture counts the same rows printed, of which it shows the last.
  TempDir dir;
  const CliResult picture = run_cli({.program = kKelvaro,
                                     .args = {"-v", "--png", corpus("about.seq"), "a.png"},
                                     .cwd = dir.path()});
  EXPECT_NE(picture.err.find(": " + std::to_string(lines.size()) + " rows, 528 bytes in"),
            std::string::npos)
      << picture.err;
}

TEST(ScreenCli, TheCharacterSetTheArtWasDrawnIn) {
  // bart.seq has no switch code: its shifted letters stand alone among the
  // blocks, the corners and circles of the graphics set that draw its eyes.
  const CliResult r = kelvaro({"-v", "--screen", corpus("bart.seq"), "-"});
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 25u);
  // An eye: round corners about two lower blocks.
  EXPECT_NE(lines[10].find("█🭽▆▆🭾🭽█"), std::string::npos) << lines[10];
  EXPECT_TRUE(r.err.ends_with(", drawn in the graphics set, as its letters read\n")) << r.err;
  // --charset chooses, and -v then tells nothing of it.
  const CliResult text = kelvaro({"-v", "--screen", "--charset=text", corpus("bart.seq"), "-"});
  EXPECT_NE(lines_of(text.out)[10].find("█O▆▆PO█"), std::string::npos) << text.out;
  EXPECT_TRUE(text.err.ends_with(" bytes out\n")) << text.err;
  // Prose in mixed case reads in the text set; a switch code is the file's own word.
  EXPECT_TRUE(kelvaro({"-v", "--screen", corpus("about.seq"), "-"})
                  .err.ends_with(", drawn in the text set, as its letters read\n"));
  // A Ctrl-Z first (held back, as a SAUCE record may follow) leaves the
  // choice to the bytes after it.
  const CliResult held = kelvaro({"-v", "--screen", "-", "-"},
                                 "\x1a\xc8"
                                 "ELLO \xd7"
                                 "ORLD\r");
  EXPECT_EQ(held.out, "Hello World\n");
  EXPECT_TRUE(held.err.ends_with(", drawn in the text set, as its letters read\n")) << held.err;
  EXPECT_TRUE(kelvaro({"-v", "--screen", corpus("alienocampus.seq"), "-"})
                  .err.ends_with(", in the character set its switch codes choose\n"));
}

// The width and height a PNG's header gives.
std::pair<int, int> png_size(const std::string& png) {
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  if (png.size() < 24) return {};
  auto be32 = [&png](std::size_t at) {
    int n = 0;
    for (std::size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<unsigned char>(png[i]);
    return n;
  };
  return {be32(16), be32(20)};
}

TEST(ScreenCli, TheRowsThatScrolledOffAboveThePicture) {
  // 67 lines on a screen of 25 rows: 43 scroll off (the CR of the last one
  // too). With --scroll-back the picture holds them above the whole screen.
  std::string text = "\x93";
  for (int i = 1; i <= 67; ++i) text += "LINE " + std::to_string(i) + "\r";
  TempDir dir;
  std::ofstream(dir.path() / "long.seq", std::ios::binary) << text;
  for (const bool back : {false, true}) {
    std::vector<std::string> args = {"-v", "--png", "--scale=1", "long.seq", "long.png"};
    if (back) args.insert(args.begin(), "--scroll-back");
    const CliResult r = run_cli({.program = kKelvaro, .args = args, .cwd = dir.path()});
    ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
    EXPECT_NE(r.err.find(": 67 rows,"), std::string::npos) << r.err;
    const int rows = back ? 43 + 25 : 25;
    EXPECT_EQ(png_size(read_file(dir.path() / "long.png")),
              std::make_pair(40 * 8 + 2 * 32, rows * 8 + 2 * 36));
    fs::remove(dir.path() / "long.png");
  }
  // More rows than the largest picture holds fail the file, and it alone.
  std::string endless;
  for (int i = 0; i < 30'000; ++i) endless += "\r";
  std::ofstream(dir.path() / "endless.seq", std::ios::binary) << endless;
  const CliResult r = run_cli(
      {.program = kKelvaro,
       .args = {"--png", "--scroll-back", "--scale=16", "-d", "out", "endless.seq", "long.seq"},
       .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("kelvaro: endless.seq: more than [0-9]+ rows scrolled off, .*\n")))
      << r.err;
  EXPECT_TRUE(fs::exists(dir.path() / "out/long.png"));
  EXPECT_FALSE(fs::exists(dir.path() / "out/endless.png"));
}

TEST(ScreenCli, ScrolledRowsReachAPipeBeforeTheInputWaits) {
  // 30 rows on a screen of 25: the first 6 have scrolled off and are final
  // while the input is still open.
  TempDir dir;
  Fifo fifo(dir / "in.fifo");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  CliProcess run({.program = kKelvaro,
                  .args = {"--screen", "--color=never", "in.fifo", "-"},
                  .cwd = dir.path(),
                  .stdout_fd = out[1]});
  ::close(out[1]);
  std::string rows;
  std::string expected;
  for (int i = 1; i <= 30; ++i) {
    rows += "L" + std::to_string(i) + "\r";
    if (i <= 6) expected += "l" + std::to_string(i) + "\n";
  }
  fifo.write(rows);
  const std::string seen = read_for(out[0], expected.size());
  EXPECT_EQ(seen, expected) << "while the input is still open";
  ASSERT_TRUE(run.send_signal(SIGTERM));
  EXPECT_EQ(run.finish().status, ExitStatus::code(128 + SIGTERM));
  ::close(out[0]);
}

TEST(ScreenCli, ASauceRecordAfterTheTextIsLeftOff) {
  std::string record = "SAUCE00Title";
  record.resize(128, ' ');
  record[104] = 1;  // one comment line
  std::string comment = "COMNTa comment";
  comment.resize(5 + 64, ' ');
  struct Case {
    const char* name;
    std::string input;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {"record and comment", "HELLO\r\x1a" + comment + record, "hello\n"},
      {"record alone", "HELLO\r\x1a" + record.substr(0, 104) + '\0' + record.substr(105),
       "hello\n"},
      // Without the Ctrl-Z before it the record is text, as the machine prints
      // it (the text set shows ASCII's capitals small and its small letters
      // as capitals).
      {"no Ctrl-Z", "HELLO\r" + record, "hello\nsauce00tITLE\n"},
      // A Ctrl-Z does nothing on the screen.
      {"lone Ctrl-Z", "HEL\x1aLO\r\x1a", "hello\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = kelvaro({"--screen", "-", "-"}, c.input);
    EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
    EXPECT_EQ(r.out, c.screen);
  }
  // The picture is the one of the text alone.
  TempDir dir;
  dir.write("plain.seq", "HELLO\r");
  dir.write("sauce.seq", "HELLO\r\x1a" + comment + record);
  const CliResult r = run_cli({.program = kKelvaro,
                               .args = {"--png", "-d", "out", "plain.seq", "sauce.seq"},
                               .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(read_file(dir / "out/plain.png"), read_file(dir / "out/sauce.png"));
}

TEST(ScreenCli, EveryByteCountsNoLineLimitAndStandardInput) {
  // NUL, LF and byte 26 do nothing on the screen and end nothing; an input
  // with no CR in 100,000 bytes is one screen that scrolls, not a line too long.
  const CliResult small = kelvaro({"--screen", "-", "-"}, bytes({'A', 0, 10, 26, 'B'}));
  EXPECT_EQ(small.status, ExitStatus::code(0)) << small.err;
  EXPECT_EQ(small.out, "ab\n");
  const CliResult big = kelvaro({"--screen", "-", "-"}, std::string(100000, 'Z'));
  EXPECT_EQ(big.status, ExitStatus::code(0)) << big.err;
  // 2,500 rows of 40 Zs, the small letter of the text set.
  const std::vector<std::string> lines = lines_of(big.out);
  ASSERT_EQ(lines.size(), 2500u);
  EXPECT_EQ(lines.front(), std::string(40, 'z'));
  EXPECT_EQ(lines.back(), std::string(40, 'z'));
}

TEST(ScreenCli, ColoursInATerminalAndOnRequest) {
  TempDir dir;
  Options o = Options::for_program(kKelvaro, dir.path());
  o.args = {"--screen", corpus("bart.seq"), "-"};
  PtySession tty = PtySession::start(o);
  EXPECT_EQ(tty.wait_exit(), ExitStatus::code(0));
  // Light blue on blue, the machine's colours at the start.
  EXPECT_NE(tty.screen().find("48;2;53;40;121m"), std::string::npos);
  // The output written decides, whatever it is named; a picture is never
  // written to a terminal.
  o.args = {"--screen", corpus("bart.seq"), "/dev/tty"};
  PtySession by_name = PtySession::start(o);
  EXPECT_EQ(by_name.wait_exit(), ExitStatus::code(0));
  EXPECT_NE(by_name.screen().find("48;2;53;40;121m"), std::string::npos);
  o.args = {"--png", corpus("bart.seq"), "-"};
  PtySession picture = PtySession::start(o);
  EXPECT_EQ(picture.wait_exit(), ExitStatus::code(1));
  EXPECT_NE(
      picture.screen().find("kelvaro: standard output: will not write a picture to a terminal"),
      std::string::npos)
      << picture.screen();
  EXPECT_EQ(picture.screen().find("PNG"), std::string::npos);

  const CliResult never = kelvaro({"--screen", "--color=never", corpus("bart.seq"), "-"});
  EXPECT_EQ(never.out.find('\x1b'), std::string::npos);
  const CliResult always =
      kelvaro({"--screen", "--color=always", "--background=blk", corpus("bart.seq"), "-"});
  EXPECT_NE(always.out.find("48;2;0;0;0m"), std::string::npos);
}

TEST(ScreenCli, PicturesIntoFilesAndBatches) {
  TempDir dir;
  std::vector<std::string> args = {"--png", "-d", (dir.path() / "out").string()};
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kCorpus + "/cbm")) {
    args.push_back(entry.path().string());
    names.push_back(entry.path().stem().string());
  }
  const CliResult r = kelvaro(args);
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  // Each picture of the batch is the one the file gives alone, and shows
  // something: a screen in its border, with more than two colours
  // (the border, the background and what is drawn).
  for (const std::string& name : names) {
    const std::string png = read_file(dir.path() / "out" / (name + ".png"));
    const CliResult alone = kelvaro({"--png", corpus(name + ".seq"), "-"});
    EXPECT_EQ(png, alone.out) << name;
    const std::optional<Picture> picture = read_picture(png);
    ASSERT_TRUE(picture) << name;
    EXPECT_GT(picture->width, 0) << name;
    const std::set<std::uint32_t> colours(picture->pixels.begin(), picture->pixels.end());
    EXPECT_GT(colours.size(), 2u) << name;
    EXPECT_EQ(picture->pixels.front(), picture->pixels.back()) << name;  // the border's corners
  }
  // A file that exists is kept without -f, replaced with it.
  const fs::path one = dir.path() / "out" / (names[0] + ".png");
  const std::string before = read_file(one);
  const CliResult again = kelvaro({"--png", "--scale=1", corpus(names[0] + ".seq"), one.string()});
  EXPECT_EQ(again.status, ExitStatus::code(1));
  EXPECT_EQ(read_file(one), before);
  const CliResult forced =
      kelvaro({"-f", "--png", "--scale=1", corpus(names[0] + ".seq"), one.string()});
  EXPECT_EQ(forced.status, ExitStatus::code(0)) << forced.err;
  // At scale 1 the picture is half as wide and half as tall.
  const std::optional<Picture> large = read_picture(before);
  const std::optional<Picture> small = read_picture(read_file(one));
  ASSERT_TRUE(large && small);
  EXPECT_EQ(small->width * 2, large->width);
  EXPECT_EQ(small->height * 2, large->height);
  // An input that fails leaves its picture's name to the next of that name.
  const CliResult batch = kelvaro(
      {"--png", "-d", (dir.path() / "again").string(), "absent/about.seq", corpus("about.seq")});
  EXPECT_EQ(batch.status, ExitStatus::code(1));
  EXPECT_EQ(batch.err, "kelvaro: absent/about.seq: No such file or directory\n");
  EXPECT_TRUE(fs::exists(dir.path() / "again/about.png"));
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string err;  // a regular expression
};

TEST(ScreenCli, ErrorsSayWhatAndCreateNothing) {
  const std::string bart = corpus("bart.seq");
  const std::vector<ErrorCase> cases = {
      {"missing font",
       {"--png", "--font=/nonexistent/x.ttf", bart, "out.png"},
       1,
       "kelvaro: /nonexistent/x.ttf: the font cannot be opened .*\n"},
      {"a font that is a directory",
       {"--png", "--font=/tmp", bart, "out.png"},
       1,
       "kelvaro: /tmp: the font is a directory\n"},
      {"a font that is a device",
       {"--png", "--font=/dev/null", bart, "out.png"},
       1,
       "kelvaro: /dev/null: the font is not a regular file\n"},
      {"not a font",
       {"--png", "--font=" + bart, bart, "out.png"},
       1,
       "kelvaro: .*bart.seq: the font is not a font file FreeType can read\n"},
      {"a picture too large, known from the options before any file",
       {"--png", "--rows=1000", "--scale=16", "-d", "out", bart, bart},
       2,
       "kelvaro: the picture would be 6144 by 129152 pixels, more than kelvaro draws; choose a "
       "smaller --scale or --rows\n.*\n"},
      {"both outputs",
       {"--png", "--screen", bart, "out.png"},
       2,
       "kelvaro: --screen, --png and --ansi cannot be used together\n.*\n"},
      {"width",
       {"--screen", "--width=50", bart, "out.txt"},
       2,
       "kelvaro: invalid width '50' \\(choose 40 or 80\\)\n.*\n"},
      {"rows",
       {"--screen", "--rows=1", bart, "out.txt"},
       2,
       "kelvaro: invalid number of rows '1'.*\n.*\n"},
      {"colour",
       {"--screen", "--border=pink", bart, "out.txt"},
       2,
       "kelvaro: invalid colour 'pink'.*\n.*\n"},
      {"scale", {"--png", "--scale=0", bart, "out.png"}, 2, "kelvaro: invalid scale '0'.*\n.*\n"},
      {"color",
       {"--screen", "--color=sometimes", bart, "out.txt"},
       2,
       "kelvaro: invalid argument 'sometimes' for --color.*\n.*\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const CliResult r = run_cli({.program = kKelvaro, .args = c.args, .cwd = dir.path()});
    EXPECT_EQ(r.status, ExitStatus::code(c.status));
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
    EXPECT_TRUE(tree(dir.path()).empty());
  }
}

}  // namespace
}  // namespace e2e
