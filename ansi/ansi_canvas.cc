#include "ansi/ansi_canvas.h"

#include <algorithm>

namespace ansi {

Canvas::Canvas(int width) : width_(width) {
  fills_.emplace(0, Cell{});
}

// A copy looks its rows up afresh: the rows it would remember are the other's.
Canvas::Canvas(const Canvas& other)
    : width_(other.width_), rows_(other.rows_), drawn_(other.drawn_), fills_(other.fills_) {}

Canvas& Canvas::operator=(const Canvas& other) {
  if (this != &other) *this = Canvas(other);
  return *this;
}

const Cell& Canvas::fill_at(int row) const {
  return std::prev(fills_.upper_bound(row))->second;
}

const Cell& Canvas::at(int row, int col) const {
  if (row != read_row_) {
    const auto found = drawn_.find(row);
    read_row_ = row;
    read_cells_ = found == drawn_.end() ? nullptr : &found->second;
  }
  return read_cells_ != nullptr ? (*read_cells_)[static_cast<std::size_t>(col)] : fill_at(row);
}

Cell& Canvas::cell(int row, int col) {
  if (row != write_row_) {
    auto found = drawn_.find(row);
    if (found == drawn_.end()) {
      found = drawn_.emplace(row, Row(static_cast<std::size_t>(width_), fill_at(row))).first;
      if (row >= rows_) rows_ = row + 1;
      read_row_ = -1;
    }
    write_row_ = row;
    write_cells_ = &found->second;
  }
  return (*write_cells_)[static_cast<std::size_t>(col)];
}

void Canvas::fill(int row, int first, int last, const Cell& cell) {
  if (first >= last) return;
  Cell* cells = &this->cell(row, first);
  std::fill(cells, cells + (last - first), cell);
}

void Canvas::erase_rows(int first, int last, const Cell& blank) {
  if (last > rows_) last = rows_;
  if (first >= last) return;
  drawn_.erase(drawn_.lower_bound(first), drawn_.lower_bound(last));
  read_row_ = -1;
  write_row_ = -1;
  const Cell after = fill_at(last);
  fills_.erase(fills_.lower_bound(first), fills_.upper_bound(last));
  fills_.emplace(first, blank);
  fills_.emplace(last, after);
}

}  // namespace ansi
