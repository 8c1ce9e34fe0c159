#include "core/line_reader.h"

#include <algorithm>
#include <cstring>

#include "core/byte_kernels.h"
#include "core/run_failure.h"

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kCtrlZ = 26;
// The most of an unfinished line that is carried over a block's end (a block
// at most): lines of up to a block go whole in memory, longer ones byte by
// byte, and the large blocks of the command line gain no more than this room.
constexpr std::size_t kMaxCarry = 4096;

// Bits set in a word, for a processor without a population count instruction
// (the library is built for those too).
std::size_t bits_set(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((v * 0x0101010101010101ULL) >> 56);
}

// What take_lines' scan of the block's bit maps found.
struct RunScan {
  std::size_t cut;  // the first byte that breaks the run, or the limit
  std::size_t end;  // just after the last line end before the cut
  std::size_t lines = 0;
  std::size_t line_end_bytes = 0;
  bool lone = false;  // the run's line ends are lone CRs and lone LFs
};

// Where LF ends a line, the run keeps to one way of ending lines, so that one
// table converts it: CR and CR LF (the LF is part of the line end), or lone
// CR and lone LF (each a line end), as the first LF of the run decides;
// lines ending in a lone CR fit both ways. Where LF does not end a line
// (kLfIsData), the first way holds from the start, and a lone LF is data,
// which read_line takes. The run stops at the first byte that breaks its way
// (an LF of the other way, a NUL, a Ctrl-Z), found a word of 64 bytes at a
// time. Made for each LF rule, so that the dialogue's costs nothing of the
// other's.
template <bool kPopcount, bool kLfIsData>
[[gnu::always_inline]] inline RunScan scan_run(const std::uint64_t* crs, const std::uint64_t* lfs,
                                               const std::uint64_t* stops, std::size_t start,
                                               std::size_t limit) {
  const auto count = [](std::uint64_t v) {
    if constexpr (kPopcount) {
      return static_cast<std::size_t>(__builtin_popcountll(v));
    } else {
      return bits_set(v);
    }
  };
  RunScan scan{.cut = limit, .end = start};
  if constexpr (kLfIsData) {
    // The dialogue's way, the one that counts most: a run of CR and CR LF
    // ends, broken by a lone LF, a NUL or a Ctrl-Z. The same steps as below,
    // with no choice of ways to carry from word to word.
    if (limit <= start) return scan;
    const std::size_t last_word = (limit - 1) / 64;
    std::size_t w = start / 64;
    std::uint64_t in_run = ~std::uint64_t{0} << (start % 64);
    std::uint64_t carry = 0;
    std::size_t lines = 0;
    std::size_t lf_count = 0;
    std::size_t end = start;
    for (;; ++w, in_run = ~std::uint64_t{0}) {
      if (w == last_word && limit % 64 != 0) in_run &= (std::uint64_t{1} << (limit % 64)) - 1;
      std::uint64_t cr = crs[w] & in_run;
      std::uint64_t lf = lfs[w] & in_run;
      const std::uint64_t after_cr = cr << 1 | carry;
      carry = cr >> 63;
      const std::uint64_t breaks = (stops[w] & in_run & ~cr & ~lf) | (lf & ~after_cr);
      if (breaks != 0) {
        const std::uint64_t below = (breaks & (0 - breaks)) - 1;
        cr &= below;
        lf &= below;
        scan.cut = w * 64 + static_cast<std::size_t>(__builtin_ctzll(breaks));
      }
      if (cr != 0) end = w * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(cr));
      lines += count(cr);
      lf_count += count(lf);
      if (breaks != 0 || w == last_word) break;
    }
    scan.end = end;
    scan.lines = lines;
    scan.line_end_bytes = lines + lf_count;
    return scan;
  }
  bool decided = kLfIsData;
  bool lone = false;
  std::size_t lines = 0;
  std::size_t cr_lfs = 0;   // the LFs of CR LF ends in the run
  std::uint64_t carry = 0;  // bit 0: the byte before the word is a CR of the run
  const std::size_t first_word = start / 64;
  for (std::size_t w = first_word; w * 64 < limit; ++w) {
    std::uint64_t in_run = w == first_word ? ~std::uint64_t{0} << (start % 64) : ~std::uint64_t{0};
    // limit % 64 is 0 only where limit is the end of this word.
    if ((w + 1) * 64 > limit) in_run &= (std::uint64_t{1} << (limit % 64)) - 1;
    std::uint64_t cr = crs[w] & in_run;
    std::uint64_t lf = lfs[w] & in_run;
    const std::uint64_t after_cr = cr << 1 | carry;
    carry = cr >> 63;
    const std::uint64_t cr_lf = lf & after_cr;
    const std::uint64_t lone_lf = lf & ~after_cr;
    if (!decided && lf != 0) {
      decided = true;
      lone = (lf & (0 - lf) & lone_lf) != 0;
    }
    const std::uint64_t breaks = (stops[w] & in_run & ~cr & ~lf) | (lone ? cr_lf : lone_lf);
    if (breaks != 0) {
      const std::uint64_t below = (breaks & (0 - breaks)) - 1;
      cr &= below;
      lf &= below;
      scan.cut = w * 64 + static_cast<std::size_t>(__builtin_ctzll(breaks));
    }
    // Between the last line end and the cut lies no CR or LF: an LF there
    // would be a lone one, which breaks a run of CR ends. So the counts up to
    // the cut are those of the run: with lone ends every CR and LF is a line
    // end, otherwise each LF left is a CR's.
    const std::uint64_t ends = lone ? cr | lf : cr;
    if (ends != 0) scan.end = w * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(ends));
    lines += count(ends);
    if (!lone && lf != 0) cr_lfs += count(lf);
    if (breaks != 0) break;
  }
  scan.lone = lone;
  scan.lines = lines;
  scan.line_end_bytes = lines + cr_lfs;
  return scan;
}

