// Fuzzes the BASIC program lister and the look at an input's start: any bytes
// as a PRG. The look decides once it is given the whole file, a program it
// takes for one either lists or fails with a reason, a listing's lines each
// begin with a line number and a space, and a file cut anywhere is never
// taken for more than the whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/basic_program.h"
#include "formats/input_kind.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "basic_program_fuzz: invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView file(reinterpret_cast<const char*>(data), size);
  using cbm_formats::BasicStart;
  const BasicStart start = cbm_formats::basic_program_start(file, true);
  check(start != BasicStart::unknown, "undecided about a whole file");
  // A start told from fewer bytes never contradicts the whole file's.
  for (std::size_t cut = 0; cut <= size && cut < 300; cut += 7) {
    const BasicStart part = cbm_formats::basic_program_start(file.substr(0, cut), false);
    check(part == BasicStart::unknown || part == start, "a part of the file says otherwise");
  }
  cbm_formats::BasicProgram program;
  std::string error;
  const bool listed = cbm_formats::list_basic_program(file, program, error);
  check(listed || !error.empty(), "a refusal without a reason");
  if (listed) {
    for (const std::string& line : program.lines) {
      const std::size_t space = line.find(' ');
      check(space != std::string::npos && space > 0 && space <= 5, "a line without its number");
      for (std::size_t i = 0; i < space; ++i) check(line[i] >= '0' && line[i] <= '9', "a number");
    }
  }
  for (const bool may_wait : {false, true}) {
    const cbm_formats::InputVerdict v =
        cbm_formats::sniff_input(file, true, true, "in.prg", may_wait);
    check(v.kind != cbm_formats::InputKind::undecided, "the last look left undecided");
  }
  return 0;
}
