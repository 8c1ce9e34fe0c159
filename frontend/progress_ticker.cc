#include "frontend/progress_ticker.h"

#include "frontend/console.h"

void ProgressTicker::tick(std::size_t bytes) {
  const std::size_t total = count_ + bytes;
  count_ = total % kInterval;
  if (total >= kInterval) console_.print_deferred(ByteString(total / kInterval, '.'));
}
