// The console dialogue over the fake platform: keys, the name editor, the file
// pair checks, the error block and the run-time error report.

#include <gtest/gtest.h>

#include "core/line_writer.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/file_name_editor.h"
#include "dialogue/file_pair.h"
#include "dialogue/keys.h"
#include "dialogue/program_end.h"
#include "dialogue/test_helpers.h"

namespace {

using platform::BiosKey;
using platform::FakePlatform;

// Runs the editor on keys; gives the name (or the exit status) and the echo.
struct EditorResult {
  std::optional<ByteString> name;
  std::optional<int> status;
  ByteString echo;
};

EditorResult edit(std::vector<BiosKey> keys) {
  FakePlatform os;
  os.keys.assign(keys.begin(), keys.end());
  EditorResult r;
  r.status = run_session(os, [&](Session& s) {
    s.console.open();
    r.name = read_file_name(s);
  });
  r.echo = os.console;
  return r;
}

std::vector<BiosKey> keys(const ByteString& text) {
  std::vector<BiosKey> out;
  for (char c : text) out.push_back({to_byte(c), 0});
  return out;
}

TEST(KeyString, FollowsTheKeyboardRules) {
  EXPECT_EQ(key_string('a', 30), "a");
  EXPECT_EQ(key_string(253, 0), "") << "byte 253 is dropped";
  EXPECT_EQ(key_string(0, 0), "") << "Ctrl-Break gives no key";
  EXPECT_EQ(key_string(0, 72), bytes({0, 72}));
  EXPECT_EQ(key_string(224, 72), bytes({0, 72})) << "enhanced cursor key";
  EXPECT_EQ(key_string(240, 30), bytes({0, 30}));
  for (int scan : {1, 2, 4, 14, 26, 29, 39, 43, 51, 58, 69, 70, 74, 76, 78, 141, 150, 255}) {
    EXPECT_EQ(key_string(0, static_cast<std::uint8_t>(scan)), "") << scan;
  }
  for (int scan : {3, 15, 16, 25, 30, 38, 44, 50, 59, 68, 71, 73, 75, 77, 79, 133, 140}) {
    EXPECT_EQ(key_string(0, static_cast<std::uint8_t>(scan)).size(), 2u) << scan;
  }
}

TEST(UpperCase, RaisesOnlyAToZ) {
  EXPECT_EQ(upper_case("abz{`@AZ"), "ABZ{`@AZ");
  EXPECT_EQ(upper_case(bytes({130, 160, 0, 255})), bytes({130, 160, 0, 255}));
  EXPECT_EQ(upper_case(""), "");
}

TEST(Editor, EchoesCapitalsAndEndsTheLine) {
  const EditorResult r = edit(keys("abc\r"));
  EXPECT_EQ(r.name, "ABC");
  EXPECT_EQ(r.echo, "ABC\r\n");
}

TEST(Editor, KeepsTwelveBytesAndIgnoresRefusedKeys) {
  EditorResult r = edit(keys("ABCDEFGHIJKLM\r"));
  EXPECT_EQ(r.name, "ABCDEFGHIJKL");
  EXPECT_EQ(r.echo, "ABCDEFGHIJKL\r\n");

  // Refused at any length: every byte outside the accepted set.
  ByteString refused = "* ?:\\/;<=>[]^_`{|}~\t\x03\x7f";
  refused += bytes({168, 200, 255, 0, 10, 31});
  r = edit(keys(refused + "A\r"));
  EXPECT_EQ(r.name, "A");
  EXPECT_EQ(r.echo, "A\r\n");

  // Accepted: every listed range, small letters as capitals.
  ByteString accepted = "!\"#$%&'()+,-.0123456789@AZaz";
  accepted += bytes({128, 130, 167});
  for (std::size_t at = 0; at < accepted.size(); at += 12) {
    const ByteString part = accepted.substr(at, 12);
    r = edit(keys(part + "\r"));
    EXPECT_EQ(r.name, upper_case(part));
    EXPECT_EQ(r.echo, upper_case(part) + "\r\n");
  }
}

TEST(Editor, BackspaceErasesWithBlankAndNothingOnEmpty) {
  EditorResult r = edit(keys("\bAB\b\r"));
  EXPECT_EQ(r.name, "A");
  EXPECT_EQ(r.echo, "AB\b \b\r\n");
}

TEST(Editor, ExtendedKeysChangeNothing) {
  std::vector<BiosKey> k = {{0, 72}, {0, 75}, {224, 77}, {0, 59}, {0, 30}, {0, 0}};
  auto rest = keys("X\r");
  k.insert(k.end(), rest.begin(), rest.end());
  const EditorResult r = edit(k);
  EXPECT_EQ(r.name, "X");
  EXPECT_EQ(r.echo, "X\r\n");
}

TEST(Editor, EnterOnAnEmptyNameReturnsIt) {
  const EditorResult r = edit(keys("\r"));
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.echo, "\r\n");
}

