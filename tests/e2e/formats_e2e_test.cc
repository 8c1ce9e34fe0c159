// kelvaro on the files that are not plain CBM text, as a person gives them:
// BASIC programs listed (and compared with VICE's petcat where it can be had),
// the art editors' files of the corpus shown and written as SEQ, and the
// files of other kinds refused with one line, exit status 1, nothing written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/basic_tokeniser.h"
#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string editor_file(const std::string& name) {
  return kCorpus + "/editor/" + name;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CliResult kelvaro_in(const TempDir& dir, const std::vector<std::string>& args) {
  return run_cli({.program = kKelvaro, .args = args, .cwd = dir.path()});
}

// VICE's petcat: $PETCAT, or petcat on the PATH; "" when neither is there.
std::string petcat_path() {
  if (const char* given = std::getenv("PETCAT"); given && ::access(given, X_OK) == 0) return given;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/petcat";
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// petcat's listing without its leading blanks, line by line.
std::string without_indent(const std::string& listing) {
  std::string out;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    line.erase(0, line.find_first_not_of(' '));
    if (!line.empty()) out += line + "\n";
    start = end + 1;
  }
  return out;
}

const std::vector<std::pair<int, std::string>> kProgram = {
    {10, "PRINT\"{147}{5}HELLO, {28}WORLD{146}{17}{17}\":REM A COMMENT"},
    {20, "FORI=1TO10:PRINTI;SPC(2);TAB(9)\"{18}X{146}\":NEXTI"},
    {30, "IFA$=\"\"THENGOSUB100:GOTO20"},
    {40, "POKE53280,0:POKE53281,0:A=PEEK(197)AND127"},
    {100, "PRINT\"{129}{149}{150}{151}{152}{153}{154}{155}{156}{157}{158}{159}{144}\":RETURN"},
    {63999, "DATA 1,2,\"THREE\":END"},
};

TEST(BasicPrograms, ListingMatchesPetcat) {
  const std::string petcat = petcat_path();
  if (petcat.empty()) {
    GTEST_SKIP() << "petcat (VICE, Debian contrib) is not installed; set PETCAT to compare";
  }
  TempDir dir;
  dir.write("made.prg", basic_test::program(0x0801, kProgram));
  // A real program, Petmate's BASIC export, tokenised by petcat itself.
  const CliResult tokenised = run_cli(
      {.program = petcat,
       .args = {"-w2", "-o", (dir / "petmate.prg").string(), "--", editor_file("c64u40x25.bas")},
       .cwd = dir.path()});
  ASSERT_EQ(tokenised.status, ExitStatus::code(0)) << tokenised.err;
  for (const char* name : {"made.prg", "petmate.prg"}) {
    SCOPED_TRACE(name);
    const CliResult ours = kelvaro_in(dir, {"-u", "--names=petcat", name, "-"});
    ASSERT_EQ(ours.status, ExitStatus::code(0)) << ours.err;
    EXPECT_EQ(ours.err, "");
    const CliResult theirs =
        run_cli({.program = petcat, .args = {"-2", "-nh", "--", name}, .cwd = dir.path()});
    ASSERT_EQ(theirs.status, ExitStatus::code(0)) << theirs.err;
    EXPECT_EQ(ours.out, without_indent(theirs.out));
    EXPECT_GT(ours.out.size(), 100U);
  }
}

