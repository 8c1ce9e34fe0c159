// What the console shows around a stop and at the end of a program: the line
// being written drawn again after a continue, and the line end that a terminal
// gets when the program ends in the middle of a line.

#include <gtest/gtest.h>

#include "dialogue/file_name_editor.h"
#include "dialogue/file_pair.h"
#include "dialogue/program_end.h"
#include "dialogue/test_helpers.h"

namespace {

using platform::FakePlatform;

// Polls until the keys are used up, then Enter: the editor's echo and what came
// between, with the program continued after `resume_after_polls` polls.
ByteString editor_screen(const ByteString& typed, std::size_t resume_after_polls) {
  FakePlatform os;
  os.type(typed + "\r");
  os.resume_after_polls = resume_after_polls;
  run_session(os, [](Session& s) {
    s.console.open();
    s.console.print_text("File IN  : ");
    static_cast<void>(read_file_name(s));
  });
  return os.console;
}

TEST(ConsoleRedraw, DrawsThePromptAndTheNameTypedSoFarAgain) {
  struct Case {
    const char* typed;
    std::size_t resume_after_polls;  // the keys before it are in
    ByteString expected;
  };
  const Case cases[] = {
      {"ab", 1, "File IN  : A\rFile IN  : AB\r\n"},
      {"ab", 2, "File IN  : AB\rFile IN  : AB\r\n"},
      // The erasure takes its character out of the line drawn again.
      {"ab\x08"
       "c",
       3, "File IN  : AB\b \b\rFile IN  : AC\r\n"},
      {"ab\x08\x08", 4, "File IN  : AB\b \b\b \b\rFile IN  : \r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor_screen(c.typed, c.resume_after_polls), c.expected) << c.typed;
  }
}

TEST(ConsoleRedraw, NothingWithoutAContinue) {
  EXPECT_EQ(editor_screen("ab", 0), "File IN  : AB\r\n");
}

TEST(ConsoleRedraw, KeepsTheLast1024BytesOfALongLine) {
  // Progress dots by the thousand on one line, in prints of every size: the
  // line drawn again is its last 1,024 bytes, and erasures take back no more
  // than those.
  for (const std::size_t print : {std::size_t{3}, std::size_t{700}, std::size_t{1500}}) {
    SCOPED_TRACE(print);
    FakePlatform os;
    ByteString line = "\r\nstart";
    std::optional<bool> open_after_1023, open_after_1024;
    run_session(os, [&](Session& s) {
      s.console.open();
      s.console.print_text("\r\nstart");
      for (int i = 0; line.size() < 5000; ++i) {
        const ByteString text(print, static_cast<char>('a' + i % 26));
        s.console.print_text(text);
        line += text;
      }
      const std::size_t before = os.console.size();
      s.console.redraw_line();
      EXPECT_EQ(os.console.substr(before), "\r" + line.substr(line.size() - 1024));
      for (int i = 0; i < 1023; ++i) s.console.print_text("\b \b");
      open_after_1023 = s.console.line_open();
      s.console.print_text("\b \b");
      open_after_1024 = s.console.line_open();
    });
    EXPECT_EQ(open_after_1023, true);
    EXPECT_EQ(open_after_1024, false);
  }
}

// How a program's last line ends, at a terminal and elsewhere.
struct EndCase {
  const char* name;
  bool terminal;
  std::function<void(Session&)> body;
  ByteString console;
};

TEST(ConsoleEnd, ATerminalGetsALineEndWhenTheLastLineIsOpen) {
  auto prompt_then_end = [](Session& s) {
    s.console.open();
    s.console.print_text("File IN  : AB");
    end_program(s, kExitStopped);
  };
  auto dots_then_close = [](Session& s) {
    s.console.open();
    s.console.print_text("WORKING.");
    s.console.print_deferred("..");
    s.console.close();
    end_program(s);
  };
  auto ended_line = [](Session& s) {
    s.console.open();
    error_stop(s, "User termination by ESC key.");
  };
  auto nothing_written = [](Session& s) { end_program(s); };
  const EndCase cases[] = {
      {"prompt", true, prompt_then_end, "File IN  : AB\r\n"},
      {"prompt, redirected", false, prompt_then_end, "File IN  : AB"},
      {"dots", true, dots_then_close, "WORKING...\r\n"},
      {"dots, redirected", false, dots_then_close, "WORKING..."},
      {"line already ended", true, ended_line, "\r\nERROR: User termination by ESC key.\r\n\r\n"},
      {"nothing written", true, nothing_written, ""},
  };
  for (const EndCase& c : cases) {
    FakePlatform os;
    os.console_terminal = c.terminal;
    run_session(os, c.body);
    EXPECT_EQ(os.console, c.console) << c.name;
  }
}

TEST(ConsoleEnd, AReportThatWaitedForAKeyEndedByASignalIsLineEnded) {
  // The report went to standard output, the terminal's screen as well; the wait
  // for a key ended by a signal, after "Hit any key to return to system".
  FakePlatform os;
  os.console_terminal = true;
  os.signal_number = 15;
  os.signal_after_polls = 0;
  const auto status = run_session(os, [](Session& s) {
    s.console.open();
    report_fatal_error(s, 62, Site{});
  });
  EXPECT_EQ(status, 128 + 15);
  EXPECT_TRUE(os.stdout_text.ends_with("Hit any key to return to system")) << os.stdout_text;
  EXPECT_EQ(os.console, "\r\n");
}

TEST(ProgramEnd, ASignalThatCameMeanwhileDecidesTheStatus) {
  FakePlatform os;
  os.signal_number = 15;
  EXPECT_EQ(run_session(os, [](Session& s) { end_program(s, kExitDone); }), 128 + 15);
  EXPECT_EQ(run_session(os, [](Session& s) { error_stop(s, "x"); }), 128 + 15);
}

}  // namespace
