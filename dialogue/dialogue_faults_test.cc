// Every call that a dialogue run makes of the platform, failed in turn: each
// time no handle is left open, the output is whole, not there, or the lines
// written before the failure and nothing else, and the run ends with the
// report of the error it gives as its status.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "dialogue/dialogue_run.h"
#include "dialogue/test_helpers.h"

namespace {

using platform::FakeCall;
using platform::FakePlatform;

// A profile of the dialogue's own: each byte as it is, CR LF after each line.
RunProfile plain_profile() {
  RunProfile profile;
  profile.banner = "PLAIN";
  profile.translate = [](std::uint8_t b) { return ByteString(1, static_cast<char>(b)); };
  profile.line_end = "\r\n";
  return profile;
}

struct DialogueRun {
  FakePlatform os;
  std::optional<int> status;

  void go() {
    ByteString text;
    for (int i = 0; text.size() < 1500; ++i) text += "line " + std::to_string(i) + "\r";
    os.add_file("IN.TXT", text);
    os.type("in.txt\rout.txt\r");
    status = run_session(os, [](Session& s) { run_conversion(s, plain_profile()); });
  }
};

TEST(DialogueFaults, EveryCallOfARunEndsWithItsReport) {
  DialogueRun clean;
  clean.go();
  ASSERT_EQ(clean.status, 0);
  const ByteString& want = clean.os.contents("OUT.TXT");

  for (int k = 0; k < static_cast<int>(FakeCall::kinds); ++k) {
    const auto kind = static_cast<FakeCall>(k);
    for (std::size_t n = 1; n <= clean.os.calls(kind); ++n) {
      SCOPED_TRACE(testing::Message() << "call kind " << k << ", call " << n);
      DialogueRun got;
      got.os.countdown = {kind, n, platform::DosError::io_error};
      got.go();
      EXPECT_TRUE(got.os.countdown_met());
      EXPECT_EQ(got.os.open_handles(), 0u) << "a handle left open";
      if (got.os.has_file("OUT.TXT")) {
        const ByteString& out = got.os.contents("OUT.TXT");
        EXPECT_TRUE(want.starts_with(out)) << "the output holds what was never converted";
        if (got.status == 0) {
          EXPECT_EQ(out, want);
        }
      }
      // The close of the console and the last line end pass over a refusal;
      // every other fault ends the run with its report.
      ASSERT_TRUE(got.status.has_value());
      if (got.status == 0) continue;
      char report[64];
      static_cast<void>(std::snprintf(report, sizeof report,
                                      "Error %02d occurred in module KELVARO", *got.status));
      EXPECT_NE(got.os.stdout_text.find(report), ByteString::npos) << got.os.stdout_text;
    }
  }
}

}  // namespace
