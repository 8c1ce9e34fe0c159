#include "kelvaro/petcat_names.h"

#include <array>
#include <string_view>

#include "kelvaro/cbm_to_ibm.h"

namespace kelvaro {
namespace {

// As petcat 3.7 writes them, measured code by code; empty where it writes
// {$xx}. 0-31, then 128-159.
constexpr std::array<std::string_view, 32> kLow = {
    "",       "CTRL-A", "CTRL-B", "stop",   "CTRL-D", "wht",    "CTRL-F", "CTRL-G",
    "dish",   "ensh",   "",       "CTRL-K", "CTRL-L", "",       "swlc",   "CTRL-O",
    "CTRL-P", "down",   "rvon",   "home",   "del",    "CTRL-U", "CTRL-V", "CTRL-W",
    "CTRL-X", "CTRL-Y", "CTRL-Z", "esc",    "red",    "rght",   "grn",    "blu",
};
constexpr std::array<std::string_view, 32> kHigh = {
    "",     "orng", "",     "",     "",     "f1",   "f3",  "f5",   "f7",  "f2",   "f4",
    "f6",   "f8",   "sret", "swuc", "",     "blk",  "up",  "rvof", "clr", "inst", "brn",
    "lred", "gry1", "gry2", "lgrn", "lblu", "gry3", "pur", "left", "yel", "cyn",
};

}  // namespace

ByteString petcat_control_name(std::uint8_t k) {
  std::string_view name;
  if (k < 32) name = kLow[k];
  if (k >= 128 && k < 160) name = kHigh[k - 128];
  if (name.empty()) return hex_brace_name(k);
  // Built by appending: GCC 12 warns falsely (-Wrestrict) of a literal put before a string.
  ByteString braced(1, '{');
  braced += name;
  braced += '}';
  return braced;
}

}  // namespace kelvaro
