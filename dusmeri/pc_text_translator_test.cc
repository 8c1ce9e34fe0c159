#include "dusmeri/pc_text_translator.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/line_by_line.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/run_failure.h"
#include "dialogue/test_helpers.h"
#include "dusmeri/dusmeri_cli.h"
#include "dusmeri/ibm_to_cbm.h"

namespace dusmeri {
namespace {

// Only what the translation uses: standard error.
class RecordingFiles final : public platform::TextStreams {
 public:
  std::string errors;

  void write_stderr(const std::string& text) override { errors += text; }
  int write_stdout_text(const std::string&) override { return 0; }
};

struct Reading {
  std::vector<ByteString> lines;
  std::optional<ByteString> failure;
  std::string warnings;
};

// Translates the lines of one file, as the command line does, with UTF-8 input.
Reading read_utf8(const std::vector<ByteString>& lines, bool names = false) {
  platform::FakePlatform os;
  RecordingFiles files;
  Reading result;
  run_session(os, [&](Session& s) {
    const TranslationCache cache([](std::uint8_t k) { return translate_ibm_char(k); });
    CliFile file(files, "dusmeri", "in.txt");
    PcTextOptions options;
    options.utf8 = true;
    options.names = names;
    options.transliterate = [](char32_t c) -> ByteString { return c == U'\u20AC' ? "EUR" : ""; };
    options.cbm_code_of = [](char32_t c) { return c == U'\u2713' ? 0xBA : -1; };
    options.match_name = [](ByteView text, ByteString& cbm) -> std::size_t {
      if (text.substr(0, 5) != "{Clr}") return 0;
      cbm = "\x93";
      return 5;
    };
    PcTextTranslator translator(cache, options, file);
    try {
      for (const ByteString& line : lines) {
        result.lines.emplace_back(translator.translate(s, line, nullptr));
        ++*file.lines_done_counter();
      }
      translator.finish();
    } catch (const RunFailure& failure) {
      result.failure = failure.message;
    }
  });
  result.warnings = files.errors;
  return result;
}

TEST(PcTextTranslator, ReadsUtf8AsCodePage437) {
  // é is code page 437 byte 130, which gives the CBM capital E; ─ (196) gives 192.
  const Reading r =
      read_utf8({"h\xC3\xA9"
                 "llo \xE2\x94\x80"});
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], bytes({72, 101, 76, 76, 79, 32, 192}));
  EXPECT_EQ(r.warnings, "");
}

TEST(PcTextTranslator, TransliteratesOrDropsWhatCodePage437Lacks) {
  // The euro sign through the transliteration; a CJK character is
  // dropped and counted once at the end, with the place of the first.
  const Reading r = read_utf8({"a", "1\xE2\x82\xAC \xE4\xB8\xAD\xE4\xB8\xAD"});
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], bytes({49, 101, 117, 114, 32}));
  EXPECT_EQ(r.warnings,
            "dusmeri: in.txt: 2 characters have no CBM or code page 437 equivalent and were "
            "dropped (the first at line 2, column 4)\n");
}

TEST(PcTextTranslator, ACharacterOfTheCbmSetBecomesItsCode) {
  const Reading r = read_utf8({"\xE2\x9C\x93"});
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], bytes({0xBA}));
}

TEST(PcTextTranslator, ByteOrderMarkAtTheStartIsNoText) {
  const Reading r =
      read_utf8({"\xEF\xBB\xBF"
                 "a\xEF\xBB\xBF"});
  ASSERT_EQ(r.lines.size(), 1u);
  // Only the first is a byte order mark; the second is a character without an
  // equivalent.
  EXPECT_EQ(r.lines[0], bytes({65}));
  EXPECT_NE(r.warnings.find("1 character has"), std::string::npos);
}