// The keywords of each dialect, tokenised by petcat from where its programs
// load and listed by both.
TEST(BasicPrograms, EveryDialectsKeywordsMatchPetcat) {
  const std::string petcat = petcat_path();
  if (petcat.empty()) {
    GTEST_SKIP() << "petcat (VICE, Debian contrib) is not installed; set PETCAT to compare";
  }
  const struct Dialect {
    const char* version;
    const char* load;
    std::string text;
  } dialects[] = {
      {"40", "0401",
       "10 concat\"a\"to\"b\":dopen#1,\"x\":dclose#1:record#1,1:header\"x\":collect\n"
       "20 backup d0 to d1:copy\"a\"to\"b\":append#1,\"x\":dsave\"x\":dload\"x\":catalog\n"
       "30 rename\"a\"to\"b\":scratch\"x\":directory\n"},
      {"3", "1001",
       "10 scnclr:color 0,1:graphic 1:do:a=a+1:loop until a>9:exit:while\n"
       "20 print rlum(1);joy(1);hex$(255);instr(\"ab\",\"b\"):trap 100:resume next:else\n"
       "30 renumber:key 1,\"x\":sound 1,2,3:vol 8:box 1,2,3:circle 1:draw 1:paint 1\n"
       "40 directory:dsave\"x\":dload\"x\":header\"x\":scratch\"x\":collect:delete 1\n"
       "50 monitor:help:pudef\"x\":auto 10:char 1,2,3:gshape a$:sshape a$,1,2:locate 1,2\n"
       "60 scale 1:a=rgr(1)+rclr(1)+rdot(1)+dec(\"ff\"):print err$(1):tron:troff:print using\n"},
      {"70", "1c01",
       "10 fast:bank 15:a=pot(1)+bump(1)+pen(1)+rsppos(1,1)+rsprite(1,1)+rspcolor(1)\n"
       "20 a=xor(1,2)+rwindow(1)+pointer(a):filter 1:play\"x\":tempo 1:movspr 1,1:sprite 1\n"
       "30 sprcolor 1:rreg a:envelope 1:sleep 1:catalog:dopen#1,\"x\":append#1,\"x\":dclose#1\n"
       "40 bsave\"x\":bload\"x\":record#1,1:concat\"a\"to\"b\":dverify\"x\":dclear\n"
       "50 sprsav 1,a$:collision 1:begin:bend:window 1,1,1,1:boot:width 1:sprdef:quit\n"
       "60 stash 1,2,3,4:fetch 1,2,3,4:swap 1,2,3,4:off:slow:a=joy(1):scnclr\n"},
  };
  for (const Dialect& d : dialects) {
    SCOPED_TRACE(d.version);
    TempDir dir;
    dir.write("program.txt", d.text);
    const CliResult tokenised = run_cli({.program = petcat,
                                         .args = {"-w" + std::string(d.version), "-l", d.load, "-o",
                                                  "program.prg", "--", "program.txt"},
                                         .cwd = dir.path()});
    ASSERT_EQ(tokenised.status, ExitStatus::code(0)) << tokenised.err;
    const CliResult ours = kelvaro_in(dir, {"-u", "--names=petcat", "program.prg", "-"});
    ASSERT_EQ(ours.status, ExitStatus::code(0)) << ours.err;
    const CliResult theirs =
        run_cli({.program = petcat,
                 .args = {"-" + std::string(d.version), "-nh", "--", "program.prg"},
                 .cwd = dir.path()});
    EXPECT_EQ(ours.out, without_indent(theirs.out));
    EXPECT_EQ(ours.out, d.text);
    // Every keyword was a token: outside quotes no two letters follow each
    // other in the program (its names are of one letter).
    const std::string prg = read_file(dir / "program.prg");
    bool quoted = false;
    for (std::size_t i = 2; i + 1 < prg.size(); ++i) {
      if (prg[i] == '"') quoted = !quoted;
      if (prg[i] == '\0') quoted = false;
      EXPECT_FALSE(!quoted && std::isupper(static_cast<unsigned char>(prg[i])) &&
                   std::isupper(static_cast<unsigned char>(prg[i + 1])))
          << "letters at " << i;
    }
  }
}

// Real programs, from a disk image nobody here wrote: each PRG is listed as
// petcat lists it, or refused as machine code. petcat writes the up arrow as
// '^'; programs whose strings hold graphics (petcat's {CBM-x} names) are not
// compared.
TEST(BasicPrograms, RealProgramsOfADiskListAsPetcatListsThem) {
  const std::string petcat = petcat_path();
  if (petcat.empty()) {
    GTEST_SKIP() << "petcat (VICE, Debian contrib) is not installed; set PETCAT to compare";
  }
  TempDir dir;
  const CliResult taken = kelvaro_in(dir, {"--raw", "-d", "files", kCorpus + "/images/run64.d64"});
  ASSERT_EQ(taken.status, ExitStatus::code(0)) << taken.err;
  int compared = 0;
  int refused = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "files")) {
    if (e.path().extension() != ".prg") continue;
    SCOPED_TRACE(e.path().filename().string());
    const CliResult ours = kelvaro_in(dir, {"-u", "--names=petcat", e.path().string(), "-"});
    if (ours.status != ExitStatus::code(0)) {
      EXPECT_NE(ours.err.find("looks like a program in machine code"), std::string::npos)
          << ours.err;
      ++refused;
      continue;
    }
    const std::string start = read_file(e.path()).substr(0, 2);
    const std::string version = start == "\x01\x1c" ? "-70" : start == "\x01\x10" ? "-3" : "-2";
    const CliResult theirs = run_cli(
        {.program = petcat, .args = {version, "-nh", "--", e.path().string()}, .cwd = dir.path()});
    std::string listing = without_indent(theirs.out);
    if (listing.find("{CBM-") != std::string::npos ||
        listing.find("{SHIFT-") != std::string::npos || listing.find("{$") != std::string::npos) {
      continue;
    }
    std::string mine = ours.out;
    for (std::size_t at; (at = mine.find("\u2191")) != std::string::npos;) mine.replace(at, 3, "^");
    EXPECT_EQ(mine, listing);
    ++compared;
  }
  EXPECT_GE(compared, 40);
  EXPECT_GE(refused, 5);
}

