#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "chars/byte_string.h"
#include "core/run_context.h"
#include "platform/platform.h"

/// Told before each block of the input is read, so that the loop that drives the
/// reader can look at signals and show the progress made so far.
class ReadObserver {
 public:
  /// `may_wait`: the read may keep the program waiting (a pipe, a terminal, a device).
  virtual void before_read(bool may_wait) = 0;

 protected:
  ~ReadObserver() = default;
};

/// Bytes read in order from somewhere other than a file of the platform (a
/// file inside a disk image, read from the image as it is wanted).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Up to `size` of the next bytes into `to`; 0 at the end. Throws its
  /// RunFailure when it cannot.
  virtual std::size_t read(std::uint8_t* to, std::size_t size) = 0;
};

/// Reads the input file line by line, through one block (512 bytes unless told
/// otherwise). CR LF and a lone CR end a line; a lone LF, and a CR right after it,
/// are data, unless the reader is told that LF ends a line too; NUL bytes are
/// dropped. The data end at the end of the file or at the first byte 26, whichever
/// comes first. Every failure throws its RunFailure; the file is closed when the
/// reader goes.
class LineReader final {
 public:
  static constexpr std::size_t kBlockBytes = 512;
  /// The longest line, or piece of a line, that read_line hands out: a line is
  /// built in the first half of the string memory, so that its conversion has
  /// room after it.
  static constexpr std::size_t kMaxLine = StringPool::kMaxReadLineInPool;

  explicit LineReader(RunContext& run, std::size_t block_bytes = kBlockBytes);
  /// Closes the file quietly when it is still open.
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// Opens the file of this DOS name (already normalised) in `files` for
  /// reading; a
  /// character device is switched to raw mode and read a byte at a time.
  void open(platform::DosFiles& files, ByteView dos_name);
  /// Takes over a file that is already open for reading and reads it as a plain
  /// stream: whatever its kind, through the whole block, with byte 26 ending the
  /// data. The reader closes it.
  void attach(platform::FileHandle handle);
  /// Reads `bytes` from memory in place of a file (a file taken out of a disk
  /// image), block by block as a file of them would be read.
  void attach_bytes(ByteString bytes);
  /// Reads from `source` in place of a file, as attach_bytes reads memory.
  void attach_source(std::unique_ptr<ByteSource> source);
  /// From now on a lone LF ends a line too, as a CR does (LF after CR still
  /// belongs to the CR's line end).
  void set_lf_ends_line(bool lf_ends_line) { lf_ends_line_ = lf_ends_line; }
  void set_observer(ReadObserver* observer) { observer_ = observer; }