TEST(PcTextTranslator, InvalidUtf8NamesLineAndColumn) {
  struct Case {
    const char* what;
    ByteString text;
    const char* message;
  };
  const Case cases[] = {
      {"a stray continuation byte", "ab\x80", "line 2, column 3: invalid UTF-8"},
      {"a sequence cut off at the line end", "\xC3", "line 2, column 1: invalid UTF-8"},
      {"an overlong form of '/'", "x\xC0\xAF", "line 2, column 2: invalid UTF-8"},
      {"a surrogate", "\xED\xA0\x80", "line 2, column 1: invalid UTF-8"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "line 2, column 1: invalid UTF-8"},
      {"a byte that never starts UTF-8", "\xC3\xA9\xFF", "line 2, column 2: invalid UTF-8"},
  };
  for (const Case& c : cases) {
    const Reading r = read_utf8({"fine", c.text});
    ASSERT_TRUE(r.failure.has_value()) << c.what;
    EXPECT_EQ(*r.failure, c.message) << c.what;
    EXPECT_EQ(r.lines.size(), 1u) << c.what;
  }
}

// Without names, the UTF-8 reading takes runs of ASCII and the characters of
// code page 437 at once; with names (on text without braces) it reads every
// character one by one. Both must give the same lines, warnings and failure.
TEST(PcTextTranslator, Utf8ReadsTheSameWithAndWithoutNames) {
  const char* const pieces[] = {"a",
                                "text ",
                                "0123456789abcdefghij",
                                "\xC3\xA9",
                                "\xE2\x94\x80",
                                "\xE2\x96\x91",
                                "\xCF\x80",
                                "\xE2\x9C\x93",
                                "\xE2\x82\xAC",
                                "\xE4\xB8\xAD",
                                "\xF0\x9F\xAF\x8C",
                                "\t",
                                "\x7F"};
  std::mt19937 rng(1437);
  for (int round = 0; round < 200; ++round) {
    std::vector<ByteString> lines;
    const std::size_t count = 1 + rng() % 6;
    for (std::size_t l = 0; l < count; ++l) {
      ByteString line = l == 0 && round % 7 == 0 ? "\xEF\xBB\xBF" : "";
      const std::size_t length = rng() % 40;
      for (std::size_t k = 0; k < length; ++k) line += pieces[rng() % std::size(pieces)];
      // Now and then bytes that are no UTF-8: a stray continuation byte, a
      // character cut short.
      if (round % 11 == 5 && l == count - 1) line.insert(rng() % (line.size() + 1), "\x80");
      if (round % 13 == 6 && l == count - 1) line += "\xE2\x94";
      lines.push_back(line);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const Reading plain = read_utf8(lines, false);
    const Reading named = read_utf8(lines, true);
    EXPECT_EQ(plain.lines, named.lines);
    EXPECT_EQ(plain.failure, named.failure);
    EXPECT_EQ(plain.warnings, named.warnings);
  }
}

// The quick reading looks the 2-byte forms and the 3-byte forms that start
// with E2 up by their bytes' payload bits: every one of them, at the end of a
// line and inside it, reads as the full reading reads it; so do the leads
// around those (C0, C1, DF, E0, E3) and the bytes after a lead that are no
// continuation bytes, which must fail alike; in short lines, and in a long
// one that the vector forms of the reading take.
TEST(PcTextTranslator, EveryQuickFormReadsAsTheFullReading) {
  std::vector<ByteString> forms;
  for (unsigned lead = 0xC0; lead <= 0xDF; ++lead) {
    for (unsigned second = 0x70; second <= 0xC5; ++second) {
      forms.push_back(ByteString{static_cast<char>(lead), static_cast<char>(second)});
    }
  }
  for (const unsigned lead : {0xE0u, 0xE2u, 0xE3u}) {
    for (unsigned second = 0x7F; second <= 0xC0; ++second) {
      for (const unsigned third : {0x7Fu, 0x80u, 0x95u, 0xA0u, 0xBFu, 0xC0u}) {
        forms.push_back(ByteString{static_cast<char>(lead), static_cast<char>(second),
                                   static_cast<char>(third)});
      }
    }
    for (unsigned second = 0x80; second <= 0xBF; ++second) {
      for (unsigned third = 0x80; third <= 0xBF; ++third) {
        forms.push_back(ByteString{static_cast<char>(lead), static_cast<char>(second),
                                   static_cast<char>(third)});
      }
    }
  }
  // In a line long enough for the vector reading too, the form across the
  // end of a 32-byte chunk.
  const ByteString before(31, 'x');
  const ByteString after(40, 'y');
  for (const ByteString& form : forms) {
    ByteString long_line = before;
    long_line += form;
    long_line += after;
    for (const ByteString& line : {"ab" + form + "cdef", "ab" + form, long_line}) {
      const Reading plain = read_utf8({line}, false);
      const Reading named = read_utf8({line}, true);
      ASSERT_EQ(plain.lines, named.lines) << testing::PrintToString(line);
      ASSERT_EQ(plain.failure, named.failure) << testing::PrintToString(line);
      ASSERT_EQ(plain.warnings, named.warnings) << testing::PrintToString(line);
    }
  }
}

// dusmeri -u's own translation over a whole file by the conversion loop, by
// runs of lines recoded at once, or line by line.
Reading convert_utf8_file(const ByteString& text, bool by_runs, bool classic) {
  platform::FakePlatform os;
  os.add_file("IN.TXT", text);
  RecordingFiles files;
  Reading result;
  run_session(os, [&](Session& s) {
    CliFile file(files, "dusmeri", "in.txt");
    const auto program = make_cli_program();
    program->take_utf8(true);
    if (classic) {
      for (const OptionSpec& spec : program->options()) {
        if (spec.long_name == "classic") program->take_option(spec.id, "");
      }
    }
    FileSetup setup = program->setup(file);
    LineByLine line_by_line(*setup.translator);
    LineTranslator& translator = by_runs ? *setup.translator : line_by_line;
    LineReader reader(s, 65536);
    reader.open(s.dos_files, "IN.TXT");
    reader.set_lf_ends_line(setup.lf_ends_line);
    LineWriter writer(s, 65536);
    writer.create(s.dos_files, "OUT.SEQ", setup.line_end);
    try {
      convert_lines(s, reader, translator, writer, nullptr, file.lines_done_counter());
      writer.close();
      if (setup.finish) setup.finish();
    } catch (const RunFailure& failure) {
      result.failure = failure.message;
    }
    reader.close_quietly();
    writer.close_quietly();
  });
  result.lines.push_back(os.contents("OUT.SEQ"));
  result.warnings = files.errors;
  return result;
}

// Without names, runs of lines are recoded from UTF-8 at once: the file, the
// warnings and the failure are those of the lines read one by one, whatever
// the characters and wherever a line needs the full reading.
TEST(PcTextTranslator, RunsOfLinesReadAsTheLinesOneByOne) {
  const char* const pieces[] = {"abc ",         "q",
                                "\xC3\xA9",     "\xE2\x94\x80",
                                "\xE2\x96\x88", "\xD0\x96",
                                "\xE2\x82\xAC", "\xE4\xB8\xAD",
                                "\t",           "\x1B[31m",
                                "\r\n",         "\n",
                                "\r",           "\xF0\x9F\x98\x80"};
  std::mt19937 rng(4370);
  for (int round = 0; round < 60; ++round) {
    ByteString text = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t count = 1 + rng() % 3000;
    for (std::size_t k = 0; k < count; ++k) {
      // Mostly letters and line ends, now and then the rest.
      text += rng() % 3 != 0 ? pieces[rng() % 2] : pieces[rng() % std::size(pieces)];
    }
    if (round % 9 == 4) text.insert(rng() % text.size(), "\xFF");
    if (round % 11 == 3) text += "\xE2\x94";
    SCOPED_TRACE("round " + std::to_string(round));
    for (const bool classic : {false, true}) {
      const Reading runs = convert_utf8_file(text, true, classic);
      const Reading lines = convert_utf8_file(text, false, classic);
      EXPECT_EQ(runs.lines, lines.lines);
      EXPECT_EQ(runs.failure, lines.failure);
      EXPECT_EQ(runs.warnings, lines.warnings);
    }
  }
}

TEST(PcTextTranslator, NamesAreReadBackAndUnknownGroupsStayTextWithAWarning) {
  const Reading r = read_utf8({"{Clr}x {nope}"}, true);
  ASSERT_EQ(r.lines.size(), 1u);
  // {nope} stays text: its braces become the CBM line graphics ┤ and ├.
  EXPECT_EQ(r.lines[0], bytes({0x93, 88, 32, 179, 78, 79, 80, 69, 171}));
  EXPECT_EQ(r.warnings,
            "dusmeri: in.txt: line 1, column 8: unknown brace name {nope}, kept as text\n");
}

}  // namespace
}  // namespace dusmeri
