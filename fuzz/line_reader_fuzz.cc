// Fuzzes the conversion loop: the input file is cut into lines by LineReader,
// each line is translated through the run's TranslationCache and written by a
// LineWriter, exactly as a run does it, over the in-memory platform. A second,
// deliberately plain reader written straight from the line rules (take a byte,
// give it back, two modes) predicts every line, the status the run ends with
// and the bytes the output file must hold; any difference aborts.
//
// Input layout: the first two bytes choose the set-up, the rest is the input file.
//   bits 0-1  0: kelvaro, control codes converted; 1: kelvaro, left out;
//             2: dusmeri; 3: a made-up profile that gives each byte b as
//             b % 11 copies of itself, line end LF (results longer than any
//             real profile's, and byte 26, which no real profile writes)
//   bits 2-3  bytes per read of the platform: all it asks for, 1, 7 or 500
//   bit 4     the input file is a character device
//   bit 5     the output file is a character device
//   bits 6-7  1: reading fails at offset N; 2: the disk holds only N bytes;
//             N is the next two bytes (little-endian), and for a read failure
//             N % 3 picks the refusal (hardware, sharing conflict, access)
// Second byte:
//   bit 0     a lone LF ends a line too (the command line's rule for PC text)
//   bit 1     the run's own translation as the programs give it, so that the
//             loop takes its fast paths; the lines themselves are then not
//             seen one by one, only the file, the status and the dots
//   bit 2     blocks of 64 KiB, the command line's, for the reader and the
//             writer (512 bytes otherwise, the dialogue's)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion_run.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/progress_ticker.h"
#include "core/string_pool.h"
#include "core/translation_cache.h"
#include "dialogue/program_end.h"
#include "dialogue/session.h"
#include "dusmeri/dusmeri_profile.h"
#include "kelvaro/kelvaro_profile.h"
#include "platform/fake_platform.h"

