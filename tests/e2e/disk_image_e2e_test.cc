// kelvaro over disk images written by independent tools: cc1541 and
// cbmconvert make D64, D71 and D81 images in the test, and every file comes
// back byte for byte; images broken on purpose are refused with one line, exit
// status 1 and nothing written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The program of that name on PATH, or "".
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

struct DiskFile {
  std::string name;  // as the tools take it (small letters: unshifted PETSCII)
  std::string type;  // SEQ, PRG, USR
  std::string data;
};

// Sizes around one sector's 254 bytes and one that spans tracks (a CBM file
// holds at least one byte).
std::vector<DiskFile> disk_files() {
  return {
      {"hello", "SEQ", "HELLO\rWORLD\r"},       {"one", "PRG", random_bytes(1, 1)},
      {"sector", "PRG", random_bytes(254, 2)},  {"sector1", "USR", random_bytes(255, 3)},
      {"large", "PRG", random_bytes(30000, 4)},
  };
}

std::string extension_of(const std::string& type) {
  return type == "SEQ" ? ".seq" : type == "PRG" ? ".prg" : ".usr";
}

class DiskImageE2e : public E2eTest {
 protected:
  CliResult kelvaro(std::vector<std::string> args) {
    return run_cli({.program = kKelvaro, .args = std::move(args), .cwd = dir.path()});
  }
  // Writes the files where the tools read them, as NAME.TYPE.
  void write_sources(const std::vector<DiskFile>& files) {
    fs::create_directory(dir / "src");
    for (const DiskFile& f : files) dir.write("src/" + f.name + extension_of(f.type), f.data);
  }
  // An image made by cc1541; false when the tool failed.
  bool make_with_cc1541(const std::string& image, const std::vector<DiskFile>& files,
                        std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-n", "test disk", "-i", "ab 2a"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const DiskFile& f : files) {
      args.insert(args.end(), {"-f", f.name, "-T", f.type, "-w",
                               (dir / "src" / (f.name + extension_of(f.type))).string()});
    }
    args.push_back(image);
    const CliResult r = run_cli({.program = cc1541_, .args = args, .cwd = dir.path()});
    EXPECT_EQ(r.status, ExitStatus::code(0)) << r.out << r.err;
    return r.status == ExitStatus::code(0);
  }
  void expect_every_file_back(const std::string& image, const std::vector<DiskFile>& files) {
    const std::string out = "out-" + image;
    const CliResult r = kelvaro({"--raw", "-d", out, image});
    EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
    const Tree got = tree(dir / out);
    EXPECT_EQ(got.size(), files.size()) << image;
    for (const DiskFile& f : files) {
      const auto found = got.find(f.name + extension_of(f.type));
      if (found == got.end()) {
        ADD_FAILURE() << image << ": " << f.name << " was not written";
      } else {
        // Compared whole, but not printed: most of the data are random bytes.
        EXPECT_TRUE(found->second == f.data)
            << image << ": " << f.name << ": " << found->second.size() << " bytes, "
            << f.data.size() << " expected";
      }
    }
  }
  void SetUp() override {
    cc1541_ = on_path("cc1541");
    cbmconvert_ = on_path("cbmconvert");
  }
  std::string cc1541_;
  std::string cbmconvert_;
};

TEST_F(DiskImageE2e, ReadsBackEveryFileThatCc1541Wrote) {
  if (cc1541_.empty()) GTEST_SKIP() << "cc1541 is not installed (Debian package cc1541)";
  const std::vector<DiskFile> files = disk_files();
  write_sources(files);
  for (const char* image : {"a.d64", "a.d71", "a.d81"}) {
    ASSERT_TRUE(make_with_cc1541(image, files));
    expect_every_file_back(image, files);
    // One file by its name, in another case, to standard output.
    const CliResult one = kelvaro({"--raw", std::string(image) + ":LARGE", "-"});
    EXPECT_EQ(one.status, ExitStatus::code(0)) << one.err;
    EXPECT_TRUE(one.out == files.back().data) << image;
  }
}

