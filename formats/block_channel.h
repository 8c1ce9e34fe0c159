#pragma once

// The input of a reader that pulls its bytes (a parser on a thread of its own)
// from a caller that has them a block at a time.

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "chars/byte_string.h"

namespace cbm_formats {

/// A reader's input given a block at a time by another thread: each block the
/// caller gives, in turn, then the end. The caller waits in give() until the
/// reader asks for more than the block, so the block is the caller's own
/// bytes, never copied.
class BlockChannel {
 public:
  /// Gives the reader `bytes`; returns once it has read them, or at once
  /// when it reads no more.
  void give(ByteView bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    if (stopped_) return;
    block_ = bytes;
    given_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !given_ || stopped_; });
  }
  /// The end of the input.
  void end() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  // The parser's side. Whether there is a byte to read: once the block it
  // took is read, the next one given, or none at the end. The parser reads
  // its own view of the block it took; the shared one is touched only under
  // the lock, and a block counts as read only once the parser has taken it
  // (it may be given between the parser's look at its view and the lock).
  bool more() {
    if (at_ < current_.size()) return true;
    std::unique_lock lock(mutex_);
    if (taken_) {
      // The block is read: the caller may go on.
      taken_ = false;
      given_ = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return given_ || ended_; });
    at_ = 0;
    taken_ = given_;
    current_ = given_ ? block_ : ByteView{};
    return given_;
  }
  char byte() const { return current_[at_]; }
  void next() { ++at_; }
  // It reads no more.
  void stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    given_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  ByteView block_;    ///< the block given, under the lock
  ByteView current_;  ///< the parser's: the block it took
  std::size_t at_ = 0;
  bool given_ = false;
  bool taken_ = false;  ///< the parser's: it took the block given
  bool ended_ = false;
  bool stopped_ = false;
};

}  // namespace cbm_formats
