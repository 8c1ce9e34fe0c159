// Every call that a batch of the command line makes, failed in turn: each time
// nothing is left open or behind, every output is whole or not there (an old
// one untouched), and the status and messages say which files failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_run.h"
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

struct Batch {
  FakePlatform os;
  FakePathFiles files{os};
  int status = -1;

  void run() {
    os.add_file("a.seq", big_input());
    os.add_file("b.seq", "two\rlines\r");
    os.add_file("out/b.txt", "old\r\n");
    files.directories.insert("out");
    const std::vector<ByteString> args = {"-f", "-d", "out", "a.seq", "b.seq"};
    status = run_command_line(os, os, files, *kelvaro::make_cli_program(), args);
  }
  const ByteString* file(const ByteString& name) const {
    const auto found = os.files.find(name);
    return found == os.files.end() ? nullptr : &found->second.data;
  }
};

void check(const Batch& got, const Batch& clean, bool fault_met) {
  EXPECT_EQ(got.os.open_handles(), 0u) << "a handle left open";
  for (const auto& [name, f] : got.os.files) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "temporary file left: " << name;
  }
  const ByteString* a = got.file("out/a.txt");
  const ByteString* b = got.file("out/b.txt");
  const bool a_whole = a && *a == *clean.file("out/a.txt");
  const bool b_whole = b && *b == *clean.file("out/b.txt");
  EXPECT_TRUE(!a || a_whole) << "out/a.txt is there but not whole";
  ASSERT_TRUE(b != nullptr) << "the old output is gone";
  EXPECT_TRUE(b_whole || *b == "old\r\n") << "out/b.txt is neither old nor whole";

  // A failure is never reported as success, nor a whole output as a failure.
  // (A fault may pass unnoticed only where it changes nothing: the look at an
  // input to see whether it is a directory, say, before it opens as a file.)
  EXPECT_EQ(got.status, a_whole && b_whole ? 0 : 1);
  EXPECT_TRUE(fault_met) << "the countdown's call was never made";
  // One message for each file that failed, naming it; or one for the directory.
  const std::regex line("kelvaro: (a\\.seq|b\\.seq|out/a\\.txt|out/b\\.txt|out): [^\n]+\n");
  std::size_t messages = 0;
  bool about_directory = false;
  for (auto it = std::sregex_iterator(got.files.err.begin(), got.files.err.end(), line);
       it != std::sregex_iterator(); ++it) {
    ++messages;
    about_directory = about_directory || (*it)[1] == "out";
  }
  EXPECT_EQ(std::count(got.files.err.begin(), got.files.err.end(), '\n'), messages)
      << got.files.err;
  EXPECT_EQ(messages, about_directory ? 1u : (a_whole ? 0u : 1u) + (b_whole ? 0u : 1u))
      << got.files.err;
}

TEST(CliFaults, EveryCallOfABatchFailsCleanly) {
  Batch clean;
  clean.run();
  ASSERT_EQ(clean.status, 0) << clean.files.err;
  ASSERT_EQ(clean.os.open_handles(), 0u);

  for (int k = 0; k < static_cast<int>(FakeCall::kinds); ++k) {
    const auto kind = static_cast<FakeCall>(k);
    for (std::size_t n = 1; n <= clean.os.calls(kind); ++n) {
      SCOPED_TRACE(testing::Message() << "platform call kind " << k << ", call " << n);
      Batch got;
      got.os.countdown = {kind, n, platform::DosError::io_error};
      got.run();
      check(got, clean, got.os.countdown_met());
    }
  }
  for (int k = 0; k < static_cast<int>(FakePathCall::kinds); ++k) {
    const auto kind = static_cast<FakePathCall>(k);
    for (std::size_t n = 1; n <= clean.files.calls(kind); ++n) {
      SCOPED_TRACE(testing::Message() << "path call kind " << k << ", call " << n);
      Batch got;
      got.files.countdown = {kind, n, platform::kFakeIoError};
      got.run();
      check(got, clean, got.files.countdown_met());
    }
  }
  // Reads, writes, cuts, closes, looks at paths, temporary files and commits
  // all took part.
  EXPECT_GT(clean.os.calls(FakeCall::read), 2u);
  EXPECT_GT(clean.os.calls(FakeCall::write), 1u);
  EXPECT_GT(clean.files.calls(FakePathCall::commit), 1u);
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