// The scan with the processor's population count, where it has one, and without.
[[gnu::target("popcnt")]] RunScan scan_run_popcount(const std::uint64_t* crs,
                                                    const std::uint64_t* lfs,
                                                    const std::uint64_t* stops, std::size_t start,
                                                    std::size_t limit, bool lf_is_data) {
  return lf_is_data ? scan_run<true, true>(crs, lfs, stops, start, limit)
                    : scan_run<true, false>(crs, lfs, stops, start, limit);
}

RunScan scan_run_plain(const std::uint64_t* crs, const std::uint64_t* lfs,
                       const std::uint64_t* stops, std::size_t start, std::size_t limit,
                       bool lf_is_data) {
  return lf_is_data ? scan_run<false, true>(crs, lfs, stops, start, limit)
                    : scan_run<false, false>(crs, lfs, stops, start, limit);
}

const bool has_popcount = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") != 0;
}();

}  // namespace

LineReader::LineReader(RunContext& run, std::size_t block_bytes)
    : run_(run),
      block_size_(block_bytes),
      carry_limit_(std::min(block_bytes, kMaxCarry)),
      // Room for the carried bytes, ending where a cache line starts, and a
      // whole read after them; the block itself starts a cache line too.
      storage_(std::make_unique_for_overwrite<std::uint8_t[]>(block_bytes + carry_limit_ +
                                                              std::size_t{128})),
      block_(storage_.get() + (64 - reinterpret_cast<std::uintptr_t>(storage_.get()) % 64)),
      stops_(std::make_unique<std::uint64_t[]>((block_bytes + carry_limit_) / 64 + 4)),
      crs_(std::make_unique<std::uint64_t[]>((block_bytes + carry_limit_) / 64 + 4)),
      lfs_(std::make_unique<std::uint64_t[]>((block_bytes + carry_limit_) / 64 + 4)) {}

LineReader::~LineReader() {
  close_quietly();
}

void LineReader::open(platform::DosFiles& files, ByteView dos_name) {
  platform::OpenResult result;
  for (;;) {
    result = files.open_read(ByteString(dos_name));
    if (result.error != platform::DosError::interrupted) break;
    stop_if_signalled(run_.signals);
  }
  if (result.error != platform::DosError::none) {
    fail(input_open_error(result.error), Site::input_open, result.error, result.os_error);
  }
  opened(result.handle);
  if (run_.io.file_kind(handle_) == platform::FileKind::character_device) {
    device_ = true;
    block_size_ = 1;
    if (run_.io.set_raw(handle_) != platform::DosError::none)
      fail(kErrHardware, Site::input_device);
  }
}

void LineReader::attach(platform::FileHandle handle) {
  opened(handle);
}

void LineReader::attach_bytes(ByteString bytes) {
  memory_ = std::move(bytes);
  memory_pos_ = 0;
  from_memory_ = true;
  open_ = true;
}

void LineReader::attach_source(std::unique_ptr<ByteSource> source) {
  source_ = std::move(source);
  from_memory_ = true;
  open_ = true;
}

void LineReader::opened(platform::FileHandle handle) {
  handle_ = handle;
  open_ = true;
  reads_may_wait_ = run_.io.reads_may_wait(handle_);
}

