#include "core/line_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

#include "core/run_context.h"
#include "core/run_failure.h"
#include "dialogue/program_end.h"
#include "dialogue/test_helpers.h"

namespace {

using platform::DosError;
using platform::FakePlatform;

std::optional<int> write_lines(FakePlatform& os, const std::vector<ByteString>& lines,
                               ByteView line_end = "\r\n", bool close = true) {
  return run_session(os, [&](Session& s) {
    LineWriter writer(s);
    writer.create(s.dos_files, "OUT.TXT", line_end);
    for (const auto& line : lines) writer.write_line(line);
    if (close) writer.close();
  });
}

TEST(LineWriter, WritesLinesWithTheLineEndExactly) {
  struct Case {
    const char* what;
    ByteView line_end;
    std::vector<ByteString> lines;
    ByteString file;
  };
  const Case cases[] = {
      {"CR LF, with an empty line and control bytes",
       "\r\n",
       {"ab", "", bytes({0, 26, 255})},
       "ab\r\n\r\n" + bytes({0, 26, 255}) + "\r\n"},
      {"CR alone", "\r", {"ab", "c"}, "ab\rc\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform os;
    EXPECT_FALSE(write_lines(os, c.lines, c.line_end).has_value());
    EXPECT_EQ(os.contents("OUT.TXT"), c.file);
    EXPECT_EQ(os.open_handles(), 0u);
  }
}

TEST(LineWriter, WritesWholeBlocksAndTheRestAtTheClose) {
  FakePlatform os;
  // 1,500 bytes: two full blocks go out while writing; the rest at the close.
  ByteString line(1498, 'x');
  run_session(os, [&](Session& s) {
    LineWriter writer(s);
    writer.create(s.dos_files, "OUT.TXT", "\r\n");
    writer.write_line(line);
    EXPECT_EQ(os.contents("OUT.TXT").size(), 1024u);
    EXPECT_EQ(os.write_calls, 2u);
    writer.close();
  });
  EXPECT_EQ(os.contents("OUT.TXT"), line + "\r\n");
  EXPECT_EQ(os.write_calls, 3u);
  EXPECT_EQ(os.truncations, 1u) << "the cut comes with the first block, once";
}

TEST(LineWriter, AnEmptyFileIsCutAtTheClose) {
  FakePlatform os;
  write_lines(os, {});
  EXPECT_EQ(os.contents("OUT.TXT"), "");
  EXPECT_EQ(os.truncations, 1u);
}

TEST(LineWriter, EndOfProgramFlushesCompletedLines) {
  // A run that ends without closing (an error elsewhere) still gets every line.
  FakePlatform os;
  run_session(os, [&](Session& s) {
    LineWriter writer(s);
    writer.create(s.dos_files, "OUT.TXT", "\r\n");
    writer.write_line("one");
    writer.write_line("two");
    report_fatal_error(s, kErrStringMemory, Site::string_memory);
  });
  EXPECT_EQ(os.contents("OUT.TXT"), "one\r\ntwo\r\n");
  EXPECT_EQ(os.open_handles(), 0u);
}

// A write that the disk refuses, in part or whole, ends the run with its number;
// the file keeps what the disk took and is closed at once.
TEST(LineWriter, WriteFailuresKeepWhatTheDiskTookAndClose) {
  struct Case {
    const char* what;
    ByteString before_fault;  // a line written before the fault, if any
    std::function<void(platform::FakeFile&)> fault;
    ByteString after_fault;  // the line whose write meets the fault
    bool close;              // close the writer after that line
    int status;
    ByteString file;
  };
  const Case cases[] = {
      {"full disk in the middle", "", [](auto& f) { f.capacity = 700; }, ByteString(1200, 'a'),
       true, 61, ByteString(700, 'a')},
      {"full disk at the last block of the close", "", [](auto& f) { f.capacity = 100; },
       ByteString(198, 'a'), true, 61, ByteString(100, 'a')},
      // 512 bytes: the block is full but not yet written, so the refused write
      // of the next line loses it.
      {"refused write loses that block", ByteString(510, 'a'),
       [](auto& f) { f.write_error = DosError::io_error; }, "b", false, 57, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform os;
    std::optional<int> status = run_session(os, [&](Session& s) {
      LineWriter writer(s);
      writer.create(s.dos_files, "OUT.TXT", "\r\n");
      if (!c.before_fault.empty()) writer.write_line(c.before_fault);
      c.fault(os.files.at("OUT.TXT"));
      writer.write_line(c.after_fault);
      if (c.close) writer.close();
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(os.contents("OUT.TXT"), c.file);
    EXPECT_EQ(os.open_handles(), 0u);
  }
}

TEST(LineWriter, CreateFailuresGiveTheirNumbers) {
  struct Case {
    DosError error;
    int status;
  };
  for (const Case c : {Case{DosError::access_denied, 75}, Case{DosError::write_protected, 70},
                       Case{DosError::too_many_open_files, 67}, Case{DosError::disk_full, 67},
                       Case{DosError::path_not_found, 76}, Case{DosError::other, 67}}) {
    FakePlatform os;
    os.create_error = c.error;
    EXPECT_EQ(write_lines(os, {"x"}), c.status);
    EXPECT_FALSE(os.has_file("OUT.TXT"));
  }
}

TEST(LineWriter, AnEntryThatAppearsBeforeTheCreateIsLeftAlone) {
  FakePlatform os;
  os.before_create = [&] { os.add_file("out.txt", "precious"); };
  EXPECT_EQ(write_lines(os, {"x"}), 58);
  EXPECT_EQ(os.contents("out.txt"), "precious");
  EXPECT_FALSE(os.has_file("OUT.TXT"));
  EXPECT_NE(os.stdout_text.find("Error 58 occurred"), ByteString::npos);
}

TEST(LineWriter, DeviceGetsEachLineAtOnceAndNoCtrlZ) {
  FakePlatform os;
  os.create_as_device = true;
  run_session(os, [&](Session& s) {
    LineWriter writer(s);
    writer.create(s.dos_files, "OUT.TXT", "\r\n");
    writer.write_line(bytes({65, 26, 66}));
    EXPECT_EQ(os.contents("OUT.TXT"), "AB\r\n") << "written out at the end of the line";
    writer.close();
  });
  EXPECT_EQ(os.truncations, 0u) << "a device is never cut";
  EXPECT_EQ(os.write_calls, 4u) << "one byte at a time";
}

}  // namespace

namespace {

// A borrowed file (the command line's temporary output) is written whole at
// the close and left open to its owner, on a failure too.
TEST(LineWriterBorrowed, WritesAndLeavesTheFileOpen) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failure unwinds" : "closed");
    FakePlatform os;
    os.add_file("tmp");
    const platform::FileHandle handle = os.open_handle("tmp", true);
    RunContext run(os, os, os, false);
    try {
      LineWriter writer(run);
      writer.attach_borrowed(handle, "\r\n");
      writer.write_line("ab");
      if (fails) throw RunFailure{.number = kErrAccess};
      writer.close();
    } catch (const RunFailure&) {
    }
    EXPECT_EQ(os.open_handles(), 1u);
    EXPECT_EQ(os.contents("tmp"), fails ? "" : "ab\r\n");
    os.close(handle);
  }
}

}  // namespace

namespace {

// A stream (here a pipe) is given whole lines in every full block, so that a
// write that a signal cuts short leaves its reader at the end of a line; a
// line longer than the block still goes out whole, in pieces.
TEST(LineWriterStream, EachFullBlockEndsAtALineEnd) {
  struct Case {
    const char* what;
    ByteView line_end;
    std::size_t line_bytes;
  };
  const Case cases[] = {{"LF, lines that straddle the blocks", "\n", 29},
                        {"CR LF", "\r\n", 40},
                        {"CR, lines longer than a block", "\r", 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr std::size_t kBlock = 64;
    ByteString all;
    std::vector<ByteString> lines;
    for (char letter = 'a'; letter <= 'l'; ++letter) {
      lines.emplace_back(c.line_bytes, letter);
      all += lines.back() + ByteString(c.line_end);
    }
    // Unbroken, the stream gets every line exactly.
    {
      FakePlatform os;
      os.add_file("pipe").pipe = true;
      const platform::FileHandle handle = os.open_handle("pipe", true);
      RunContext run(os, os, os, false);
      LineWriter writer(run, kBlock);
      writer.attach(handle, c.line_end);
      for (const ByteString& line : lines) writer.write_line(line);
      writer.close();
      EXPECT_EQ(os.contents("pipe"), all);
    }
    // The third write is cut by SIGTERM before it moves a byte: what the
    // reader has ends where a line ends (or, for lines longer than the block,
    // holds the two blocks that went out).
    FakePlatform os;
    os.add_file("pipe").pipe = true;
    const platform::FileHandle handle = os.open_handle("pipe", true);
    os.countdown = {.kind = platform::FakeCall::write, .nth = 3, .error = DosError::interrupted};
    os.signal_number = SIGTERM;
    RunContext run(os, os, os, false);
    int signal = 0;
    try {
      LineWriter writer(run, kBlock);
      writer.attach(handle, c.line_end);
      for (const ByteString& line : lines) writer.write_line(line);
      writer.close();
    } catch (const RunFailure& failure) {
      signal = failure.signal;
    }
    EXPECT_EQ(signal, SIGTERM);
    const ByteString& got = os.contents("pipe");
    EXPECT_TRUE(all.starts_with(got));
    if (c.line_bytes + c.line_end.size() <= kBlock) {
      EXPECT_FALSE(got.empty());
      EXPECT_TRUE(got.ends_with(ByteString(c.line_end))) << got.size() << " bytes";
    } else {
      EXPECT_EQ(got.size(), 2 * kBlock);
    }
  }
}

}  // namespace
