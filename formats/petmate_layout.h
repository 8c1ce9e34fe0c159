#pragma once

// What a Petmate file holds of its frames, gathered from its JSON as the
// parser reads it (nlohmann-json's SAX events) rather than from a tree of the
// whole document, which takes about fifteen times the file's size: only the
// values the frames are made of are kept, as the file gives them, and every
// cell as two bytes. Where a key comes twice the last value counts, as in a
// tree of the document. read_petmate checks what is gathered and makes the
// frames.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chars/byte_string.h"
#include "formats/screen_art.h"

namespace cbm_formats {
class BlockChannel;
}  // namespace cbm_formats

namespace cbm_formats::petmate {

/// A value where a whole number is wanted.
struct Number {
  enum class Kind : std::uint8_t { absent, whole, other };
  Kind kind = Kind::absent;
  /// The number; -1 for a whole number above what a long long holds.
  long long value = 0;

  bool present() const { return kind != Kind::absent; }
  /// Whether it is a whole number from `low` to `high` (`low` at least 0).
  bool in(long long low, long long high) const {
    return kind == Kind::whole && value >= low && value <= high;
  }
};

inline constexpr std::size_t kNoCell = static_cast<std::size_t>(-1);

/// A list of cells: a row of "framebuf", or "screencodes" or "colors".
struct CellList {
  bool present = false;
  bool array = false;
  /// How many elements it has.
  std::size_t size = 0;
  /// The first element that is no cell (no number of 0 to 255; in a row, no
  /// object with a "code" and a "color" of 0 to 255), or kNoCell.
  std::size_t first_bad = kNoCell;
};

/// One element of "framebufs".
struct Frame {
  bool object = false;
  Number width;
  Number height;
  Number background;
  Number border;
  /// Each where the value is a string.
  std::optional<std::string> charset;
  std::optional<std::string> name;
  /// "framebuf": its rows, and the codes and colours (0 to 15) of all their
  /// elements, row after row.
  bool has_framebuf = false;
  bool framebuf_array = false;
  std::vector<CellList> rows;
  std::vector<std::uint8_t> row_codes;
  std::vector<std::uint8_t> row_colours;
  /// "screencodes" and "colors", and their bytes (the colours 0 to 15).
  CellList codes_list;
  CellList colours_list;
  std::vector<std::uint8_t> codes;
  std::vector<std::uint8_t> colours;
};

/// A frame as checked once it is read: the art it makes, or why it makes none
/// (as "frame 2 has ..."); and the notes it gave.
struct FrameRead {
  bool ok = false;
  ScreenArt art;
  std::string error;
  std::vector<std::string> notes;
};

/// Checks `frame`, the element `index` of "framebufs", and makes its art
/// (taking its cells).
FrameRead check_frame(Frame& frame, std::size_t index);

/// An element of "screens" that is no whole number up to 2^32 - 2.
inline constexpr std::uint32_t kNoScreen = 0xffffffffU;

struct Layout {
  bool object = false;
  bool framebufs_array = false;
  /// Each frame checked as soon as it is read, so that only its art is kept.
  std::vector<FrameRead> frames;
  bool screens_array = false;
  /// Each element of "screens", the index of a frame or kNoScreen.
  std::vector<std::uint32_t> screens;
};

/// Reads `file` as JSON into `layout`. False when it is not valid JSON (then
/// `layout` holds what was read before the fault).
bool gather(ByteView file, Layout& layout);
bool gather(BlockChannel& file, Layout& layout);

/// The frames of what a file holds, as read_petmate makes them (their art
/// taken from `layout`); `json` whether the file was valid JSON.
bool frames_of(bool json, Layout& layout, std::vector<ScreenArt>& frames, std::string& error,
               std::vector<std::string>& notes);

}  // namespace cbm_formats::petmate
