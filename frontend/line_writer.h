#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/byte_string.h"
#include "platform/platform.h"

struct Session;

/// Writes the output file line by line, through one block of 512 bytes: each line's
/// bytes exactly as given, then the line end. The file is created new; it is cut at
/// its start by the first block write, so that it holds exactly what the run wrote.
/// Every failure ends the run with its run-time error.
class LineWriter {
 public:
  static constexpr std::size_t kBlockBytes = 512;

  explicit LineWriter(Session& session);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  /// Normalises the name and creates the file, never over an existing entry.
  void create(ByteView name, ByteView line_end);
  /// Puts the line and the line end into the block, writing each full block out.
  void write_line(ByteView line);
  /// Writes what the block still holds, moves to the end and closes the file.
  void close();
  /// The close at the end of the program: a failure is passed over.
  void close_quietly();

  bool is_open() const { return open_; }

 private:
  void put(ByteView bytes);
  void write_block();
  void drop_handle();

  Session& session_;
  platform::FileHandle handle_ = -1;
  bool open_ = false;
  bool device_ = false;
  bool cut_pending_ = false;
  std::size_t block_size_ = kBlockBytes;
  std::size_t count_ = 0;
  std::uint8_t block_[kBlockBytes] = {};
  ByteString line_end_;
};