  /// The next line, without its line end, held in memory (the block or the run's
  /// string memory) until the next call of any member. Fails with error 62 when
  /// no data at all remain. A line longer than kMaxLine fails with error 14 when
  /// the run holds whole lines; otherwise it is handed out in pieces of at most
  /// kMaxLine bytes, line_continues() telling that more of it follows.
  ByteView read_line() {
    // A line of plain bytes that ends with a CR inside the block is handed out
    // where it lies, without a copy: it is whole in memory until the next take.
    if (!lf_may_follow_ && !continues_ && !end_of_data_ && pos_ < count_) {
      std::size_t stop = next_stop();
      // The line that crosses the end of the block: its start goes to the
      // front and the next block is read after it, so that it lies whole too.
      if (stop == count_ && can_carry() && carry_and_read()) stop = next_stop();
      if (stop < count_ && ends_line(block_[stop]) && stop - pos_ <= kMaxLine) {
        const ByteView line(reinterpret_cast<const char*>(block_ + pos_), stop - pos_);
        lf_may_follow_ = block_[stop] == 13;
        line_ended_ = true;
        pos_ = stop + 1;
        return line;
      }
    }
    return read_line_by_bytes();
  }
  /// Whole lines at once, for a caller that converts the line ends with the
  /// data: the bytes from the next line on that read_line would hand out as
  /// whole lines, each with its line end; at most `max_bytes` of them, all in
  /// the block, none of them NUL, Ctrl-Z or an LF that is data. The line ends
  /// of one run are all of one way, told by `lone_ends`: false, each a CR with
  /// the LF that follows it where one does (CR is a line end, LF nothing);
  /// true (only where LF ends a line), each a lone CR or a lone LF (both line
  /// ends). `lines` is set to the number of lines (0: the next line must go
  /// through read_line) and `data_bytes` to the number of bytes in them that
  /// are not line ends. Never reads the file; the view is valid until the next
  /// call of any member.
  ByteView take_lines(std::size_t max_bytes, std::size_t& lines, std::size_t& data_bytes,
                      bool& lone_ends);
  /// Where the bytes of the block not yet handed out hold no line end, nor any
  /// other byte at which plain data stop (the start of the line that crosses
  /// the end of the block), and the file goes on: moves them to the front of
  /// the block and reads the next block after them, a read as fill_block's
  /// (the same size, the observer told first), so that the line lies whole in
  /// memory for take_lines. True when the read brought bytes; false when
  /// nothing was read or the file had ended (the bytes are kept either way).
  /// Never on a device, and never past a line end, a NUL, an LF that is data
  /// or the end of the data, so no read is made that the line by line
  /// reading would not make next.
  bool top_up() {
    return pos_ < count_ && can_carry() && next_stop() == count_ && carry_and_read();
  }
  /// The bytes of the block not yet handed out, which take_lines would take
  /// from; valid until the next call of any member.
  ByteView block_ahead() const {
    return pos_ < count_ ? ByteView(reinterpret_cast<const char*>(block_ + pos_), count_ - pos_)
                         : ByteView();
  }
  /// The next bytes of the file exactly as they are (NUL, LF and byte 26
  /// included), for a caller that reads no lines; empty at the end of the file.
  /// Valid until the next call of any member.
  ByteView read_raw();
  /// Reads more of the file into the block, after the bytes it holds, so that
  /// the start of the input can be looked at (block_ahead) before anything of
  /// it is taken. False when nothing more came: at the end of the file (which
  /// is then not read again) or with the block full.
  bool read_ahead();
  /// Whether a read of the input may keep the program waiting (a pipe, a
  /// terminal, a device).
  bool reads_may_wait() const { return reads_may_wait_; }
  /// Whether the last read_line handed out a piece of a line whose rest follows.
  bool line_continues() const { return continues_; }
  /// Whether the line that read_line last handed out (or finished) had a line
  /// end of its own; false for a last line that the end of the data ended.
  bool line_ended() const { return line_ended_; }
  bool lf_ends_line() const { return lf_ends_line_; }
  /// Whether no byte remains before the end of the data.
  bool at_end() {
    // The common case, a next byte in the block that is not the end: nothing
    // to read. An LF that the last line's CR may own is used up, as a take would.
    if (!end_of_data_ && pos_ < count_) {
      std::size_t next = pos_;
      if (lf_may_follow_ && block_[next] == 10) ++next;
      if (next < count_ && (block_[next] != 26 || device_)) {
        pos_ = next;
        lf_may_follow_ = false;
        return false;
      }
    }
    return at_end_by_taking();
  }
  void close();
  /// Closes the file as the run ends by a failure; a failure of the close is
  /// passed over.
  void close_quietly();

