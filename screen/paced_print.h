#pragma once

// A screen printed at a modem's pace, as a BBS's caller saw it drawn: ten bits
// a character (a start bit, eight bits, a stop bit), so `baud` / 10 characters
// a second, and the screen looked at once a tick, as a PAL monitor shows 50
// pictures a second.

#include <cstdint>
#include <functional>
#include <span>

#include "screen/cbm_screen.h"

namespace cbm_screen {

/// A tick, in hundredths of a second: one picture of a PAL monitor.
inline constexpr int kTickCentiseconds = 2;

class PacedPrint {
 public:
  /// Told the time of each tick (hundredths of a second from the first byte's
  /// start) by which bytes arrived, once they are all on the screen.
  using TickSeen = std::function<void(long long time)>;

  /// Prints on `screen` (which must outlive it) at `baud` bits a second.
  PacedPrint(Screen& screen, long long baud) : screen_(screen), baud_(baud) {}

  /// Prints the next bytes, telling `seen` of each tick they complete. The
  /// tick that the last of them falls in is told by a later call, or finish.
  void print(std::span<const std::uint8_t> bytes, const TickSeen& seen);
  /// Tells `seen` of the tick of the last byte, when not yet told.
  void finish(const TickSeen& seen);
  /// The time of the tick of the last byte printed, a whole number of ticks:
  /// the time the file takes to draw (0 for no byte).
  long long end_time() const { return tick_of(printed_); }
  /// The hundredths of a second by which `bytes` bytes have arrived, rounded up.
  long long arrival(std::uint64_t bytes) const {
    return static_cast<long long>((bytes * 1000 + static_cast<std::uint64_t>(baud_) - 1) /
                                  static_cast<std::uint64_t>(baud_));
  }

 private:
  /// The end of the tick in which byte number `bytes` arrives.
  long long tick_of(std::uint64_t bytes) const {
    const long long t = arrival(bytes);
    return (t + kTickCentiseconds - 1) / kTickCentiseconds * kTickCentiseconds;
  }

  Screen& screen_;
  long long baud_;
  std::uint64_t printed_ = 0;
  std::uint64_t told_ = 0;  // the bytes printed when a tick was last told
};

}  // namespace cbm_screen
