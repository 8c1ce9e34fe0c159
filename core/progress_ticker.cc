#include "core/progress_ticker.h"

void ProgressTicker::hold_dots() {
  // The dots of a few lines, as a view of these: no string is made for them.
  static constexpr char kDots[] =
      "................................................................";
  std::size_t dots = count_ / kInterval;
  count_ %= kInterval;
  while (dots > 0) {
    const std::size_t n = dots < sizeof kDots - 1 ? dots : sizeof kDots - 1;
    display_.hold(ByteView(kDots, n));
    dots -= n;
  }
}
