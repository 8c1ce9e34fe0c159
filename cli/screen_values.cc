#include "cli/screen_values.h"

#include <charconv>

#include "chars/cbm_palette.h"
#include "failure/failure.h"

std::optional<int> option_number(ByteView value, int low, int high) {
  int n = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || n < low ||
      n > high) {
    return std::nullopt;
  }
  return n;
}

int read_screen_width(ByteView value) {
  const std::optional<int> n = option_number(value, 40, 80);
  if (!n || (*n != 40 && *n != 80)) {
    fail_usage("invalid width '" + ByteString(value) + "' (choose 40 or 80)");
  }
  return *n;
}

int read_screen_colour(ByteView value) {
  const std::optional<int> c = cbm_palette::parse_colour(value);
  if (!c) {
    fail_usage("invalid colour '" + ByteString(value) +
               "' (a name such as blk, wht, lblu, light blue or gry3, or 0 to 15)");
  }
  return *c;
}