TEST_F(DiskImageE2e, ReadsFortyTracksAndTheErrorBytes) {
  if (cc1541_.empty()) GTEST_SKIP() << "cc1541 is not installed (Debian package cc1541)";
  // Enough data to run past track 35.
  std::vector<DiskFile> files = {{"filler", "PRG", random_bytes(160000, 5)},
                                 {"tail", "SEQ", random_bytes(20000, 6)}};
  write_sources(files);
  ASSERT_TRUE(make_with_cc1541("forty.d64", files, {"-4"}));
  ASSERT_EQ(fs::file_size(dir / "forty.d64"), 196608u);
  expect_every_file_back("forty.d64", files);

  ASSERT_TRUE(make_with_cc1541("errors.d64", {files[1]}));
  std::string bytes = *dir.read("errors.d64") + std::string(683, '\x01');
  dir.write("errors.d64", bytes);
  expect_every_file_back("errors.d64", {files[1]});
  bytes[174848 + 0] = 5;  // track 1 sector 0, the file's first: a checksum error
  dir.write("errors.d64", bytes);
  const CliResult r = kelvaro({"--raw", "errors.d64:tail", "tail.seq"});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err,
            "kelvaro: errors.d64:tail: the chain of \"TAIL\" runs through track 1 sector 0, "
            "marked unreadable in the error bytes (drive error 23)\n");
  EXPECT_FALSE(dir.exists("tail.seq"));
}

TEST_F(DiskImageE2e, ReadsBackEveryFileThatCbmconvertWrote) {
  if (cbmconvert_.empty())
    GTEST_SKIP() << "cbmconvert is not installed (Debian package cbmconvert)";
  const std::vector<DiskFile> files = disk_files();
  write_sources(files);
  for (const auto& [option, image] : std::vector<std::pair<std::string, std::string>>{
           {"-D4", "c.d64"}, {"-D7", "c.d71"}, {"-D8", "c.d81"}}) {
    std::vector<std::string> args = {option, image, "-n"};
    for (const DiskFile& f : files) args.push_back("src/" + f.name + extension_of(f.type));
    const CliResult made = run_cli({.program = cbmconvert_, .args = args, .cwd = dir.path()});
    ASSERT_EQ(made.status, ExitStatus::code(0)) << made.err;
    expect_every_file_back(image, files);
  }
}

TEST_F(DiskImageE2e, ListsTheDirectory) {
  if (cc1541_.empty()) GTEST_SKIP() << "cc1541 is not installed (Debian package cc1541)";
  const std::vector<DiskFile> files = disk_files();
  write_sources(files);
  ASSERT_TRUE(make_with_cc1541("a.d64", files));
  const CliResult r = kelvaro({"-u", "--list", "a.d64"});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.out,
            "0 \"TEST DISK       \" AB 2A\n"
            "1    \"HELLO\"           SEQ\n"
            "1    \"ONE\"             PRG\n"
            "1    \"SECTOR\"          PRG\n"
            "2    \"SECTOR1\"         USR\n"
            "119  \"LARGE\"           PRG\n"
            "540 BLOCKS FREE.\n");
  // The same as the member "$", which any mode takes: here a picture of it.
  const CliResult png = kelvaro({"--png", "a.d64:$", "dir.png"});
  EXPECT_EQ(png.status, ExitStatus::code(0)) << png.err;
  EXPECT_EQ(dir.read("dir.png").value_or("").substr(1, 3), "PNG");
  // --list draws it too, in the graphics set as the machine shows it.
  const CliResult screen = kelvaro({"--list", "--screen", "--color=never", "--rows=8", "a.d64"});
  EXPECT_EQ(screen.status, ExitStatus::code(0)) << screen.err;
  EXPECT_NE(screen.out.find("119  \"LARGE\"           PRG\n540 BLOCKS FREE."), std::string::npos)
      << screen.out;
}

