#include "formats/basic_program.h"

#include <gtest/gtest.h>

#include "tests/basic_tokeniser.h"

namespace cbm_formats {
namespace {

using basic_test::program;
using basic_test::with_codes;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

Lines listed(const std::string& prg) {
  BasicProgram p;
  std::string error;
  EXPECT_TRUE(list_basic_program(prg, p, error)) << error;
  return p.lines;
}

std::string listing_error(const std::string& prg) {
  BasicProgram p;
  std::string error;
  EXPECT_FALSE(list_basic_program(prg, p, error));
  return error;
}

TEST(BasicProgram, ListsLinesAsTheMachinePrintsThem) {
  const std::string prg = program(
      0x0801,
      {{10, "PRINT\"{147}HELLO{5}\":GOTO10"}, {20, "IFA=1THENPOKE53280,0"}, {65535, "REM PRINT"}});
  EXPECT_EQ(listed(prg), (Lines{with_codes("10 PRINT\"{147}HELLO{5}\":GOTO10"),
                                "20 IFA=1THENPOKE53280,0", "65535 REM PRINT"}));
}

TEST(BasicProgram, KeywordsOfEachDialect) {
  struct Case {
    std::uint16_t load;
    BasicDialect dialect;
    std::string text;
  };
  const Case cases[] = {
      {0x0801, BasicDialect::v2, "FORI=1TO10STEP2:A$=LEFT$(B$,1)+CHR$(65):NEXT"},
      {0x1201, BasicDialect::v2, "GOSUB100:ONXGOTO1,2"},
      {0x0401, BasicDialect::v4, "DOPEN#1,\"X\":DCLOSE:DIRECTORY"},
      {0x1001, BasicDialect::v35, "SCNCLR:COLOR0,1:DOA=A+1:LOOPUNTILA>9:RLUM(1)"},
      {0x1C01, BasicDialect::v70, "FAST:BANK15:A=POT(1)+RLUM:SLOW:SPRITE1,1:X=XOR(1,2)"},
  };
  for (const Case& c : cases) {
    const std::string prg = program(c.load, {{5, c.text}}, c.dialect);
    BasicProgram p;
    std::string error;
    ASSERT_TRUE(list_basic_program(prg, p, error)) << c.text << ": " << error;
    EXPECT_EQ(p.dialect, c.dialect) << c.text;
    EXPECT_EQ(p.lines, Lines{"5 " + c.text}) << dialect_name(c.dialect);
  }
}

TEST(BasicProgram, TokensOfAnotherDialectAndBytesInQuotesStayAsTheyAre) {
  // 0x99 is PRINT outside quotes and a control code inside; 0xE8 is no
  // keyword of BASIC 2.0; 0xFF is pi.
  std::string prg = program(0x0801, {{1, "{153}\"{153}{232}\"{232}{255}"}});
  EXPECT_EQ(listed(prg), Lines{with_codes("1 PRINT\"{153}{232}\"{232}{255}")});
  // In BASIC 3.5, 0xE8 is SCNCLR.
  prg[1] = 0x10;
  prg[3] = 0x10;
  EXPECT_EQ(listed(prg), Lines{with_codes("1 PRINT\"{153}{232}\"SCNCLR{255}")});
}

TEST(BasicProgram, LinesEndAtTheirFirstZeroAndTheEndMarkMayBeMissing) {
  std::string prg = program(0x0801, {{10, "A"}, {20, "B"}});
  prg.resize(prg.size() - 2);  // no end mark
  EXPECT_EQ(listed(prg), (Lines{"10 A", "20 B"}));
  // Machine code after the program's end, as a SYS line starts it.
  const std::string with_code = program(0x0801, {{2024, "SYS2061"}}) + "\xa9\x00\x8d\x20\xd0"s;
  EXPECT_EQ(listed(with_code), Lines{"2024 SYS2061"});
}

TEST(BasicProgram, CutOffProgramsAreRefused) {
  const std::string prg = program(0x0801, {{10, "PRINT1"}, {20, "PRINT2"}, {30, "PRINT3"}});
  // Cut off inside line 20's text: it has no end.
  EXPECT_EQ(listing_error(prg.substr(0, 15)),
            "line 20 runs off the end of the file (the program is cut off)");
  // Cut off inside line 20's header.
  EXPECT_NE(listing_error(prg.substr(0, 12)).find("cut off after line 10"), std::string::npos);
  EXPECT_EQ(listing_error("\x01\x09\x00\x00"s), "is not a BASIC program");
}

TEST(BasicProgram, LinksSavedWrongAreLinkedAnewAsLoadDoes) {
  const std::string prg = program(0x0801, {{10, "PRINT1"}, {20, "PRINT2"}, {30, "PRINT3"}});
  const Lines want = {"10 PRINT1", "20 PRINT2", "30 PRINT3"};
  // Line 20's link leading back to line 10, and line 10's one byte short.
  std::string loop = prg;
  loop[9] = 0x01;
  loop[10] = 0x08;
  EXPECT_EQ(listed(loop), want);
  std::string off = prg;
  off[2] = static_cast<char>(off[2] - 1);
  EXPECT_EQ(listed(off), want);
  // A file known to be a PRG is taken for one by such a first line too.
  EXPECT_EQ(basic_program_start(off, true), BasicStart::no);
  EXPECT_EQ(basic_program_start(off, true, true), BasicStart::yes);
  EXPECT_EQ(basic_program_start(off.substr(0, 6), false, true), BasicStart::unknown);
  // Too short for its line's header (found by the fuzzer).
  EXPECT_EQ(basic_program_start("\x01\x1c\x8e\x00"s, true, true), BasicStart::no);
  EXPECT_EQ(basic_program_start("\x01\x1c\x8e\x00"s, false, true), BasicStart::unknown);
}

TEST(BasicProgram, StartTellsProgramsFromText) {
  const std::string prg = program(0x0801, {{10, "PRINT\"HI\""}});
  struct Case {
    std::string start;
    bool complete;
    BasicStart want;
  };
  const Case cases[] = {
      {prg, true, BasicStart::yes},
      {prg.substr(0, 8), false, BasicStart::unknown},
      {prg.substr(0, 8), true, BasicStart::no},
      {"\x01", false, BasicStart::unknown},
      {"\x93HELLO", false, BasicStart::no},  // text, told at its first byte
      {"\x01\x07", false, BasicStart::no},   // no BASIC starts at $0701
      // CBM text that begins with the bytes of $0801: its "link" leads to no 0.
      {with_codes("{1}{8}HELLO THERE, THIS IS TEXT{13}AND MORE{13}"), true, BasicStart::no},
      {"\x01\x08\x00\x00"s, true, BasicStart::yes},          // an empty program
      {"\x01\x08\x03\x08\x0a\x00"s, false, BasicStart::no},  // a link that leads back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basic_program_start(c.start, c.complete), c.want) << c.start.size();
  }
}

}  // namespace
}  // namespace cbm_formats