platform::IoResult LineReader::read_from_memory(std::uint8_t* to, std::size_t size) {
  platform::IoResult result;
  if (source_) {
    result.count = source_->read(to, size);
    return result;
  }
  result.count = std::min(size, memory_.size() - memory_pos_);
  std::memcpy(to, memory_.data() + memory_pos_, result.count);
  memory_pos_ += result.count;
  return result;
}

bool LineReader::fill_block() {
  if (end_of_file_) {
    count_ = pos_ = 0;
    return false;
  }
  if (observer_) observer_->before_read(reads_may_wait_);
  for (;;) {
    const platform::IoResult result = read_into(block_, block_size_);
    if (result.error == platform::DosError::interrupted) {
      stop_if_signalled(run_.signals);
      continue;
    }
    if (result.error != platform::DosError::none) {
      fail(read_error(result.error), Site::input_read, result.error, result.os_error);
    }
    count_ = result.count;
    pos_ = 0;
    bytes_read_ += count_;
    mark_stops();
    return count_ > 0;
  }
}

platform::IoResult LineReader::read_again(std::uint8_t* to, std::size_t size,
                                          platform::IoResult failed) {
  for (platform::IoResult result = failed;; result = read_into(to, size)) {
    if (result.error == platform::DosError::none) return result;
    if (result.error != platform::DosError::interrupted) {
      fail(read_error(result.error), Site::input_read, result.error, result.os_error);
    }
    stop_if_signalled(run_.signals);
  }
}

bool LineReader::carried_read(std::size_t read_at, std::size_t count) {
  // Nothing came: the file has ended, and the next take finds the end of
  // the data after the carried bytes without reading again.
  if (count == 0) end_of_file_ = true;
  count_ += count;
  bytes_read_ += count;
  // The carried bytes hold no stop: only the bytes read are marked. The
  // words before the carried bytes' are never looked at again.
  const std::size_t first = read_at / 64;
  const std::size_t words = (count_ + 63) / 64;
  // Mostly a single word, which a loop would clear with three calls.
  if (const std::size_t from = pos_ / 64; first - from == 1) {
    stops_[from] = crs_[from] = lfs_[from] = 0;
  } else {
    for (std::size_t w = from; w < first; ++w) stops_[w] = crs_[w] = lfs_[w] = 0;
  }
  stop_bits(block_ + read_at, count, !device_, stops_.get() + first, crs_.get() + first,
            lfs_.get() + first);
  stops_[words] = stops_[words + 1] = 0;
  return count > 0;
}

void LineReader::mark_stops() {
  const std::size_t words = (count_ + 63) / 64;
  stop_bits(block_, count_, !device_, stops_.get(), crs_.get(), lfs_.get());
  stops_[words] = stops_[words + 1] = 0;
}

bool LineReader::read_ahead() {
  if (end_of_file_ || count_ >= block_size_) return false;
  if (pos_ == count_) count_ = pos_ = 0;
  if (observer_) observer_->before_read(reads_may_wait_);
  for (;;) {
    const platform::IoResult result = read_into(block_ + count_, block_size_ - count_);
    if (result.error == platform::DosError::interrupted) {
      stop_if_signalled(run_.signals);
      continue;
    }
    if (result.error != platform::DosError::none) {
      fail(read_error(result.error), Site::input_read, result.error);
    }
    if (result.count == 0) {
      end_of_file_ = true;
      return false;
    }
    count_ += result.count;
    bytes_read_ += result.count;
    mark_stops();
    return true;
  }
}

bool LineReader::take(std::uint8_t& byte) {
  if (lf_may_follow_) {
    lf_may_follow_ = false;
    if (!take_from_block(byte)) return false;
    if (byte != kLf) return true;
  }
  return take_from_block(byte);
}

bool LineReader::take_from_block(std::uint8_t& byte) {
  if (end_of_data_) return false;
  if (pos_ == count_ && !fill_block()) {
    end_of_data_ = true;
    return false;
  }
  byte = block_[pos_++];
  if (byte == kCtrlZ && !device_) {
    give_back();  // it stays the next byte, and is never read
    end_of_data_ = true;
    return false;
  }
  return true;
}

void LineReader::check_growth(std::size_t new_length) {
  // The string memory runs out before the line limit of 32,766 bytes is met.
  if (new_length > kMaxLine) fail(kErrStringMemory, Site::input_memory);
}

void LineReader::append_run(std::uint8_t* line, std::size_t& length, std::size_t run) {
  // A line that goes out in pieces takes what fits into this piece.
  if (!run_.whole_lines && run > kMaxLine - length) run = kMaxLine - length;
  check_growth(length + run);
  std::memcpy(line + length, block_ + pos_, run);
  length += run;
  pos_ += run;
}

