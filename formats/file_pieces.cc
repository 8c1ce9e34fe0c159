#include "formats/file_pieces.h"

#include <algorithm>

namespace cbm_formats {

void FilePieces::append(ByteView bytes) {
  while (!bytes.empty()) {
    if (pieces_.empty() || pieces_.back().size() == kPieceBytes) {
      pieces_.emplace_back();
      pieces_.back().reserve(kPieceBytes);
    }
    ByteString& last = pieces_.back();
    const std::size_t n = std::min(bytes.size(), kPieceBytes - last.size());
    last.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    size_ += n;
  }
}

}  // namespace cbm_formats
