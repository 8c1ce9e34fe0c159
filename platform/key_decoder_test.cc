#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

void PrintTo(const BiosKey& key, std::ostream* os) {
  *os << "{ch " << int{key.ch} << ", scan " << int{key.scan} << "}";
}

namespace {

// A pause of the terminal before the next byte of a script.
struct Pause {
  int ms;
};
using Piece = std::variant<std::string, Pause>;

struct Arrival {
  std::uint8_t byte;
  int gap_ms;  // since the byte before it was read
};

std::vector<Arrival> script(const std::vector<Piece>& pieces) {
  std::vector<Arrival> arrivals;
  int gap = 0;
  for (const Piece& piece : pieces) {
    if (const Pause* pause = std::get_if<Pause>(&piece)) {
      gap += pause->ms;
      continue;
    }
    for (char c : std::get<std::string>(piece)) {
      arrivals.push_back({static_cast<std::uint8_t>(c), gap});
      gap = 0;
    }
  }
  return arrivals;
}

// A terminal that sends its script on a clock that runs only while the
// decoder waits.
class ScriptedTerminal : public TimedByteSource {
 public:
  explicit ScriptedTerminal(std::vector<Arrival> arrivals) : arrivals_(std::move(arrivals)) {}

  int next(int timeout_ms) override {
    timeouts_.push_back(timeout_ms);
    if (pos_ == arrivals_.size()) return kEndOfInput;
    if (arrivals_[pos_].gap_ms - waited_ > timeout_ms) {
      waited_ += timeout_ms;
      return kNoByte;
    }
    waited_ = 0;
    return arrivals_[pos_++].byte;
  }

  // What a blocking read gets: the next byte, however long it takes.
  std::optional<std::uint8_t> wait_for_byte() {
    if (pos_ == arrivals_.size()) return std::nullopt;
    waited_ = 0;
    return arrivals_[pos_++].byte;
  }

  std::size_t position() const { return pos_; }
  const std::vector<int>& timeouts() const { return timeouts_; }