  bool is_open() const { return open_; }
  /// Bytes taken from the file so far.
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  void opened(platform::FileHandle handle);
  bool at_end_by_taking();
  ByteView read_line_by_bytes();
  /// The place of the first byte from pos_ (< count_) on at which plain data
  /// stops, or count_: from the stop bits of the block, which the lines of a
  /// block rarely reach past two words of.
  std::size_t next_stop() const {
    const std::size_t word = pos_ / 64;
    if (const std::uint64_t near = stops_[word] >> (pos_ % 64); near != 0) {
      return pos_ + static_cast<std::size_t>(__builtin_ctzll(near));
    }
    if (const std::uint64_t next = stops_[word + 1]; next != 0) {
      return (word + 1) * 64 + static_cast<std::size_t>(__builtin_ctzll(next));
    }
    return next_stop_far();
  }
  std::size_t next_stop_far() const;
  /// Whether the bytes from pos_ on may be carried to the front of the block
  /// and the file read after them (the caller has found no stop in them).
  bool can_carry() const {
    return !device_ && !end_of_data_ && !end_of_file_ && count_ - pos_ <= carry_limit_;
  }
  /// Moves the bytes not yet handed out to the front and reads the next block
  /// after them (see top_up). Inline, with the read of the file inline too:
  /// the system's return from a read leaves the processor no prediction of
  /// the returns after it, and each function between the read and the
  /// conversion loop would cost one.
  bool carry_and_read() {
    if (observer_) observer_->before_read(reads_may_wait_);
    // The carried bytes go just before a cache line, where the read begins; the
    // bytes before them are no longer looked at.
    const std::size_t carried = count_ - pos_;
    const std::size_t read_at = (carried + 63) / 64 * 64;
    std::memmove(block_ + read_at - carried, block_ + pos_, carried);
    pos_ = read_at - carried;
    count_ = read_at;
    platform::IoResult result = read_into(block_ + read_at, block_size_);
    if (result.error != platform::DosError::none) [[unlikely]] {
      result = read_again(block_ + read_at, block_size_, result);
    }
    return carried_read(read_at, result.count);
  }
  /// After a read that `failed`: reads again while a signal that does not end
  /// the run cut it short, and fails as a read fails otherwise.
  platform::IoResult read_again(std::uint8_t* to, std::size_t size, platform::IoResult failed);
  /// The bookkeeping of carry_and_read after its read of `count` bytes at
  /// `read_at`: the counts and the stop bits of the bytes read.
  bool carried_read(std::size_t read_at, std::size_t count);
  bool take(std::uint8_t& byte);
  bool take_from_block(std::uint8_t& byte);
  void give_back() { --pos_; }
  bool fill_block();
  void append_run(std::uint8_t* line, std::size_t& length, std::size_t run);
  /// The one length check of a line being built: fails with error 14 when the
  /// line may not grow to `new_length` bytes (whole lines only).
  void check_growth(std::size_t new_length);
  bool ends_line(std::uint8_t byte) const { return byte == 13 || (lf_ends_line_ && byte == 10); }

  RunContext& run_;
  ReadObserver* observer_ = nullptr;
  platform::FileHandle handle_ = -1;
  bool open_ = false;
  bool device_ = false;
  bool reads_may_wait_ = false;  // a pipe or a device
  bool lf_ends_line_ = false;
  bool end_of_data_ = false;
  /// read_ahead met the end of the file: no read is made again.
  bool end_of_file_ = false;
  /// A CR ended the last line: an LF that comes next belongs to that line end.
  /// It is looked for when the next byte is wanted, not before, so a line is
  /// never held back waiting for the byte after it.
  bool lf_may_follow_ = false;
  /// A piece of a line went out and the line goes on; after_lf_ is the state
  /// its reading stopped in.
  bool continues_ = false;
  bool line_ended_ = true;
  bool after_lf_ = false;
  std::size_t block_size_;
  /// The most bytes of an unfinished line that top_up carries to the front of
  /// the block; the block has room for them and a whole read after them.
  std::size_t carry_limit_;
  std::size_t count_ = 0;  // bytes in the block
  std::size_t pos_ = 0;    // next byte to take
  std::uint64_t bytes_read_ = 0;
  /// The block, at the start of a cache line of storage_: each read goes to a
  /// place in it that starts one, as the system copies fastest.
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* block_;
  /// Bit i: byte i of the block is a stop (see stop_bits); two zero words follow
  /// the block's (with the carried bytes), so that next_stop may look one word ahead.
  std::unique_ptr<std::uint64_t[]> stops_;
  /// The same bits of the CRs alone and of the LFs alone, for take_lines.
  std::unique_ptr<std::uint64_t[]> crs_;
  std::unique_ptr<std::uint64_t[]> lfs_;
  /// The three bit maps of the block's bytes, after a read.
  void mark_stops();
  /// Reads up to `size` bytes from the file, or from the bytes of attach_bytes.
  /// Taken into the body of each read (see carry_and_read).
  platform::IoResult read_into(std::uint8_t* to, std::size_t size) {
    if (!from_memory_) [[likely]]
      return run_.io.read(handle_, to, size);
    return read_from_memory(to, size);
  }
  platform::IoResult read_from_memory(std::uint8_t* to, std::size_t size);
  /// The bytes of attach_bytes, and how far they have been read; or the
  /// source of attach_source.
  ByteString memory_;
  std::size_t memory_pos_ = 0;
  std::unique_ptr<ByteSource> source_;
  bool from_memory_ = false;
};