TEST(Editor, EscEndsWithTheErrorBlock) {
  const EditorResult r = edit(keys("AB\x1b"));
  EXPECT_EQ(r.status, kExitStopped);
  EXPECT_EQ(r.echo, "AB\r\n\r\nERROR: User termination by ESC key.\r\n\r\n");
}

// The file pair dialogue from the first prompt to its end.
struct PairResult {
  std::optional<int> status;
  FilePair pair;
  ByteString console;
};

PairResult pair_dialogue(FakePlatform& os, const ByteString& typed) {
  os.type(typed);
  PairResult r;
  r.status = run_session(os, [&](Session& s) {
    s.console.open();
    r.pair = select_file_pair(s);
  });
  r.console = os.console;
  return r;
}

TEST(FilePair, AcceptsAnExistingInputAndANewOutput) {
  FakePlatform os;
  os.add_file("readme.txt", "x");
  const PairResult r = pair_dialogue(os, "readme.txt\rout.txt\r");
  EXPECT_FALSE(r.status.has_value());
  EXPECT_EQ(r.pair.input, "README.TXT");
  EXPECT_EQ(r.pair.output, "OUT.TXT");
  EXPECT_EQ(r.console, "File IN  : README.TXT\r\nFile OUT : OUT.TXT\r\n");
}