namespace {

using platform::DosError;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line_reader_fuzz: invariant broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kMaxInputLine = 32'766;
// A line read may fill at most half the string memory of 65,520 bytes, since
// each growth holds the old and the new string: error 14 comes first.
constexpr std::size_t kMaxReadLine = (65'520 - 1) / 2;
constexpr std::size_t kMaxOutputLine = 32'767;

enum class Fault { none, read_fails, disk_full };

struct Setup {
  int program = 0;  // 0 kelvaro convert, 1 kelvaro miss out, 2 dusmeri, 3 stretching
  std::size_t read_chunk = kNone;
  bool input_device = false;
  bool output_device = false;
  Fault fault = Fault::none;
  std::size_t fault_at = kNone;
  DosError read_error = DosError::io_error;
  int read_status = 57;  // the run-time error of that refusal
  bool lf_ends_line = false;
  bool fast_paths = false;
  std::size_t block_bytes = 512;
  ByteString file;
};

Setup parse(const std::uint8_t* data, std::size_t size) {
  Setup s;
  if (size == 0) return s;
  const std::uint8_t config = data[0];
  std::size_t used = 1;
  if (used < size) {
    s.lf_ends_line = (data[used] & 1) != 0;
    s.fast_paths = (data[used] & 2) != 0;
    if ((data[used] & 4) != 0) s.block_bytes = 64 * 1024;
    ++used;
  }
  s.program = config & 3;
  constexpr std::size_t kChunks[] = {kNone, 1, 7, 500};
  s.read_chunk = kChunks[(config >> 2) & 3];
  s.input_device = (config & 0x10) != 0;
  s.output_device = (config & 0x20) != 0;
  const int fault = config >> 6;
  if (fault == 1 || fault == 2) {
    std::size_t n = 0;
    if (used < size) n |= data[used++];
    if (used < size) n |= static_cast<std::size_t>(data[used++]) << 8;
    s.fault = fault == 1 ? Fault::read_fails : Fault::disk_full;
    s.fault_at = n;
    constexpr DosError kErrors[] = {DosError::io_error, DosError::sharing_violation,
                                    DosError::access_denied};
    constexpr int kStatuses[] = {57, 70, 75};
    s.read_error = kErrors[n % 3];
    s.read_status = kStatuses[n % 3];
  }
  s.file.assign(reinterpret_cast<const char*>(data + used), size - used);
  // A read failure beyond the end of the file is never met.
  if (s.fault == Fault::read_fails && s.fault_at > s.file.size()) s.fault = Fault::none;
  return s;
}

RunProfile stretching_profile() {
  RunProfile p;
  p.translate = [](std::uint8_t b) { return ByteString(b % 11, static_cast<char>(b)); };
  p.line_end = "\n";
  return p;
}

// ---------------------------------------------------------------------------
// The reference: the line rules taken literally, one byte at a time.

struct Stop {
  int status;
};

class ReferenceReader {
 public:
  explicit ReferenceReader(const Setup& s) : s_(s) {}

  // Take a byte: none at the end of the data, which is the end of the file or,
  // for a disk file, the first byte 26, which stays unread. An LF right after a
  // line-ending CR belongs to that line end and is passed over here: the line
  // is complete at its CR and is handed out before the byte after it is read.
  bool take(std::uint8_t& byte) {
    if (lf_may_follow_) {
      lf_may_follow_ = false;
      if (!take_one(byte)) return false;
      if (byte != 10) return true;
    }
    return take_one(byte);
  }
  bool take_one(std::uint8_t& byte) {
    if (end_of_data_) return false;
    if (s_.fault == Fault::read_fails && pos_ == s_.fault_at) throw Stop{s_.read_status};
    if (pos_ == s_.file.size()) {
      end_of_data_ = true;
      return false;
    }
    byte = static_cast<std::uint8_t>(s_.file[pos_++]);
    if (byte == 26 && !s_.input_device) {
      --pos_;
      end_of_data_ = true;
      return false;
    }
    return true;
  }
  void give_back() { --pos_; }

  ByteString read_line() {
    std::uint8_t byte = 0;
    if (!take(byte)) throw Stop{62};
    ByteString line;
    auto append = [&line](std::uint8_t b) {
      if (line.size() == kMaxReadLine) throw Stop{14};
      line += static_cast<char>(b);
    };
    bool after_lf = false;
    for (;;) {
      if (!after_lf) {
        if (byte == 13) {
          lf_may_follow_ = true;
          return line;
        }
        if (byte == 10 && s_.lf_ends_line) return line;
        if (byte == 10) {
          append(byte);
          after_lf = true;
        } else if (byte != 0) {
          append(byte);
        }
      } else if (byte == 10) {
        append(byte);
      } else if (byte == 0) {
        after_lf = false;
      } else {
        append(byte);
        after_lf = false;
      }
      if (!take(byte)) return line;
    }
  }

  bool at_end() {
    if (end_of_data_) return true;
    std::uint8_t byte = 0;
    if (!take(byte)) return true;
    give_back();
    return false;
  }

 private:
  const Setup& s_;
  std::size_t pos_ = 0;
  bool lf_may_follow_ = false;
  bool end_of_data_ = false;
};

struct Expected {
  std::vector<ByteString> lines_read;  // every line read, the failing one included
  ByteString written;                  // the bytes of every completed output line
  int status = 0;
  bool status_5_or_14 = false;  // both limits passed at once: either may come first
  std::size_t ticks_min = 0;    // bytes handed to the translation
  std::size_t ticks_max = 0;
};

// The profile's translate asked for every byte value, straight, without the
// run's cache.
using Table = std::vector<ByteString>;
Table table_of(const RunProfile& profile) {
  Table t(256);
  for (int b = 0; b < 256; ++b) t[b] = profile.translate(static_cast<std::uint8_t>(b));
  return t;
}

ByteString translated(const Table& t, const ByteString& line) {
  ByteString out;
  for (char c : line) out += t[static_cast<std::uint8_t>(c)];
  return out;
}

Expected predict(const Setup& s, const RunProfile& profile, const Table& table) {
  Expected e;
  ReferenceReader reader(s);
  try {
    for (;;) {
      const ByteString line = reader.read_line();
      e.lines_read.push_back(line);
      ByteString out = translated(table, line);
      const bool too_long = out.size() > kMaxOutputLine;
      const bool no_memory = line.size() + out.size() > StringPool::kBytes;
      if (too_long || no_memory) {
        e.ticks_max = e.ticks_min + line.size();
        e.status_5_or_14 = too_long && no_memory;
        throw Stop{too_long ? 5 : 14};
      }
      e.ticks_min += line.size();
      out += profile.line_end;
      for (char c : out) {
        if (s.output_device && c == 26) continue;  // never written to a device
        e.written += c;
      }
      if (reader.at_end()) break;
    }
  } catch (const Stop& stop) {
    e.status = stop.status;
  }
  if (e.ticks_max < e.ticks_min) e.ticks_max = e.ticks_min;
  return e;
}

// ---------------------------------------------------------------------------
// The system under test.

struct Observed {
  std::vector<ByteString> lines_read;
  std::vector<ByteString> lines_translated;
  int status = -1;
};

const char* program_name(const Setup& s) {
  return s.program == 2 ? "DUSMERI" : "KELVARO";
}

bool has_nul(ByteView v) {
  return v.find('\0') != ByteView::npos;
}

// The run's own translation, with every line it is given and gives kept for the
// comparison.
class RecordingTranslator final : public LineTranslator {
 public:
  RecordingTranslator(const TranslationCache& cache, Observed& got) : inner_(cache), got_(got) {}
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override {
    check(line.size() <= kMaxReadLine && line.size() <= kMaxInputLine,
          "a line read is longer than the string memory allows");
    check(!has_nul(line), "a NUL byte reaches the translation");
    got_.lines_read.emplace_back(line);
    const ByteView out = inner_.translate(run, line, ticker);
    check(out.size() <= kMaxOutputLine, "an output line is longer than 32,767 bytes");
    got_.lines_translated.emplace_back(out);
    return out;
  }

 private:
  CachedLineTranslator inner_;
  Observed& got_;
};

void run(const Setup& s, const RunProfile& profile, platform::FakePlatform& os, Observed& got) {
  platform::FakeFile& input = os.add_file("IN.SEQ", s.file);
  input.device = s.input_device;
  input.read_chunk = s.read_chunk;
  if (s.fault == Fault::read_fails) {
    input.read_fails_after = s.fault_at;
    input.read_error = s.read_error;
  }
  os.create_as_device = s.output_device;

  auto session = std::make_unique<Session>(os, program_name(s));
  try {
    start_program(*session);
    try {
      session->console.open();
      const TranslationCache cache(profile.translate);
      RecordingTranslator recording(cache, got);
      CachedLineTranslator plain(cache);
      LineTranslator& translator = s.fast_paths ? static_cast<LineTranslator&>(plain) : recording;
      LineReader reader(*session, s.block_bytes);
      reader.open(session->dos_files, "IN.SEQ");
      reader.set_lf_ends_line(s.lf_ends_line);
      LineWriter writer(*session, s.block_bytes);
      writer.create(session->dos_files, "OUT.TXT", profile.line_end);
      if (s.fault == Fault::disk_full) os.files.at("OUT.TXT").capacity = s.fault_at;
      ProgressTicker ticker(session->console);
      convert_lines(*session, reader, translator, writer, &ticker);
      session->console.close();
      writer.close();
      reader.close();
      end_program(*session, kExitDone);
    } catch (const RunFailure& failure) {
      end_by_failure(*session, failure);
    }
  } catch (const platform::FakeExit& exit) {
    got.status = exit.status;
  }
}

std::size_t count_dots(const ByteString& console) {
  std::size_t n = 0;
  for (char c : console) {
    check(c == '.', "the console shows something other than dots");
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup s = parse(data, size);
  kelvaro::ControlMode mode =
      s.program == 1 ? kelvaro::ControlMode::miss_out : kelvaro::ControlMode::convert;
  const RunProfile profile = s.program == 3   ? stretching_profile()
                             : s.program == 2 ? dusmeri::make_profile()
                                              : kelvaro::make_profile(mode);

  const Table table = table_of(profile);
  const Expected want = predict(s, profile, table);
  platform::FakePlatform os;
  os.stdin_console = false;
  os.stdout_console = false;
  Observed got;
  run(s, profile, os, got);

  check(got.status >= 0, "the run returned without ending the program");
  check(os.open_handles() == 0, "a file is still open at the end of the program");
  // A full disk may end the run before the last line; every line read up to
  // there must still be the reference's.
  const bool stopped_by_disk = got.status == 61 && s.fault == Fault::disk_full;
  const bool lines_ok =
      s.fast_paths ? got.lines_read.empty()
      : stopped_by_disk
          ? got.lines_read.size() <= want.lines_read.size() &&
                std::equal(got.lines_read.begin(), got.lines_read.end(), want.lines_read.begin())
          : got.lines_read == want.lines_read;
  check(lines_ok, "the lines differ from the line rules");

  // Every line that was translated became the reference's translation of it.
  const std::size_t done_lines = got.lines_translated.size();
  check(done_lines <= got.lines_read.size(), "more lines translated than read");
  for (std::size_t i = 0; i < done_lines; ++i) {
    check(got.lines_translated[i] == translated(table, got.lines_read[i]),
          "a line's translation differs from translate");
  }

  const ByteString& file = os.contents("OUT.TXT");
  const bool disk_full = s.fault == Fault::disk_full && want.written.size() > s.fault_at;
  if (disk_full) {
    // The disk takes what fits; the run ends with error 61, or with the line's
    // own error when the bytes past the room were still in the block.
    check(got.status == 61 || (want.status != 0 && got.status == want.status),
          "a full disk did not end the run with error 61");
    check(file == want.written.substr(0, s.fault_at),
          "the output file does not hold what fitted on the disk");
  } else {
    const bool status_ok =
        got.status == want.status || (want.status_5_or_14 && (got.status == 5 || got.status == 14));
    if (!status_ok) {
      std::fprintf(stderr, "line_reader_fuzz: status %d, expected %d\n", got.status, want.status);
      fail("the run ended with an unexpected status");
    }
    check(file == want.written, "the output file is not exactly the completed lines");
  }

  if (got.status != 61) {
    const std::size_t dots = count_dots(os.console);
    check(dots >= want.ticks_min / ProgressTicker::kInterval &&
              dots <= want.ticks_max / ProgressTicker::kInterval,
          "the number of progress dots is wrong");
  }
  if (got.status == 0) {
    check(os.stdout_text.empty(), "a complete run printed a report");
  } else {
    char report[64];
    std::snprintf(report, sizeof report, "Error %02d occurred in module %s ", got.status,
                  program_name(s));
    check(os.stdout_text.find(report) != ByteString::npos, "the report names another error");
  }
  return 0;
}
