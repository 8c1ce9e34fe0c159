#pragma once

// The screen of a CBM machine as its screen editor prints bytes onto it: a grid
// of cells (a screen code and a colour each), the cursor, the current colour,
// reverse mode, the character set, quote mode and the insert count. Physical
// rows are linked into logical lines of up to two rows, as the editor does when
// printing runs past the end of a row. The rules are those of the machine's
// screen editor as its KERNAL has them. Renderers read the cells; they never see
// the bytes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "chars/cbm_cell.h"
#include "chars/cbm_charsets.h"
#include "chars/cbm_palette.h"

namespace cbm_screen {

/// One character cell: the CBM cell every layer shares (its screen code, reverse
/// in bit 7, and its colour).
using Cell = CbmCell;

/// Told of every row that scrolls off the top, before it is lost.
class ScrollObserver {
 public:
  virtual void scrolled_off(std::span<const Cell> row, CbmCharset set) = 0;

 protected:
  ~ScrollObserver() = default;
};

/// How the screen is at power on.
struct ScreenShape {
  int width = 40;  ///< 40 or 80 columns
  int rows = 25;   ///< at least 2: a logical line must fit
  CbmCharset charset = CbmCharset::text;
  int text_colour = cbm_palette::kStartText;
  /// Whether `"` starts quote mode, as the screen editor does when a program
  /// prints; terminal programs print what they receive with it kept off.
  bool quote_mode = true;
};

/// The screen and the screen editor's state, kept as the machine's editor keeps
/// them: the cursor's row, its place in the logical line, and for each row
/// whether it continues the line above (the editor's line-link table).
///
/// A clear costs no more than the rows used since: the rows are marked blank all
/// at once and each is blanked when it is next drawn on. A scroll moves the rows
/// by turning a ring, not by copying them.
class Screen {
 public:
  /// A cleared screen of `shape`, the cursor home. `observer` (may be null) is
  /// told of the rows that scroll off; it must outlive the screen.
  explicit Screen(const ScreenShape& shape, ScrollObserver* observer = nullptr);

  /// Prints one byte as the screen editor does.
  void print(std::uint8_t byte);
  /// Prints the bytes one after another, as print(byte) does each.
  void print(std::span<const std::uint8_t> bytes);

  int width() const { return width_; }
  int rows() const { return rows_; }
  /// Row `row` (0 at the top) as it stands, `width()` cells.
  std::span<const Cell> row(int row) const {
    const Slot& s = slot(row);
    if (s.epoch != epoch_) return cleared_row_;
    return {cells_.data() + static_cast<std::size_t>(s.storage) * width_,
            static_cast<std::size_t>(width_)};
  }
  const Cell& cell(int row, int column) const { return this->row(row)[column]; }
  /// Whether row `row` continues the logical line of the row above it.
  bool continues(int row) const {
    const Slot& s = slot(row);
    return (s.epoch == epoch_) & s.continues;
  }

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int colour() const { return colour_; }
  bool reverse_mode() const { return reverse_; }
  bool quote_mode() const { return quote_; }
  int insert_count() const { return inserts_; }
  CbmCharset charset() const { return charset_; }
  /// A count that moves on whenever the cells may have changed (a cell drawn
  /// on, a clear, a scroll, a switch of the character set); while it stands
  /// still, nothing shown has changed.
  std::uint64_t edits() const { return edits_; }

 private:
  /// A logical line is at most this many physical rows.
  static constexpr int kMaxLineRows = 2;
  /// Where a physical row's cells are, and its link. A slot whose epoch is not
  /// the screen's was cleared since it was last drawn on: it is blank in the
  /// colour of the last clear and starts a line.
  struct Slot {
    int storage = 0;
    bool continues = false;
    std::uint64_t epoch = 0;
  };
  const Slot& slot(int row) const { return slots_[ring_index(row)]; }
  std::size_t ring_index(int row) const {
    const int i = top_ + row;
    return static_cast<std::size_t>(i >= rows_ ? i - rows_ : i);
  }
  /// Row `row`'s slot, blanked first if a clear left it so, to be drawn on.
  Slot& live_slot(int row) {
    ++edits_;
    Slot& s = slots_[ring_index(row)];
    if (s.epoch != epoch_) renew(s);
    return s;
  }
  /// Blanks a slot a clear left, in the colour of that clear, as a line of its
  /// own.
  void renew(Slot& s);
  Cell* row_cells(int row) {
    return cells_.data() + static_cast<std::size_t>(live_slot(row).storage) * width_;
  }
  void set_continues(int row, bool value) { live_slot(row).continues = value; }

  /// The bytes print(span) takes at a time.
  static constexpr int kStride = 32;
  /// Puts the plain printable bytes from `p` on (kPlainBytes), at most `room`
  /// and kStride of them, into `cells` in the colour and reverse mode;
  /// returns how many. kStride bytes from `p` must be there to read, and room
  /// for kStride cells from `cells` (those past the run are stored back as
  /// they were).
  int put_plain(const std::uint8_t* p, Cell* cells, int room) const;
  void act(std::uint8_t control);
  /// A control code shown as its reverse glyph (quote mode, pending inserts).
  void put_quoted(std::uint8_t control);
  /// Puts screen code `code` under the cursor and moves it on; past the end of
  /// a one-row line the row below is linked to it.
  void put(std::uint8_t code);
  /// Moves the cursor on from past the last cell of its row: into the line's
  /// next row, or a row below linked to a one-row line, or the next line.
  void end_of_row();
  void new_line();
  void cursor_down();
  void delete_left();
  void insert_space();
  void clear_screen();
  /// The first row of the logical line that holds `row`, and its number of rows.
  /// (A line has at most two rows, and the top row starts one.)
  int line_start(int row) const {
    static_assert(kMaxLineRows == 2, "a line's start is the row itself or the one above");
    return row - static_cast<int>(row > 0 && continues(row));
  }
  int line_rows(int start) const {
    return 1 + static_cast<int>(start + 1 < rows_ && continues(start + 1));
  }
  /// Links the row below the cursor's one-row line to it, scrolling first at
  /// the bottom; its cells stay, and the row after it starts a line of its own.
  void link_row_below();
  /// Opens a new blank row below `row`, linked into its logical line: the rows
  /// below move down (the bottom one is lost), or the screen scrolls at the
  /// bottom. Returns the row's number after any scroll.
  int open_row_below(int row);
  /// Scrolls up by one logical line, the top row and the rows linked to it,
  /// and moves the cursor with the rows; returns the number of rows.
  int scroll_up();
  void blank_cells(Cell* cells, int colour);
  /// The cells of each of the `rows` rows of the line from `start`, to be
  /// drawn on.
  std::array<Cell*, kMaxLineRows> line_cells(int start, int rows);

  int width_;
  int rows_;
  ScrollObserver* observer_;
  /// The cells past the last row's that put_plain may read and store back.
  static constexpr std::size_t kRunSlack = kStride;
  std::vector<Cell> cells_;  // rows_ * width_ (and kRunSlack), rows in storage order
  std::vector<Slot> slots_;  // a ring: physical row r is slot (top_ + r) % rows_
  int top_ = 0;
  std::uint64_t epoch_ = 0;        // one more at each clear
  std::vector<Cell> cleared_row_;  // a row as the last clear left it
  int row_ = 0;
  int column_ = 0;
  int colour_;
  bool reverse_ = false;
  bool quote_ = false;
  int inserts_ = 0;
  CbmCharset charset_;
  bool quotes_;
  std::uint64_t edits_ = 0;
};

}  // namespace cbm_screen