TEST_F(DiskImageE2e, TakesAFileByNameInEveryMode) {
  if (cc1541_.empty()) GTEST_SKIP() << "cc1541 is not installed (Debian package cc1541)";
  const std::vector<DiskFile> files = disk_files();
  write_sources(files);
  ASSERT_TRUE(make_with_cc1541("a.d64", files));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-u", "a.d64:hello", "-"}, "hello\nworld\n"},
      {{"-m", "a.d64:HEL*", "-"}, "hello\r\nworld\r\n"},
      {{"-x", "-u", "a.d64:h?llo", "-"}, "hello\nworld\n"},
      {{"--screen", "--rows=2", "--color=never", "a.d64:*", "-"}, "hello\nworld\n"},
  };
  for (const Case& c : cases) {
    const CliResult r = kelvaro(c.args);
    EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args[0] << ": " << r.out;
  }
  // -d with a pattern: the files it matches, under their names.
  // (The files' bytes: their random data are no text, nor a program to list.)
  const CliResult d = kelvaro({"--raw", "-d", "files", "a.d64:s*"});
  EXPECT_EQ(d.status, ExitStatus::code(0)) << d.err;
  Tree texts = tree(dir / "files");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts.begin()->first, "sector.prg");
  EXPECT_EQ(texts.rbegin()->first, "sector1.usr");
  const CliResult code = kelvaro({"-u", "a.d64:sector", "-"});
  EXPECT_EQ(code.status, ExitStatus::code(1));
  EXPECT_NE(code.err.find("looks like a program in machine code"), std::string::npos) << code.err;
}

TEST_F(DiskImageE2e, KeepsCollidingNamesApart) {
  if (cc1541_.empty()) GTEST_SKIP() << "cc1541 is not installed (Debian package cc1541)";
  // "a/b" and "a_b" make one Linux name; "#c1" is a shifted A, which stays a capital.
  const std::vector<DiskFile> files = {
      {"a/b", "SEQ", "1"}, {"a_b", "SEQ", "2"}, {"#c1", "SEQ", "3"}, {"a", "SEQ", "4"}};
  fs::create_directory(dir / "src");
  std::vector<std::string> args;
  int n = 0;
  for (const DiskFile& f : files) {
    const std::string source = "src/" + std::to_string(n++);
    dir.write(source, f.data);
    args.insert(args.end(), {"-f", f.name, "-T", "SEQ", "-w", source});
  }
  // A line of the listing only (no data): not a file to convert.
  args.insert(args.end(), {"-f", "----------", "-L"});
  args.push_back("names.d64");
  ASSERT_EQ(run_cli({.program = cc1541_, .args = args, .cwd = dir.path()}).status,
            ExitStatus::code(0));
  const CliResult r = kelvaro({"--raw", "-d", "out", "names.d64"});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(tree(dir / "out"),
            (Tree{{"a_b.seq", "1"}, {"a_b-2.seq", "2"}, {"A.seq", "3"}, {"a.seq", "4"}}));
  const CliResult line = kelvaro({"--raw", "names.d64:---*", "-"});
  EXPECT_EQ(line.status, ExitStatus::code(1));
  EXPECT_EQ(line.err, "kelvaro: names.d64:---*: no SEQ, PRG or USR file on the disk matches\n");
  const CliResult named = kelvaro({"--raw", "names.d64:----------", "-"});
  EXPECT_EQ(named.err,
            "kelvaro: names.d64:----------: has no data on the disk: its entry is a line of the "
            "listing only\n");
}

