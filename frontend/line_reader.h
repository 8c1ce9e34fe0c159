#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/byte_string.h"
#include "platform/platform.h"

struct Session;

/// Reads the input file line by line, through one block of 512 bytes. CR LF and a
/// lone CR end a line; a lone LF, and a CR right after it, are data; NUL bytes are
/// dropped. The data end at the end of the file or at the first byte 26, whichever
/// comes first. Every failure ends the run with its run-time error.
class LineReader {
 public:
  static constexpr std::size_t kBlockBytes = 512;

  explicit LineReader(Session& session);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// Normalises the name and opens the file for reading.
  void open(ByteView name);
  /// The next line, without its line end, held in memory (the block or the run's
  /// string memory) until the next call of any member. Ends the run with error 62 when no data at
  /// all remain, and with error 14 when the line outgrows the string memory (beyond 32,759 bytes).
  ByteView read_line();
  /// Whether no byte remains before the end of the data.
  bool at_end();
  void close();
  /// Closes the file at the end of the program; a failure is passed over.
  void close_quietly();

  bool is_open() const { return open_; }
  /// The full name of the open file: current directory, '/', normalised name.
  const ByteString& full_name() const { return full_name_; }

 private:
  bool take(std::uint8_t& byte);
  bool take_from_block(std::uint8_t& byte);
  void give_back() { --pos_; }
  bool fill_block();
  void append_run(std::uint8_t* line, std::size_t& length, std::size_t run);
  /// Ends the run when the line read may not grow to `new_length` bytes.
  void check_growth(std::size_t new_length);

  Session& session_;
  platform::FileHandle handle_ = -1;
  bool open_ = false;
  bool device_ = false;
  bool reads_may_wait_ = false;  // a pipe or a device: show the dots before each read
  std::uint64_t dots_shown_ms_ = 0;
  bool end_of_data_ = false;
  /// A CR ended the last line: an LF that comes next belongs to that line end.
  /// It is looked for when the next byte is wanted, not before, so a line is
  /// never held back waiting for the byte after it.
  bool lf_may_follow_ = false;
  std::size_t block_size_ = kBlockBytes;
  std::size_t count_ = 0;  // bytes in the block
  std::size_t pos_ = 0;    // next byte to take
  std::uint8_t block_[kBlockBytes] = {};
  ByteString full_name_;
};