TEST(BasicPrograms, ListedInEveryWay) {
  TempDir dir;
  dir.write("made.prg", basic_test::program(0x0801, kProgram));
  // kelvaro's own names, in code page 437 with CR LF.
  CliResult r = kelvaro_in(dir, {"made.prg", "-"});
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.out.substr(0, 48), "10 print\"{Clr}{Whi}hello, {Red}world{Rvof}{Down}");
  EXPECT_NE(r.out.find("\r\n63999 data 1,2,\"three\":end\r\n"), std::string::npos) << r.out;
  // On the screen, as the machine lists it: control codes in quotes reversed.
  r = kelvaro_in(dir, {"--screen", "--charset=graphics", "made.prg", "-"});
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.out.substr(0, 9), "10 PRINT\"");
  EXPECT_NE(r.out.find("63999 DATA 1,2,\"THREE\":END"), std::string::npos) << r.out;
  // As a SEQ: the listing's CBM bytes, each line ended by a RETURN.
  r = kelvaro_in(dir, {"--seq", "made.prg", "-"});
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.out.substr(0, 11), basic_test::with_codes("10 PRINT\"{147}{5}"));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\r'), 6);
  // BASIC 7.0 from the C128's start.
  dir.write("c128.prg", basic_test::program(0x1C01, {{10, "FAST:GRAPHIC1:SLOW"}},
                                            cbm_formats::BasicDialect::v70));
  r = kelvaro_in(dir, {"-u", "--charset=graphics", "c128.prg", "-"});
  EXPECT_EQ(r.out, "10 FAST:GRAPHIC1:SLOW\n");
}

TEST(BasicPrograms, TextThatBeginsLikeOneIsText) {
  TempDir dir;
  // A SEQ whose first bytes are $0801's: no link of it leads to a line's end.
  dir.write("odd.seq", basic_test::with_codes("{1}{8}HELLO{13}"));
  const CliResult r = kelvaro_in(dir, {"-u", "odd.seq", "-"});
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.out, "{CTRL+A}{CTRL+H}hello\n");
}

// Real files of the art editors: every way of showing them works, and the
// SEQ written for one draws the very screen the file holds.
TEST(EditorFiles, CorpusFilesConvertAndTheirSeqDrawsTheSameScreen) {
  TempDir dir;
  for (const char* name :
       {"c64u40x25.c", "c64l40x25.c", "colorbars.petmate", "vic20-5frame.petmate"}) {
    SCOPED_TRACE(name);
    for (const char* way : {"--screen", "-u", "-c", "--seq"}) {
      const CliResult r = kelvaro_in(dir, {way, editor_file(name), "-"});
      EXPECT_EQ(r.status, ExitStatus::code(0)) << way << ": " << r.err;
      EXPECT_FALSE(r.out.empty()) << way;
    }
    const CliResult png = kelvaro_in(dir, {"--png", "-f", editor_file(name), "out.png"});
    EXPECT_EQ(png.status, ExitStatus::code(0)) << png.err;
    EXPECT_EQ(read_file(dir / "out.png").substr(0, 4), "\x89PNG");
    // The file's screen, and the screen its SEQ draws, in the same colours.
    const CliResult seq = kelvaro_in(dir, {"--seq", "-f", editor_file(name), "art.seq"});
    ASSERT_EQ(seq.status, ExitStatus::code(0)) << seq.err;
    const std::vector<std::string> look = {"--screen", "--color=always", "--background=0"};
    std::vector<std::string> direct = look;
    direct.insert(direct.end(), {editor_file(name), "-"});
    std::vector<std::string> drawn = look;
    drawn.insert(drawn.end(), {"art.seq", "-"});
    const CliResult a = kelvaro_in(dir, direct);
    const CliResult b = kelvaro_in(dir, drawn);
    EXPECT_EQ(a.out, b.out);
  }
}

