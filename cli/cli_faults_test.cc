// Every call that a batch of the command line makes, failed in turn: each time
// nothing is left open or behind, every output is whole or not there (an old
// one untouched), and the status and messages say which files failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "dusmeri/dusmeri_cli.h"
#include "kelvaro/kelvaro_cli.h"
#include "platform/fake_path_files.h"
#include "platform/fake_platform.h"

namespace {

using platform::FakeCall;
using platform::FakePathCall;
using platform::FakePathFiles;
using platform::FakePlatform;

// Two inputs, the first over two of the command line's blocks, and an old
// output of the second that -f replaces.
ByteString big_input() {
  ByteString text;
  for (int i = 0; text.size() < 100'000; ++i) text += "line " + std::to_string(i) + "\r";
  return text;
}

// An ANSI screen over one block too: colours and lines of text.
ByteString big_ansi_input() {
  ByteString text;
  for (int i = 0; text.size() < 70'000; ++i) {
    text += "\x1b[" + std::to_string(31 + i % 7) + "mline " + std::to_string(i) + "\x1b[0m\r\n";
  }
  return text;
}

// One way through the command line that a sweep fails call by call: the
// program, its options and its inputs. Every run converts a.IN and b.IN into
// out/ with -f and -v, b's old output there beforehand.
struct Path {
  const char* name;
  std::unique_ptr<CliProgram> (*program)();
  std::vector<ByteString> options;
  const char* input_extension;
  const char* output_extension;
  ByteString (*input)();
};

void PrintTo(const Path& path, std::ostream* os) {
  *os << path.name;
}

struct Batch {
  const Path& path;
  FakePlatform os;
  FakePathFiles files{os};
  int status = -1;

  explicit Batch(const Path& p) : path(p) {}
  ByteString in(const char* base) const { return ByteString(base) + path.input_extension; }
  ByteString out(const char* base) const {
    return "out/" + ByteString(base) + path.output_extension;
  }
  void run() {
    os.add_file(in("a"), path.input());
    os.add_file(in("b"), path.input == big_input ? "two\rlines\r" : "two\r\nlines\r\n");
    os.add_file(out("b"), "old\r\n");
    files.directories.insert("out");
    std::vector<ByteString> args = path.options;
    for (const ByteString& a : {ByteString("-f"), ByteString("-v"), ByteString("-d"),
                                ByteString("out"), in("a"), in("b")}) {
      args.push_back(a);
    }
    status = run_command_line(os, os, files, *path.program(), args);
  }
  const ByteString* file(const ByteString& name) const {
    const auto found = os.files.find(name);
    return found == os.files.end() ? nullptr : &found->second.data;
  }
};

void check(const Batch& got, const Batch& clean, bool fault_met) {
  EXPECT_TRUE(fault_met) << "the countdown's call was never made";
  EXPECT_EQ(got.os.open_handles(), 0u) << "a handle left open";
  EXPECT_EQ(got.files.temp_files_pending(), 0u) << "a temporary file neither put nor removed";
  for (const auto& [name, f] : got.os.files) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "temporary file left: " << name;
  }
  const ByteString* a = got.file(got.out("a"));
  const ByteString* b = got.file(got.out("b"));
  const bool a_whole = a && *a == *clean.file(clean.out("a"));
  const bool b_whole = b && *b == *clean.file(clean.out("b"));
  EXPECT_TRUE(!a || a_whole) << "the output of a is there but not whole";
  ASSERT_TRUE(b != nullptr) << "the old output is gone";
  EXPECT_TRUE(b_whole || *b == "old\r\n") << "the output of b is neither old nor whole";

  // A failure is never reported as success, nor a whole output as a failure;
  // a message that standard error refused fails the run too. (A fault may pass
  // unnoticed only where it changes nothing: the look at an input to see
  // whether it is a directory, say, before it opens as a file.)
  const bool refused = got.files.stderr_refused();
  EXPECT_EQ(got.status, a_whole && b_whole && !refused ? 0 : 1);
  if (refused) return;  // the messages from then on are lost
  // One line for each file: the report of -v for a whole output, else one
  // message naming what failed (the input, the output, the directory, the
  // font); or one for the directory of -d alone.
  const std::regex report("[a-z]+: [ab]\\.[a-z]+ -> out/[ab]\\.[a-z]+: [^\n]+\n");
  const std::regex message("[a-z]+: [^:\n]+: [^\n]+\n");
  std::size_t reports = 0;
  std::size_t messages = 0;
  bool about_directory = false;
  const ByteString& err = got.files.err;
  for (auto it = std::sregex_iterator(err.begin(), err.end(), message);
       it != std::sregex_iterator(); ++it) {
    const ByteString line = it->str();
    if (std::regex_match(line, report)) {
      ++reports;
    } else {
      ++messages;
      about_directory = about_directory || line.find(": out: ") != ByteString::npos;
    }
  }
  EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), reports + messages)
      << err;
  EXPECT_EQ(reports, (a_whole ? 1u : 0u) + (b_whole ? 1u : 0u)) << err;
  EXPECT_EQ(messages, about_directory ? 1u : (a_whole ? 0u : 1u) + (b_whole ? 0u : 1u)) << err;
}

const Path kPaths[] = {
    {"KelvaroText", kelvaro::make_cli_program, {}, ".seq", ".txt", big_input},
    {"KelvaroScreen", kelvaro::make_cli_program, {"--screen"}, ".seq", ".txt", big_input},
    {"KelvaroPicture", kelvaro::make_cli_program, {"--png"}, ".seq", ".png", big_input},
    {"DusmeriAnsi", dusmeri::make_cli_program, {"--ansi"}, ".ans", ".seq", big_ansi_input},
};