 private:
  std::vector<Arrival> arrivals_;
  std::size_t pos_ = 0;
  int waited_ = 0;
  std::vector<int> timeouts_;
};

// The keys a reader gets from the whole script, pressing on after each.
std::vector<BiosKey> keys_of(const std::vector<Piece>& input, bool utf8) {
  ScriptedTerminal terminal(script(input));
  std::vector<BiosKey> keys;
  while (std::optional<std::uint8_t> first = terminal.wait_for_byte()) {
    if (std::optional<BiosKey> key = decode_key(*first, terminal, utf8)) keys.push_back(*key);
  }
  return keys;
}

struct Case {
  std::vector<Piece> input;
  std::vector<BiosKey> keys;
};

void expect_keys(const std::vector<Case>& cases, bool utf8) {
  for (const Case& c : cases) {
    std::string shown;
    for (const Arrival& a : script(c.input)) shown += " " + std::to_string(a.byte);
    EXPECT_EQ(keys_of(c.input, utf8), c.keys) << "bytes:" << shown << (utf8 ? " (UTF-8)" : "");
  }
}

constexpr BiosKey ext(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

constexpr BiosKey kEscKey{27, 1};
constexpr BiosKey kX{'x', 45};  // the key typed after each case, to see that it survives

TEST(KeyDecoder, PlainBytesAreThemselvesWithTheirScanCode) {
  const std::vector<Case> cases = {
      {{"a"}, {{'a', 30}}},
      {{"A"}, {{'A', 30}}},
      {{"z"}, {{'z', 44}}},
      {{"1"}, {{'1', 2}}},
      {{"!"}, {{'!', 2}}},
      {{"~"}, {{'~', 41}}},
      {{"["}, {{'[', 26}}},
      {{" "}, {{' ', 57}}},
      {{"\r"}, {{13, 28}}},
      {{"\t"}, {{9, 15}}},
      {{"\x03"}, {{3, 46}}},
      {{"\x1a"}, {{26, 44}}},
      {{"\x1c"}, {{28, 43}}},
      {{"\x7f"}, {{8, 14}}},
      {{"\b"}, {{8, 14}}},
      {{std::string(1, '\0')}, {ext(3)}},  // Ctrl+2: character 0 still has a scan code
  };
  expect_keys(cases, false);
  expect_keys(cases, true);
}

TEST(KeyDecoder, EscAloneOrWithAKeyAtOnce) {
  expect_keys(
      {
          {{"\033"}, {kEscKey}},
          {{"\033", Pause{kEscDelayMs + 1}, "x"}, {kEscKey, kX}},
          {{"\033", Pause{kEscDelayMs}, "x"}, {ext(45)}},
          {{"\033", Pause{kEscDelayMs + 1}, "[A"}, {kEscKey, {'[', 26}, {'A', 30}}},
          {{"\033", Pause{kEscDelayMs}, "[A"}, {ext(72)}},
          {{"\033", Pause{kEscDelayMs + 1}, "\033", Pause{kEscDelayMs + 1}}, {kEscKey, kEscKey}},
          {{"\033\033"}, {ext(1)}},  // Alt+Esc
          {{"\033\033", Pause{kEscDelayMs + 1}, "x"}, {ext(1), kX}},
      },
      false);
}

TEST(KeyDecoder, CursorEditingAndFunctionKeysInTheirCommonForms) {
  struct KeyForms {
    int scan;
    std::vector<std::string> forms;
  };
  const std::vector<KeyForms> table = {
      {72, {"\033[A", "\033OA"}},
      {80, {"\033[B", "\033OB"}},
      {77, {"\033[C", "\033OC"}},
      {75, {"\033[D", "\033OD"}},
      {71, {"\033[H", "\033OH", "\033[1~", "\033[7~"}},
      {79, {"\033[F", "\033OF", "\033[4~", "\033[8~"}},
      {73, {"\033[5~"}},
      {81, {"\033[6~"}},
      {82, {"\033[2~"}},
      {83, {"\033[3~"}},
      {59, {"\033OP", "\033[11~", "\033[[A"}},
      {60, {"\033OQ", "\033[12~", "\033[[B"}},
      {61, {"\033OR", "\033[13~", "\033[[C"}},
      {62, {"\033OS", "\033[14~", "\033[[D"}},
      {63, {"\033[15~", "\033[[E"}},
      {64, {"\033[17~"}},
      {65, {"\033[18~"}},
      {66, {"\033[19~"}},
      {67, {"\033[20~"}},
      {68, {"\033[21~"}},
      {133, {"\033[23~"}},
      {134, {"\033[24~"}},
      {15, {"\033[Z"}},  // Shift+Tab
  };
  std::vector<Case> cases;
  for (const KeyForms& key : table) {
    for (const std::string& form : key.forms) cases.push_back({{form, "x"}, {ext(key.scan), kX}});
  }
  // The keypad in application mode types its characters.
  cases.push_back(
      {{"\033Op\033Oy\033Oj\033OM\033OX"}, {{'0', 11}, {'9', 10}, {'*', 9}, {13, 28}, {'=', 13}}});
  expect_keys(cases, false);
  expect_keys(cases, true);
}

TEST(KeyDecoder, ModifiedKeysGiveThePcCodesOfTheirCombinations) {
  struct Modified {
    const char* sequence;
    int scan;
  };
  const std::vector<Modified> table = {
      // xterm: CSI 1;m letter and CSI n;m ~, m = 1 + Shift 1, Alt 2, Ctrl 4
      {"\033[1;5D", 115},
      {"\033[1;5C", 116},
      {"\033[1;5H", 119},
      {"\033[1;5F", 117},
      {"\033[5;5~", 132},
      {"\033[6;5~", 118},
      {"\033[1;5A", 141},
      {"\033[1;5B", 145},
      {"\033[2;5~", 146},
      {"\033[3;5~", 147},
      {"\033[1;3A", 152},
      {"\033[1;3B", 160},
      {"\033[1;3D", 155},
      {"\033[1;3C", 157},
      {"\033[1;3H", 151},
      {"\033[3;3~", 163},
      {"\033[1;2P", 84},
      {"\033[1;2S", 87},
      {"\033[15;2~", 88},
      {"\033[21;2~", 93},
      {"\033[1;5P", 94},
      {"\033[21;5~", 103},
      {"\033[1;3P", 104},
      {"\033[21;3~", 113},
      {"\033[23;2~", 135},
      {"\033[23;5~", 137},
      {"\033[23;3~", 139},
      {"\033[24;2~", 136},
      {"\033[24;5~", 138},
      {"\033[24;3~", 140},
      {"\033[1;5Z", 148},
      // Shift alone leaves a cursor key as it is; Alt goes before Ctrl before Shift.
      {"\033[1;2A", 72},
      {"\033[5;2~", 73},
      {"\033[1;6D", 115},
      {"\033[1;7D", 155},
      {"\033[1;8P", 104},
      // older xterm and konsole: SS3 m letter
      {"\033O5P", 94},
      {"\033O2Q", 85},
      {"\033O5D", 115},
      // rxvt
      {"\033Od", 115},
      {"\033Oc", 116},
      {"\033Oa", 141},
      {"\033[b", 80},
      {"\033[7^", 119},
      {"\033[8^", 117},
      {"\033[5^", 132},
      {"\033[6^", 118},
      {"\033[2$", 82},
      {"\033[11^", 94},
      {"\033[23$", 135},
      {"\033[24^", 138},
      {"\033[23@", 137},
      // F13-F20 of rxvt and the Linux console: Shift+F3 to Shift+F10
      {"\033[25~", 86},
      {"\033[26~", 87},
      {"\033[28~", 88},
      {"\033[29~", 89},
      {"\033[31~", 90},
      {"\033[32~", 91},
      {"\033[33~", 92},
      {"\033[34~", 93},
      {"\033[34^", 103},
      // Alt sending ESC before the key's own sequence
      {"\033\033[A", 152},
      {"\033\033[D", 155},
      {"\033\033OP", 104},
      {"\033\033[6~", 161},
      {"\033\033[1;5C", 157},
  };
  std::vector<Case> cases;
  for (const Modified& m : table) cases.push_back({{m.sequence, "x"}, {ext(m.scan), kX}});
  expect_keys(cases, false);
}

TEST(KeyDecoder, EscBeforeAKeyIsThatKeyWithAlt) {
  const std::vector<Case> cases = {
      {{"\033q"}, {ext(16)}},     {{"\033p"}, {ext(25)}},    {{"\033a"}, {ext(30)}},
      {{"\033L"}, {ext(38)}},     {{"\033z"}, {ext(44)}},    {{"\033m"}, {ext(50)}},
      {{"\0331"}, {ext(120)}},    {{"\0330"}, {ext(129)}},   {{"\033-"}, {ext(130)}},
      {{"\033="}, {ext(131)}},    {{"\033!"}, {ext(120)}},  // Alt+Shift+1 is Alt+1
      {{"\033,"}, {ext(51)}},     {{"\033\r"}, {ext(28)}},   {{"\033\x7f"}, {ext(14)}},
      {{"\033\t"}, {ext(165)}},   {{"\033\x01"}, {ext(30)}},  // Ctrl+Alt+A is Alt+A
      {{"\033 "}, {{' ', 57}}},                               // Alt+Space keeps its character
      {{"\033\033x"}, {ext(45)}}, {{"\033\xe9", "x"}, {kX}},  // no Alt form for bytes above ASCII
  };
  expect_keys(cases, false);
  expect_keys({{{"\033\xc3\xa9", "x"}, {kX}}}, true);
}

TEST(KeyDecoder, SequencesWaitLongerButATornOneIsDroppedWhole) {
  const int wait = kSequenceDelayMs;
  expect_keys(
      {
          {{"\033[", Pause{wait}, "1;", Pause{wait}, "5", Pause{wait}, "D"}, {ext(115)}},
          {{"\033O", Pause{wait}, "P"}, {ext(59)}},
          {{"\033[[", Pause{wait}, "A"}, {ext(59)}},
          {{"\033\033", Pause{kEscDelayMs}, "[", Pause{wait}, "A"}, {ext(152)}},
          // What came later than that is a key of its own; nothing before it is.
          {{"\033[1;5", Pause{wait + 1}, "D"}, {{'D', 32}}},
          {{"\033[", Pause{wait + 1}, "x"}, {kX}},
          {{"\033O", Pause{wait + 1}, "x"}, {kX}},
          {{"\033[[", Pause{wait + 1}, "x"}, {kX}},
          {{"\033[M!!", Pause{wait + 1}, "x"}, {kX}},
          {{"\033[2"}, {}},
          {{"\033\033["}, {}},
      },
      false);
}

TEST(KeyDecoder, ByteThatCannotBelongToASequenceCutsItOffAndStartsTheNextKey) {
  expect_keys(
      {
          {{"\033[1;\033[A"}, {ext(72)}},
          {{"\033[1;5\033", Pause{kEscDelayMs + 1}}, {kEscKey}},
          {{"\033[12\r"}, {{13, 28}}},
          {{"\033O\x7f"}, {{8, 14}}},
          {{"\033[[\tx"}, {{9, 15}, kX}},
      },
      false);
  expect_keys({{{"\033[5\xc3\xa9"}, {{130, 0}}}}, true);
}

TEST(KeyDecoder, UnknownSequencesAreReadToTheirEndAndDropped) {
  const std::vector<std::string> unknown = {
      "\033[200~",    "\033[201~",      "\033[I",          "\033[O",        "\033[?1;2c",
      "\033[12;40R",  "\033[<0;10;20M", "\033[M\xff\033A", "\033[99~",      "\033[0~",
      "\033[~",       "\033[1;5;7A",    "\033[2;5A",       "\033[5A",       "\033[1;9A",
      "\033[1;0A",    "\033[3;17~",     "\033[2 q",        "\033[2 ~",      "\033[ 2~",
      "\033[27;5;9~", "\033[97;5u",     "\033[12;2$y",     "\033[=5A",      "\033[1:5A",
      "\033[[Z",      "\033OZ",         "\033O1;2;3A",     "\033O9P",       "\033O5p",
      "\033O A",      "\033[40$",       "\033[1;2^",       "\033\033[200~", "\033\033OZ",
      "\033\033Op",
  };
  std::vector<Case> cases;
  for (const std::string& s : unknown) cases.push_back({{s, "x"}, {kX}});
  // What is pasted between the markers arrives as typed.
  cases.push_back({{"\033[200~ok\033[201~x"}, {{'o', 24}, {'k', 37}, kX}});
  expect_keys(cases, false);
  expect_keys(cases, true);
}

TEST(KeyDecoder, OverlongSequencesAreReadToTheirEndAndDropped) {
  expect_keys(
      {
          {{"\033[" + std::string(10000, '1') + "A", "x"}, {kX}},
          {{"\033[1;" + std::string(40, '0') + "5A", "x"}, {kX}},
          {{"\033[" + std::string(5000, ';') + "~", "x"}, {kX}},
          {{"\033[" + std::string(100, ' ') + "~", "x"}, {kX}},
          {{"\033O" + std::string(3000, '5') + "P", "x"}, {kX}},
          {{"\033[" + std::string(1000, '9'), Pause{kSequenceDelayMs + 1}, "x"}, {kX}},
      },
      false);
  // Only part of a long parameter is kept; what is kept must not pass for a key
  // (here PgUp, 5, from a parameter that ends in 50), wherever the cut falls.
  std::vector<Case> cases;
  for (int zeros = 0; zeros < 80; ++zeros) {
    cases.push_back({{"\033[" + std::string(zeros, '0') + "50~", "x"}, {kX}});
  }
  expect_keys(cases, false);
}

TEST(KeyDecoder, Utf8TerminalGivesTheCodePage437ByteOfACharacter) {
  expect_keys(
      {
          {{"\xc3\xa9", "x"}, {{130, 0}, kX}},                    // é
          {{"\xc3\x89", "x"}, {{144, 0}, kX}},                    // É
          {{"\xe2\x82\xa7", "x"}, {{158, 0}, kX}},                // ₧
          {{"\xc2\xaa\xc2\xba", "x"}, {{166, 0}, {167, 0}, kX}},  // ª º
          {{"\xe2\x96\x91", "x"}, {{176, 0}, kX}},                // ░
          {{"\xce\xb1", "x"}, {{224, 0}, kX}},                    // α
          {{"\xc2\xa0", "x"}, {{255, 0}, kX}},                    // no-break space
          {{"\xc3", Pause{kSequenceDelayMs}, "\xa9", "x"}, {{130, 0}, kX}},
          {{"\xe2\x96", Pause{kSequenceDelayMs}, "\x91"}, {{176, 0}}},
      },
      true);
}

TEST(KeyDecoder, Utf8TerminalGivesNothingForOtherOrMalformedCharacters) {
  const std::vector<std::string> nothing = {
      "\xe2\x82\xac",      // € is not in code page 437
      "\xe2\x98\xba",      // ☺ only stands for a control byte there
      "\xf0\x9f\x98\x80",  // beyond the first plane
      "\xa9",              // a continuation byte alone
      "\xc0\x80",
      "\xc1\xa9",
      "\xe0\x83\xa9",
      "\xf0\x80\x83\xa9",  // overlong forms
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xf5\x80\x80\x80",
      "\xfe",
      "\xff",
  };
  std::vector<Case> cases;
  for (const std::string& s : nothing) cases.push_back({{s, "x"}, {kX}});
  cases.push_back({{"\xc3", Pause{kSequenceDelayMs + 1}, "x"}, {kX}});
  cases.push_back({{"\xe2\x96", Pause{kSequenceDelayMs + 1}, "\x91", "x"}, {kX}});
  cases.push_back({{"\xc3"}, {}});
  // A character broken off by the start of another key gives that key.
  cases.push_back({{"\xc3x"}, {kX}});
  cases.push_back({{"\xe2\x96\xc3\xa9"}, {{130, 0}}});
  cases.push_back({{"\xc3\033OP"}, {ext(59)}});
  expect_keys(cases, true);
}

TEST(KeyDecoder, SingleByteTerminalGivesEveryHighByteAsItself) {
  expect_keys(
      {
          {{"\xc3\xa9"}, {{0xc3, 0}, {0xa9, 0}}},
          {{"\x82\xa7\xe0\xff"}, {{0x82, 0}, {0xa7, 0}, {0xe0, 0}, {0xff, 0}}},
      },
      false);
}

// Random streams rich in ESC, sequence bytes and pauses around the two delays.
TEST(KeyDecoder, RandomStreamsNeverGiveEscWithoutAPauseAfterIt) {
  const std::string alphabet = "\033\033\033\033[[O[O0123;;~~$^@ABDPZMaopx\r\x7f\xc3\xa9\xe2\x96";
  const std::vector<int> gaps = {0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 1,
                                 kEscDelayMs - 1,
                                 kEscDelayMs,
                                 kEscDelayMs + 1,
                                 kSequenceDelayMs,
                                 kSequenceDelayMs + 1};
  std::mt19937 rng(0x5eed);
  int esc_keys = 0;
  for (int round = 0; round < 400; ++round) {
    const bool utf8 = round % 2 == 1;
    std::vector<Arrival> arrivals;
    for (int i = 0; i < 120; ++i) {
      const std::uint8_t byte = rng() % 4 == 0
                                    ? static_cast<std::uint8_t>(rng() % 256)
                                    : static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
      arrivals.push_back({byte, gaps[rng() % gaps.size()]});
    }
    ScriptedTerminal terminal(arrivals);
    while (std::optional<std::uint8_t> first = terminal.wait_for_byte()) {
      const std::optional<BiosKey> key = decode_key(*first, terminal, utf8);
      if (!key) continue;
      // Character 0 with scan code 0 would be Ctrl-Break.
      EXPECT_TRUE(key->ch != 0 || key->scan != 0) << "round " << round;
      if (key->ch != 27) continue;
      ++esc_keys;
      const std::size_t pos = terminal.position();
      ASSERT_GT(pos, 0u);
      EXPECT_EQ(arrivals[pos - 1].byte, 27) << "round " << round << ", byte " << pos - 1;
      EXPECT_TRUE(pos == arrivals.size() || arrivals[pos].gap_ms > kEscDelayMs)
          << "round " << round << ", byte " << pos - 1;
    }
    for (int timeout : terminal.timeouts()) {
      ASSERT_TRUE(timeout == kEscDelayMs || timeout == kSequenceDelayMs) << timeout;
    }
  }
  EXPECT_GT(esc_keys, 0);  // the streams did reach the case under test
}

}  // namespace
}  // namespace platform