TEST(FilePair, RefusesWithItsMessage) {
  struct Case {
    const char* typed;
    const char* console_end;
  };
  const Case cases[] = {
      {"\r", "File IN  : \r\n\r\nERROR: Filename not specified.\r\n\r\n"},
      {"nothere\r", "NOTHERE\r\n\r\nERROR: File NOTHERE does not exist.\r\n\r\n"},
      {".\r", ".\r\n\r\nERROR: File . does not exist.\r\n\r\n"},
      {"..\r", "..\r\n\r\nERROR: File .. does not exist.\r\n\r\n"},
      {"in\r\r", "File OUT : \r\n\r\nERROR: Filename not specified.\r\n\r\n"},
      {"in\rin\r", "File OUT : IN\r\n\r\nERROR: File IN already exists.\r\n\r\n"},
      {"in\rsub\r", "File OUT : SUB\r\n\r\nERROR: File SUB already exists.\r\n\r\n"},
      // Looked up as it would be opened: LONGFILENAME is LONGFILE.NAM.. on disk.
      {"in\rlongfilename\r", "ERROR: File LONGFILENAME already exists.\r\n\r\n"},
      {"in\rAB\x1b", "File OUT : AB\r\n\r\nERROR: User termination by ESC key.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    FakePlatform os;
    os.add_file("IN");
    os.add_file("sub").directory = true;
    os.add_file("LONGFILE.NAME");
    const PairResult r = pair_dialogue(os, c.typed);
    EXPECT_EQ(r.status, kExitStopped) << c.typed;
    const ByteString end = c.console_end;
    ASSERT_GE(r.console.size(), end.size()) << c.typed;
    EXPECT_EQ(r.console.substr(r.console.size() - end.size()), end) << c.typed;
    EXPECT_EQ(os.files.size(), 3u) << "no file is created by a stopped dialogue";
  }
}

TEST(FilePair, ASubdirectoryPassesAsInput) {
  FakePlatform os;
  os.add_file("SUB").directory = true;
  const PairResult r = pair_dialogue(os, "sub\rout\r");
  EXPECT_FALSE(r.status.has_value());
  EXPECT_EQ(r.pair.input, "SUB");
}

TEST(RedirectedInput, TakesLinesEndedByCrLfOrLf) {
  for (const ByteString& answers :
       {ByteString("IN.TXT\r\nOUT.TXT\r"), ByteString("IN.TXT\nOUT.TXT\n")}) {
    FakePlatform os;
    os.stdin_console = false;
    os.add_file("IN.TXT");
    for (char c : answers) os.stdin_bytes.push_back(to_byte(c));
    PairResult r;
    r.status = run_session(os, [&](Session& s) {
      s.console.open();
      r.pair = select_file_pair(s);
    });
    EXPECT_FALSE(r.status.has_value());
    EXPECT_EQ(r.pair.input, "IN.TXT");
    EXPECT_EQ(r.pair.output, "OUT.TXT");
  }
}

TEST(RedirectedInput, EndOfInputEndsSilently) {
  FakePlatform os;
  os.stdin_console = false;
  os.add_file("IN.TXT");
  for (char c : ByteString("IN.TXT\rOU")) os.stdin_bytes.push_back(to_byte(c));
  const auto status = run_session(os, [&](Session& s) {
    s.console.open();
    select_file_pair(s);
  });
  EXPECT_EQ(status, kExitStopped);
  EXPECT_EQ(os.console, "File IN  : IN.TXT\r\nFile OUT : OU");
  EXPECT_EQ(os.stdout_text, "");
}

TEST(RedirectedInput, Byte254IsNoKey) {
  FakePlatform os;
  os.stdin_console = false;
  os.stdin_bytes = {254, 'A', '\r'};
  std::optional<ByteString> name;
  run_session(os, [&](Session& s) {
    s.console.open();
    EXPECT_EQ(poll_key(s), bytes({0, 254}));
    EXPECT_EQ(read_file_name(s), "A");
  });
}

TEST(Console, SkipsCtrlZAndRefusedWriteIs57) {
  FakePlatform os;
  run_session(os, [&](Session& s) {
    s.console.open();
    s.console.print_text(bytes({'a', 26, 'b', 26}));
    s.console.print_line("");
    s.console.print_text("");
  });
  EXPECT_EQ(os.console, "ab\r\n");

  FakePlatform refusing;
  refusing.console_fails_after = 3;
  const auto status = run_session(refusing, [&](Session& s) {
    s.console.open();
    s.console.print_text("abcd");
  });
  EXPECT_EQ(status, 57);
  EXPECT_EQ(refusing.stdout_text,
            "\r\nError 57 occurred in module KELVARO  at address 0000:0138\r\n"
            "\r\nHit any key to return to system\r\n");
}

TEST(FatalReport, FormatsNumbersAndWaitsOnlyAtTheConsole) {
  EXPECT_EQ(fatal_error_line("DUSMERI", 7, Site::no_data),
            "Error 07 occurred in module DUSMERI  at address 0000:02D9");
  EXPECT_EQ(fatal_error_line("KELVARO", 62, Site::no_data).substr(0, 17), "Error 62 occurred");
  for (int n : {1, 8, 12, 15, 60, 65, 66, 77, 200}) {
    EXPECT_EQ(fatal_error_line("KELVARO", n, Site::no_data).substr(0, 18), "Unprintable error ")
        << n;
  }
  struct Case {
    bool in, out;
    bool waits;
  };
  for (const Case c :
       {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    FakePlatform os;
    os.stdin_console = c.in;
    os.stdout_console = c.out;
    const auto status = run_session(os, [&](Session& s) {
      s.console.open();
      report_fatal_error(s, 61, Site::output_write);
    });
    EXPECT_EQ(status, 61);
    EXPECT_EQ(os.waits_for_key, c.waits ? 1 : 0);
    EXPECT_EQ(os.stdout_text.find("Hit any key") != ByteString::npos, c.waits);
    EXPECT_EQ(os.console, "") << "the report never goes to the console channel";
    EXPECT_FALSE(os.console_open_now);
  }
}

TEST(Signals, EndThePromptWithStatus128PlusTheSignal) {
  FakePlatform os;
  os.signal_number = 15;
  os.signal_after_polls = 3;
  const auto status = run_session(os, [&](Session& s) {
    s.console.open();
    read_file_name(s);
  });
  EXPECT_EQ(status, 128 + 15);
  EXPECT_EQ(os.stdout_text, "") << "no report";
  EXPECT_FALSE(os.console_open_now);
}

}  // namespace

namespace {

// The output's name passes the naming rules and may not be the console's, nor
// the input's own; each refusal has its number, and nothing is created.
TEST(CreateOutput, NamesThatCannotBeCreatedGiveTheirNumbers) {
  struct Case {
    const char* name;
    int status;
  };
  for (const Case c : {Case{"con", 55}, Case{"A+B", 64}, Case{"in.txt", 55}}) {
    platform::FakePlatform os;
    const std::optional<int> status = run_session(os, [&](Session& s) {
      LineWriter writer(s);
      create_output(s.dos_files, writer, c.name, "\r\n", "/work/fake/IN.TXT");
    });
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_TRUE(os.files.empty()) << c.name;
  }
}

}  // namespace