TEST(EditorFiles, FramesAreChosen) {
  TempDir dir;
  const std::string file = editor_file("vic20-5frame.petmate");
  const CliResult first = kelvaro_in(dir, {"-u", file, "-"});
  EXPECT_NE(first.err.find("has 5 frames; frame 1 is converted"), std::string::npos) << first.err;
  const CliResult third = kelvaro_in(dir, {"-u", "--frame=3", file, "-"});
  EXPECT_EQ(third.err, "");
  EXPECT_NE(first.out, third.out);
  // -d gives each frame a picture of its own; --frame keeps one.
  const CliResult each = kelvaro_in(dir, {"--png", "-d", "all", file});
  ASSERT_EQ(each.status, ExitStatus::code(0)) << each.err;
  EXPECT_EQ(each.err, "");
  const Tree all = tree(dir / "all");
  ASSERT_EQ(all.size(), 5U);
  EXPECT_EQ(all.begin()->first, "vic20-5frame-1.png");
  EXPECT_EQ(all.rbegin()->first, "vic20-5frame-5.png");
  EXPECT_NE(all.begin()->second, all.rbegin()->second);
  const CliResult one = kelvaro_in(dir, {"--png", "--frame=2", "-d", "one", file});
  ASSERT_EQ(one.status, ExitStatus::code(0)) << one.err;
  EXPECT_EQ(tree(dir / "one").size(), 1U);
  EXPECT_EQ(read_file(dir / "one" / "vic20-5frame.png"), all.at("vic20-5frame-2.png"));
  const CliResult none = kelvaro_in(dir, {"-u", "--frame=6", file, "-"});
  EXPECT_EQ(none.status, ExitStatus::code(1));
  EXPECT_NE(none.err.find("has 5 frames; there is no frame 6"), std::string::npos) << none.err;
}

// Each refused with one line that names the file and what it looks like,
// exit status 1 and no output file.
TEST(RefusedInputs, OneLineExitOneNothingWritten) {
  const std::string prg = basic_test::program(0x0801, kProgram);
  const std::string c_export = read_file(editor_file("c64u40x25.c"));
  const struct Case {
    std::string name;
    std::string bytes;
    std::string words;
  } cases[] = {
      {"cut.prg", prg.substr(0, prg.size() / 2), "BASIC 2.0 program that cannot be listed: line"},
      {"cut.seq", prg.substr(0, prg.size() / 2), "runs off the end of the file"},
      {"code.prg", std::string("\x00\xc0\xa9\x00\x8d\x20\xd0\x60", 8),
       "looks like a program in machine code (a PRG that loads at $C000)"},
      {"other.json", "{\"name\": \"not a picture\", \"list\": [1, 2]}",
       "is JSON but not a Petmate file"},
      {"bad.petmate", "{\"framebufs\": [{\"width\": 40", "is not valid JSON"},
      {"cut.c", c_export.substr(0, c_export.size() / 2),
       "C export whose frame0000 ends before its '};'"},
      {"art.zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8), "looks like a ZIP archive"},
      {"disk.d80", std::string(1000, 'x'), "looks like a D80 disk image"},
      {"tape.t64", "C64 tape image file\0\0\0", "looks like a T64 tape image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* way : {"-u", "--png", "--seq"}) {
      TempDir dir;
      dir.write(c.name, c.bytes);
      const CliResult r = kelvaro_in(dir, {way, c.name, "out"});
      EXPECT_EQ(r.status, ExitStatus::code(1)) << way;
      EXPECT_EQ(r.err.rfind("kelvaro: " + c.name + ": ", 0), 0U) << r.err;
      EXPECT_NE(r.err.find(c.words), std::string::npos) << way << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_FALSE(fs::exists(dir / "out")) << way;
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
}  // namespace e2e
