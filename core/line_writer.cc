#include "core/line_writer.h"

#include <cstddef>
#include <cstring>

#include "core/byte_kernels.h"
#include "core/run_failure.h"

using platform::DosError;

LineWriter::LineWriter(RunContext& run, std::size_t block_bytes)
    : run_(run),
      block_size_(block_bytes),
      storage_(std::make_unique_for_overwrite<std::uint8_t[]>(block_bytes + kSpillBytes +
                                                              kTranslateSlack + kRunway)),
      block_(storage_.get()) {}

LineWriter::~LineWriter() {
  close_quietly();
}

void LineWriter::attach(platform::FileHandle handle, ByteView line_end) {
  line_end_ = ByteString(line_end);
  handle_ = handle;
  open_ = true;
  stream_ = true;
  // A disk file (one that can be read at any place) has no reader waiting for
  // the next line; anything else may. Asked without the platform's record of
  // reads, which an output closed by its path layer would leave behind for the
  // next file given the same number.
  keeps_up_ = !run_.io.placed_size(handle).has_value();
}

void LineWriter::attach_borrowed(platform::FileHandle handle, ByteView line_end) {
  line_end_ = ByteString(line_end);
  handle_ = handle;
  open_ = true;
  stream_ = true;
  borrowed_ = true;
}

void LineWriter::write_bytes(ByteView bytes) {
  bytes_written_ += bytes.size();
  put(bytes);
}

void LineWriter::create(platform::DosFiles& files, ByteView dos_name, ByteView line_end) {
  line_end_ = ByteString(line_end);
  const platform::OpenResult result = files.create_exclusive(ByteString(dos_name));
  if (result.error != DosError::none) {
    fail(output_create_error(result.error), Site::output_create, result.error, result.os_error);
  }
  handle_ = result.handle;
  open_ = true;
  cut_pending_ = true;
  if (run_.io.file_kind(handle_) == platform::FileKind::character_device) {
    device_ = true;
    block_size_ = 1;
    cut_pending_ = false;
    if (run_.io.set_raw(handle_) != DosError::none) fail(kErrHardware, Site::output_device);
  }
}

void LineWriter::write_line(ByteView line) {
  bytes_written_ += line.size() + line_end_.size();
  if (!device_ && count_ + line.size() + line_end_.size() <= block_size_) {
    // The common case: the line and its end fit into the block as it is.
    std::memcpy(block_ + count_, line.data(), line.size());
    count_ += line.size();
    for (const char c : line_end_) block_[count_++] = to_byte(c);
    return;
  }
  put(line);
  put(line_end_);
  if (device_) write_block();
}

void LineWriter::put(ByteView bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    if (device_ && *data == 26) {  // never written to a device
      ++data;
      --left;
      continue;
    }
    // Full (or past full, after a line built in the spill room): out first.
    while (count_ >= block_size_) write_block();
    std::size_t n = block_size_ - count_;
    if (n > left) n = left;
    std::memcpy(block_ + count_, data, n);
    count_ += n;
    data += n;
    left -= n;
  }
}

void LineWriter::write_block() {
  if (cut_pending_) {
    cut_pending_ = false;
    const DosError error = run_.io.truncate_here(handle_);
    if (error != DosError::none) {
      count_ = 0;
      fail(file_error(error), Site::output_cut, error);
    }
  }
  if (count_ == 0) return;
  std::size_t size = count_ < block_size_ ? count_ : block_size_;
  if (keeps_up_ && count_ >= block_size_ && !line_end_.empty()) {
    // A full block for a stream ends at its last line end; the line begun
    // after it waits for the next block. A line longer than the block goes out
    // as it is.
    const ByteView full(reinterpret_cast<const char*>(block_), block_size_);
    if (const std::size_t end = full.rfind(line_end_.back()); end != ByteView::npos) {
      size = end + 1;
    }
  }
  const platform::IoResult result = run_.io.write(handle_, block_, size);
  if (result.error != DosError::none) write_failed(result);
  move_on(size);
}

void LineWriter::write_failed(platform::IoResult result) {
  count_ = 0;  // a failed block takes what followed it along
  // A write that a signal cut short ends the run by that signal.
  if (result.error == DosError::interrupted) stop_if_signalled(run_.signals);
  if (result.error == DosError::disk_full) {
    // The disk is full: the file keeps what it took and is closed at once.
    open_ = false;
    run_.io.close(handle_);
    fail(kErrDiskFull, Site::output_write, result.error, result.os_error);
  }
  fail(write_error(result.error), Site::output_write, result.error, result.os_error);
}

void LineWriter::close() {
  if (!open_) return;
  write_block();
  if (const DosError error = stream_ ? DosError::none : run_.io.seek_end(handle_);
      error != DosError::none) {
    fail(file_error(error), Site::output_seek, error);
  }
  open_ = false;
  if (borrowed_) return;
  if (const DosError error = run_.io.close(handle_); error != DosError::none) {
    fail(file_error(error), Site::output_close, error);
  }
}

void LineWriter::close_quietly() {
  if (!open_) return;
  open_ = false;
  if (borrowed_) return;
  if (cut_pending_) run_.io.truncate_here(handle_);
  if (count_ > 0) run_.io.write(handle_, block_, count_);
  count_ = 0;
  if (!stream_) run_.io.seek_end(handle_);
  run_.io.close(handle_);
}
