#include "screen/paced_print.h"

#include <algorithm>

namespace cbm_screen {

void PacedPrint::print(std::span<const std::uint8_t> bytes, const TickSeen& seen) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The bytes that have arrived by the end of the next byte's tick go on
    // the screen together, then the tick is seen.
    const long long tick = tick_of(printed_ + 1);
    const std::uint64_t by =
        static_cast<std::uint64_t>(tick) * static_cast<std::uint64_t>(baud_) / 1000;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(by - printed_, bytes.size() - i));
    screen_.print(bytes.subspan(i, take));
    i += take;
    printed_ += take;
    if (printed_ == by) {
      told_ = printed_;
      seen(tick);
    }
  }
}

void PacedPrint::finish(const TickSeen& seen) {
  if (printed_ == told_) return;
  told_ = printed_;
  seen(end_time());
}

}  // namespace cbm_screen