// The sweep: every call of every kind fails in turn, alone (the countdown) or
// from then on (its repeat, as a device that stays broken).
class CliFaultSweep : public ::testing::TestWithParam<Path> {};

TEST_P(CliFaultSweep, EveryCallOfABatchFailsCleanly) {
  Batch clean(GetParam());
  clean.run();
  ASSERT_EQ(clean.status, 0) << clean.files.err;
  ASSERT_EQ(clean.os.open_handles(), 0u);
  ASSERT_NE(clean.file(clean.out("a")), nullptr);

  for (const bool repeat : {false, true}) {
    for (int k = 0; k < static_cast<int>(FakeCall::kinds); ++k) {
      const auto kind = static_cast<FakeCall>(k);
      for (std::size_t n = 1; n <= clean.os.calls(kind); ++n) {
        SCOPED_TRACE(testing::Message() << "platform call kind " << k << ", call " << n
                                        << (repeat ? " and after" : ""));
        Batch got(GetParam());
        got.os.countdown = {kind, n, platform::DosError::io_error, repeat};
        got.run();
        check(got, clean, got.os.countdown_met());
      }
    }
    for (int k = 0; k < static_cast<int>(FakePathCall::kinds); ++k) {
      const auto kind = static_cast<FakePathCall>(k);
      for (std::size_t n = 1; n <= clean.files.calls(kind); ++n) {
        SCOPED_TRACE(testing::Message()
                     << "path call kind " << k << ", call " << n << (repeat ? " and after" : ""));
        Batch got(GetParam());
        got.files.countdown = {kind, n, platform::kFakeIoError, repeat};
        got.run();
        check(got, clean, got.files.countdown_met());
      }
    }
  }
  // Reads, writes, closes, looks at paths, temporary files, commits and
  // messages all took part.
  EXPECT_GT(clean.os.calls(FakeCall::read), 2u);
  EXPECT_GT(clean.os.calls(FakeCall::write), 1u);
  EXPECT_GT(clean.files.calls(FakePathCall::commit), 1u);
  EXPECT_GT(clean.files.calls(FakePathCall::write_stderr), 1u);
}

INSTANTIATE_TEST_SUITE_P(, CliFaultSweep, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// The repeat mode fails every call from the Nth on, the plain countdown the
// Nth alone.
TEST(CliFaultsCountdown, RepeatFailsEveryCallFromTheNthOn) {
  for (const bool repeat : {false, true}) {
    FakePlatform os;
    FakePathFiles files{os};
    os.add_file("a", "x");
    files.countdown = {FakePathCall::open_input, 2, platform::kFakeIoError, repeat};
    std::vector<int> failed;
    for (int i = 1; i <= 4; ++i) {
      const platform::PathOpen opened = files.open_input("a");
      failed.push_back(opened.os_error != 0 ? 1 : 0);
      if (opened.os_error == 0) os.close(opened.handle);
    }
    EXPECT_EQ(failed, repeat ? (std::vector<int>{0, 1, 1, 1}) : (std::vector<int>{0, 1, 0, 0}));
    os.countdown = {FakeCall::read, 1, platform::DosError::io_error, repeat};
    const platform::FileHandle h = os.open_handle("a", false);
    std::uint8_t byte = 0;
    EXPECT_NE(os.read(h, &byte, 1).error, platform::DosError::none);
    EXPECT_EQ(os.read(h, &byte, 1).error == platform::DosError::none, !repeat);
    os.close(h);
  }
}

// A program whose conversion of a.seq runs out of memory, as an allocation the
// system refuses does: the file fails with a message, the batch goes on.
class MemoryHungry final : public CliProgram {
 public:
  ByteString name() const override { return "kelvaro"; }
  ByteString help() const override { return {}; }
  const std::vector<OptionSpec>& options() const override { return options_; }
  void take_option(int, ByteView) override {}
  void take_utf8(bool) override {}
  ByteString output_extension() const override { return ".txt"; }
  FileSetup setup(CliFile& file) override {
    struct Stream final : StreamTranslator {
      explicit Stream(bool hungry) : hungry_(hungry) {}
      ByteView feed(ByteView bytes) override {
        if (hungry_) throw std::bad_alloc();
        return bytes;
      }
      ByteView finish() override { return {}; }
      bool hungry_;
    };
    FileSetup setup;
    setup.stream = std::make_unique<Stream>(file.path() == "a.seq");
    return setup;
  }

 private:
  std::vector<OptionSpec> options_;
};

TEST(CliFaults, MemoryRefusedFailsTheFileWithAMessage) {
  FakePlatform os;
  FakePathFiles files{os};
  os.add_file("a.seq", "first\r");
  os.add_file("b.seq", "second\r");
  files.directories.insert("out");
  MemoryHungry program;
  const std::vector<ByteString> args = {"-d", "out", "a.seq", "b.seq"};
  EXPECT_EQ(run_command_line(os, os, files, program, args), kCliSomeFailed);
  EXPECT_EQ(files.err, "kelvaro: a.seq: not enough memory to convert it\n");
  EXPECT_EQ(os.files.count("out/a.txt"), 0u);
  ASSERT_EQ(os.files.count("out/b.txt"), 1u);
  EXPECT_EQ(os.files.at("out/b.txt").data, "second\r");
  EXPECT_EQ(os.open_handles(), 0u);
  for (const auto& [name, f] : os.files) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
