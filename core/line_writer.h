#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "chars/byte_string.h"
#include "core/run_context.h"
#include "platform/platform.h"

/// Writes the output file line by line, through one block (512 bytes unless told
/// otherwise): each line's
/// bytes exactly as given, then the line end. The file is created new; it is cut at
/// its start by the first block write, so that it holds exactly what the run wrote.
/// Every failure throws its RunFailure; a writer that goes while its file is open
/// closes it quietly, with the lines given so far.
class LineWriter final {
 public:
  static constexpr std::size_t kBlockBytes = 512;

  explicit LineWriter(RunContext& run, std::size_t block_bytes = kBlockBytes);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  /// Creates the file of this DOS name (already normalised) in `files`, never over an
  /// existing entry; a character device is switched to raw mode.
  void create(platform::DosFiles& files, ByteView dos_name, ByteView line_end);
  /// Takes over a file that is already open for writing, new and empty or a
  /// stream, and writes it through the whole block: no cut, no device rules.
  /// A stream (a pipe, a FIFO, a terminal) is given whole lines only: a full
  /// block goes out up to its last line end and keeps the line begun after it,
  /// so that a run stopped by a signal, even in the middle of a write, leaves
  /// its reader at the end of a line. The writer closes it.
  void attach(platform::FileHandle handle, ByteView line_end);
  /// Takes a new, empty temporary disk file that belongs to someone else (the
  /// command line's output before it is put in place): written through the
  /// whole block, never asked what it is, and never closed by the writer.
  void attach_borrowed(platform::FileHandle handle, ByteView line_end);
  /// Puts the line and the line end into the block, writing each full block out.
  void write_line(ByteView line);
  /// Puts bytes into the block as they are, with no line end.
  void write_bytes(ByteView bytes);

  /// The longest line that line_place() takes, line end included: 4 KiB, and
  /// a block more, so that a run of lines as long as the dialogue's block and
  /// the line carried into it, at up to 8 bytes out for each byte in (kelvaro
  /// C's names of control codes), goes in one piece.
  static constexpr std::size_t kSpillBytes = 4096 + 512;
  /// Where an output line of at most `max_bytes` bytes can be built in the block
  /// itself, with kTranslateSlack bytes of scratch room behind them: the block
  /// has kSpillBytes of room past its size, which commit_line() writes out.
  /// nullptr when the line must go through write_line instead (a device, or a
  /// line that may be longer). Valid until the next call of any member.
  std::uint8_t* line_place(std::size_t max_bytes) {
    if (device_ || max_bytes + line_end_.size() > kSpillBytes) return nullptr;
    return block_ + count_;
  }
  /// Takes `length` bytes built at line_place() that hold their own line ends,
  /// and writes the full blocks out.
  void commit_bytes(std::size_t length) {
    bytes_written_ += length;
    count_ += length;
    if (count_ > block_size_) spill();
  }
  const ByteString& line_end() const { return line_end_; }
  /// From now on a last line that the input leaves without a line end gets
  /// none in the output either (convert_lines asks), so that a file read back
  /// ends as it began. Otherwise every line gets one.
  void set_open_end_kept(bool kept) { open_end_kept_ = kept; }
  bool open_end_kept() const { return open_end_kept_; }
  /// Ends the line of `length` bytes built at line_place(): puts the line end
  /// after it and writes the full blocks out, exactly as write_line would have.
  void commit_line(std::size_t length) {
    bytes_written_ += length + line_end_.size();
    count_ += length;
    for (const char c : line_end_) block_[count_++] = to_byte(c);
    if (count_ > block_size_) spill();
  }
  /// Writes out what the block holds when the file is a stream (a pipe, a FIFO,
  /// a terminal) taken over with attach: whoever reads it then has every line
  /// converted so far. A disk file keeps its large blocks.
  void flush_stream() {
    if (keeps_up_ && count_ > 0) write_block();
  }
  /// Writes what the block still holds, moves to the end and closes the file
  /// (a borrowed file is left open to its owner).
  void close();
  /// The close as the run ends by a failure: what the block holds is written,
  /// and every failure is passed over (a borrowed file, which its owner
  /// discards, is given nothing more).
  void close_quietly();

  bool is_open() const { return open_; }
  /// Bytes given to the writer so far, line ends included.
  std::uint64_t bytes_written() const { return bytes_written_; }

 private:
  void put(ByteView bytes);
  /// Writes the first block's worth of bytes (all when the block holds no more;
  /// for a stream, up to the last line end in them) and keeps the rest for the
  /// next block.
  void write_block();
  /// Writes the full blocks out. Inline, as commit_bytes and commit_line are,
  /// with the write of a plain full block inline too: the system's return
  /// from a write leaves the processor no prediction of the returns after
  /// it, and each function between the write and the conversion loop would
  /// cost one.
  void spill() {
    while (count_ > block_size_) {
      if (cut_pending_ || keeps_up_) [[unlikely]] {
        write_block();
        continue;
      }
      const platform::IoResult result = run_.io.write(handle_, block_, block_size_);
      if (result.error != platform::DosError::none) [[unlikely]]
        write_failed(result);
      move_on(block_size_);
    }
  }
  /// After a block of `size` bytes went out: the rest stays where it is, the
  /// block now starting at it, until the block would leave too little room
  /// behind it; then it goes to the front.
  void move_on(std::size_t size) {
    const std::size_t rest = count_ - size;
    block_ = rest == 0 ? storage_.get() : block_ + size;
    if (block_ - storage_.get() > static_cast<std::ptrdiff_t>(kRunway)) {
      std::memmove(storage_.get(), block_, rest);
      block_ = storage_.get();
    }
    count_ = rest;
  }
  /// Ends the run as a failed write of a block does; what the block held is
  /// given up with it.
  [[noreturn]] void write_failed(platform::IoResult result);
  void drop_handle();

  RunContext& run_;
  platform::FileHandle handle_ = -1;
  bool open_ = false;
  bool device_ = false;
  bool cut_pending_ = false;
  bool stream_ = false;    // taken over with attach: never moved to its end
  bool keeps_up_ = false;  // taken over and not a disk file: see flush_stream
                           // and attach (whole lines in each full block)
  bool open_end_kept_ = false;
  bool borrowed_ = false;  // see attach_borrowed
  std::size_t block_size_;
  std::size_t count_ = 0;  // at most block_size_ between calls
  std::uint64_t bytes_written_ = 0;
  /// Room in storage_ past the block and its spill room, over which the block
  /// moves on as blocks are written, so that what follows a written block is
  /// moved to the front only now and then, not after every write.
  static constexpr std::size_t kRunway = 4096;
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* block_;  // in storage_, at most kRunway bytes from its start
  ByteString line_end_;
};