// A broken image: each way, one line on standard error, status 1, no output.
TEST_F(DiskImageE2e, RefusesBrokenImages) {
  if (cc1541_.empty()) GTEST_SKIP() << "cc1541 is not installed (Debian package cc1541)";
  const std::vector<DiskFile> files = {{"long", "SEQ", random_bytes(2000, 7)}};
  write_sources(files);
  ASSERT_TRUE(make_with_cc1541("good.d64", files, {"-S", "1"}));
  const std::string good = *dir.read("good.d64");
  const std::size_t t1s0 = 0;                      // the file's first sector, on track 1
  const std::size_t dir_sector = 357 * 256 + 256;  // track 18 sector 1
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"a chain that loops", t1s0, bytes({1, 0}),
       "the chain of \"LONG\" loops at track 1 sector 0"},
      {"a chain off the disk", t1s0, bytes({41, 0}),
       "the chain of \"LONG\" leaves the disk at track 41 sector 0 (the disk has 35 tracks)"},
      {"a sector out of range", t1s0, bytes({1, 21}),
       "the chain of \"LONG\" leaves the disk at track 1 sector 21 (the disk has 35 tracks)"},
      {"a directory that loops", dir_sector, bytes({18, 1}),
       "its directory chain loops at track 18 sector 1"},
      {"a BAM that lies", 357 * 256 + 5, bytes({0x01}),
       "the chain of \"LONG\" runs through track 1 sector 0, which the BAM marks free"},
  };
  for (const Case& c : cases) {
    std::string image = good;
    image.replace(c.at, c.bytes.size(), c.bytes);
    dir.write("bad.d64", image);
    const CliResult r = kelvaro({"--raw", "bad.d64:long", "long.seq"});
    EXPECT_EQ(r.status, ExitStatus::code(1)) << c.what;
    const std::string about = c.message.starts_with("its") ? "bad.d64" : "bad.d64:long";
    EXPECT_EQ(r.err, "kelvaro: " + about + ": " + c.message + "\n") << c.what;
    EXPECT_FALSE(dir.exists("long.seq")) << c.what;
  }
  dir.write("short.d64", good.substr(0, 170000));
  const CliResult r = kelvaro({"-d", "out", "short.d64"});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_TRUE(
      r.err.starts_with("kelvaro: short.d64: is 170000 bytes, not the size of a disk image"))
      << r.err;
  EXPECT_FALSE(dir.exists("out"));
  const CliResult whole = kelvaro({"good.d64", "good.txt"});
  EXPECT_EQ(whole.status, ExitStatus::code(1));
  EXPECT_EQ(whole.err,
            "kelvaro: good.d64: is a disk image: name a file in it as IMAGE:NAME, list it with "
            "--list, or convert its files with -d DIR\n");
  const CliResult missing = kelvaro({"-u", "good.d64:nothing", "-"});
  EXPECT_EQ(missing.err, "kelvaro: good.d64:nothing: no file of that name on the disk\n");
}

// Real images of the corpus, written by another project's build: every file
// comes out, and the demo that is also kept as a loose file comes out as it.
TEST_F(DiskImageE2e, ReadsRealImagesOfTheCorpus) {
  const std::string images = kCorpus + "/images/";
  const std::optional<std::string> barf = read_file(images + "barf.prg");
  ASSERT_TRUE(barf);
  for (const auto& [image, files] :
       std::vector<std::pair<std::string, std::size_t>>{{"run64.d64", 55}, {"run64.d71", 85}}) {
    const CliResult list = kelvaro({"-u", "--list", images + image});
    EXPECT_EQ(list.status, ExitStatus::code(0)) << list.err;
    EXPECT_TRUE(list.out.starts_with("0 \"RUN64 2406062339\" SY 2A\n")) << list.out;
    const CliResult d = kelvaro({"--raw", "-d", "out-" + image, images + image});
    EXPECT_EQ(d.status, ExitStatus::code(0)) << d.err;
    const Tree out = tree(dir / ("out-" + image));
    EXPECT_EQ(out.size(), files) << image;
    const auto found = out.find("barf.prg");
    ASSERT_NE(found, out.end()) << image;
    EXPECT_TRUE(found->second == *barf) << image;
  }
  // A PRG inside is told by its type as a loose .prg is by its name: a BASIC
  // program is listed, one in machine code refused.
  const CliResult basic = kelvaro({"-u", images + "run64.d64:kmon", "-"});
  EXPECT_EQ(basic.status, ExitStatus::code(0)) << basic.err;
  EXPECT_NE(basic.out.find("f$=\"kmon\""), std::string::npos) << basic.out;
  const CliResult code = kelvaro({"-u", images + "run64.d64:dos5.1", "dos.txt"});
  EXPECT_EQ(code.status, ExitStatus::code(1));
  EXPECT_NE(code.err.find("run64.d64:dos5.1: looks like a program in machine code"),
            std::string::npos)
      << code.err;
  EXPECT_FALSE(dir.exists("dos.txt"));
}

}  // namespace
}  // namespace e2e
