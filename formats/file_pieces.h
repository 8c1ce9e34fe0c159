#pragma once

// A file's bytes held in pieces of a fixed size one after another, for a
// reader that needs the whole file at its end: it grows a piece at a time, so
// holding it never takes a second copy as a growing string does when it moves.

#include <cstddef>
#include <iterator>
#include <vector>

#include "chars/byte_string.h"

namespace cbm_formats {

class FilePieces {
 public:
  /// The size of each piece but the last.
  static constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

  void append(ByteView bytes);
  std::size_t size() const { return size_; }

  /// Each byte in turn, from the first piece to the last.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator() = default;
    Iterator(const std::vector<ByteString>* pieces, std::size_t piece)
        : pieces_(pieces), piece_(piece) {}
    reference operator*() const { return (*pieces_)[piece_][at_]; }
    Iterator& operator++() {
      if (++at_ == (*pieces_)[piece_].size()) {
        ++piece_;
        at_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const Iterator& other) const {
      return piece_ == other.piece_ && at_ == other.at_;
    }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

   private:
    const std::vector<ByteString>* pieces_ = nullptr;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;
  };
  Iterator begin() const { return {&pieces_, 0}; }
  Iterator end() const { return {&pieces_, pieces_.size()}; }

 private:
  // None empty, each but the last kPieceBytes long.
  std::vector<ByteString> pieces_;
  std::size_t size_ = 0;
};

}  // namespace cbm_formats
