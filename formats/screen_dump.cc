#include "formats/screen_dump.h"

#include <algorithm>

namespace cbm_formats {
namespace {

constexpr std::size_t kCells = kScreenDumpBytes / 2;

}  // namespace

bool is_screen_dump(ByteView file) {
  if (file.size() != kScreenDumpBytes) return false;
  const ByteView colours = file.substr(kCells);
  return std::all_of(colours.begin(), colours.end(), [](char c) { return to_byte(c) < 16; });
}

ScreenArt read_screen_dump(ByteView file) {
  ScreenArt art;
  art.codes.assign(file.begin(), file.begin() + kCells);
  art.colours.assign(file.begin() + kCells, file.begin() + 2 * kCells);
  return art;
}

}  // namespace cbm_formats