std::size_t LineReader::next_stop_far() const {
  // The two words next_stop looked at hold no stop from pos_ on.
  const std::size_t words = (count_ + 63) / 64;
  for (std::size_t word = pos_ / 64 + 2; word < words; ++word) {
    if (stops_[word] != 0)
      return word * 64 + static_cast<std::size_t>(__builtin_ctzll(stops_[word]));
  }
  return count_;
}

ByteView LineReader::read_line_by_bytes() {
  std::uint8_t* line = run_.pool.bytes.data();
  std::size_t length = 0;
  const bool resumed = continues_;
  bool after_lf = resumed && after_lf_;
  continues_ = false;
  line_ended_ = false;

  std::uint8_t byte = 0;
  if (!take(byte)) {
    // The data end right after a piece: that ends its line.
    if (resumed) return {};
    fail(kErrNoData, Site::no_data);
  }
  auto push = [&](std::uint8_t b) {
    check_growth(length + 1);
    line[length++] = b;
  };
  for (;;) {
    if (!after_lf) {
      if (ends_line(byte)) {
        lf_may_follow_ = byte == kCr;
        line_ended_ = true;
        break;
      }
      if (byte == kLf) {
        push(byte);
        after_lf = true;
      } else if (byte != kNul) {
        push(byte);
      }
    } else if (byte == kLf) {
      push(byte);
    } else if (byte == kNul) {
      after_lf = false;
    } else {
      push(byte);  // a CR here is data: LF CR ends no line
      after_lf = false;
    }
    if (!after_lf) {
      // Plain data up to the next byte that matters goes across in one piece.
      const std::size_t run = pos_ < count_ ? next_stop() - pos_ : 0;
      if (run > 0) append_run(line, length, run);
    }
    if (length == kMaxLine && !run_.whole_lines) {
      // The piece is full: it goes out, and the next call goes on with the line.
      continues_ = true;
      after_lf_ = after_lf;
      break;
    }
    if (!take(byte)) break;
  }
  return {reinterpret_cast<const char*>(line), length};
}

ByteView LineReader::take_lines(std::size_t max_bytes, std::size_t& lines, std::size_t& data_bytes,
                                bool& lone_ends) {
  lines = 0;
  data_bytes = 0;
  lone_ends = false;
  if (lf_may_follow_ || continues_ || end_of_data_ || pos_ >= count_) return {};
  if (max_bytes > kMaxLine) max_bytes = kMaxLine;
  const std::size_t start = pos_;
  const std::size_t limit = count_ - start < max_bytes ? count_ : start + max_bytes;
  // The run, found in the block's bit maps (see scan_run).
  const RunScan scan =
      has_popcount
          ? scan_run_popcount(crs_.get(), lfs_.get(), stops_.get(), start, limit, !lf_ends_line_)
          : scan_run_plain(crs_.get(), lfs_.get(), stops_.get(), start, limit, !lf_ends_line_);
  const bool lone = scan.lone;
  const std::size_t cut = scan.cut;
  std::size_t end = scan.end;
  lines = scan.lines;
  if (end == start) {
    lines = 0;
    return {};
  }
  // A CR's LF, where it follows inside the run, is part of its line end.
  if (!lone && end < cut && block_[end] == kLf) ++end;
  lone_ends = lone;
  pos_ = end;
  data_bytes = end - start - scan.line_end_bytes;
  // The line end last taken may still be CR alone, as read_line leaves it.
  lf_may_follow_ = block_[end - 1] == kCr;
  return {reinterpret_cast<const char*>(block_ + start), end - start};
}

bool LineReader::at_end_by_taking() {
  if (end_of_data_) return true;
  std::uint8_t byte = 0;
  if (!take(byte)) return true;
  give_back();
  return false;
}

ByteView LineReader::read_raw() {
  if (pos_ == count_ && !fill_block()) return {};
  const ByteView bytes(reinterpret_cast<const char*>(block_ + pos_), count_ - pos_);
  pos_ = count_;
  return bytes;
}

void LineReader::close() {
  if (!open_) return;
  open_ = false;
  if (from_memory_) return;
  const platform::DosError error = run_.io.close(handle_);
  if (error != platform::DosError::none) fail(file_error(error), Site::input_close, error);
}

void LineReader::close_quietly() {
  if (!open_) return;
  open_ = false;
  if (from_memory_) return;
  run_.io.close(handle_);
}
