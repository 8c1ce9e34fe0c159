#include "formats/input_kind.h"

#include <gtest/gtest.h>

#include "tests/basic_tokeniser.h"

namespace cbm_formats {
namespace {

using namespace std::string_literals;

TEST(InputKind, TellsEachKindFromItsStart) {
  const std::string prg = basic_test::program(0x0801, {{10, "PRINT\"HI\""}});
  std::string dump(2000, '\x01');
  const struct Case {
    std::string start;
    bool whole;
    std::string name;
    bool may_wait;
    InputKind want;
  } cases[] = {
      {prg, true, "x.seq", false, InputKind::basic_program},
      {prg.substr(0, 6), false, "-", true, InputKind::undecided},
      {"\x93\x05HELLO\r", false, "", true, InputKind::cbm_stream},  // a pipe: told at once
      {"\x93\x05HELLO\r", true, "a.seq", false, InputKind::cbm_stream},
      {"\x93\x05HELLO\r", false, "a.seq", false, InputKind::undecided},  // could be a dump
      {dump, true, "a.bin", false, InputKind::screen_dump},
      {dump, true, "", true, InputKind::cbm_stream},  // no dump through a pipe
      {"  {\n  \"version\": 3", false, "", true, InputKind::petmate},
      {"{", false, "", true, InputKind::undecided},
      {"{\x93"
       "ABC",
       false, "", true, InputKind::cbm_stream},
      {"// exported\nunsigned char frame0000[]={", false, "", true, InputKind::c_export},
      {"unsigned ch", false, "", true, InputKind::undecided},
      {"PK\x03\x04rest", false, "", true, InputKind::not_text},
      {"PK", false, "", true, InputKind::undecided},
      {"PK", true, "", false, InputKind::cbm_stream},
      {"C64File\0NAME"s, false, "", true, InputKind::not_text},
      {"\x00\xc0\xa9\x00\x8d\x20\xd0"s, true, "game.PRG", false, InputKind::not_text},
      {"\x01\x08\x01\x09\x0a\x00"s, true, "broken.prg", false, InputKind::not_text},
      {"anything", true, "disk.d64", false, InputKind::not_text},
      {"anything", true, "disk.D82", false, InputKind::not_text},
      // Zero bytes alone do not make a file binary: CBM text loses them.
      {std::string(64, '\0'), true, "", false, InputKind::cbm_stream},
      {"", true, "", false, InputKind::cbm_stream},
      {"", false, "", true, InputKind::undecided},
  };
  for (const Case& c : cases) {
    const InputVerdict v = sniff_input(c.start, c.whole, false, c.name, c.may_wait);
    EXPECT_EQ(v.kind, c.want) << c.name << " " << c.start.size() << " " << v.what;
    if (v.kind == InputKind::not_text) {
      EXPECT_FALSE(v.what.empty());
      EXPECT_FALSE(v.advice.empty());
    }
  }
}

TEST(InputKind, NamesWhatItIsAndWhatToRun) {
  const InputVerdict zip = sniff_input("PK\x03\x04", false, false, "", true);
  EXPECT_EQ(zip.what, "a ZIP archive");
  EXPECT_EQ(zip.advice, "unpack it first, with unzip");
  const InputVerdict code = sniff_input("\x00\xc0\xa9"s, true, false, "x.prg", false);
  EXPECT_EQ(code.what, "a program in machine code (a PRG that loads at $C000)");
  // At the last look nothing is left undecided.
  EXPECT_EQ(sniff_input("\x01\x08\x20\x20", false, true, "", true).kind, InputKind::cbm_stream);
}

}  // namespace
}  // namespace cbm_formats
