// Microbenchmarks of the per-byte path of a conversion, all in memory: the line
// reader over a large file of the fake platform, the translation of each line
// through the translation cache, the progress dots and the line writer into a
// file of the fake platform. The loop is that of run_conversion, without the
// dialogue and without the end of the program.
//
// The components are measured on their own too, so that a slow path can be
// pinned on the reader, the translation or the writer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chars/cp437.h"
#include "core/byte_kernels.h"
#include "core/conversion_run.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/progress_ticker.h"
#include "core/string_pool.h"
#include "core/translation_cache.h"
#include "dialogue/program_end.h"
#include "dialogue/session.h"
#include "dusmeri/dusmeri_profile.h"
#include "kelvaro/charset_tables.h"
#include "kelvaro/kelvaro_profile.h"
#include "platform/fake_platform.h"

namespace {

constexpr std::size_t kTextBytes = 8u << 20;
const ByteString kInput = "IN.TXT";
const ByteString kOutput = "OUT.TXT";

// Typical lines of 0 to 79 bytes: mostly small letters and spaces, some capitals,
// digits, graphics and control codes. The same seed gives the same text.
struct ByteClass {
  unsigned weight;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> range(int from, int to) {
  std::vector<std::uint8_t> out;
  for (int b = from; b <= to; ++b) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

std::vector<std::uint8_t> join(const std::vector<std::vector<std::uint8_t>>& parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<ByteClass>& cbm_classes() {
  static const std::vector<ByteClass> classes = {
      {56, range(65, 90)},
      {8, join({range(97, 122), range(193, 218)})},
      {16, {32}},
      {8, range(33, 63)},
      {8, join({range(91, 95), range(123, 127), range(160, 192), range(219, 255)})},
      {4, {5,   17,  18,  19,  20,  28,  29,  30,  31,  129, 133, 134, 135, 136, 137, 138, 139,
           140, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159}},
  };
  return classes;
}

const std::vector<ByteClass>& ibm_classes() {
  static const std::vector<ByteClass> classes = {
      {54, range(97, 122)}, {8, range(65, 90)},
      {16, {32}},           {8, join({range(33, 64), range(91, 96), range(123, 126)})},
      {6, range(128, 165)}, {5, range(179, 218)},
      {2, range(219, 223)}, {1, {9, 12}},
  };
  return classes;
}

ByteString make_text(std::uint32_t seed, const std::vector<ByteClass>& classes, ByteView line_end) {
  std::mt19937 rng(seed);
  unsigned total = 0;
  for (const auto& c : classes) total += c.weight;
  ByteString text;
  text.reserve(kTextBytes + 128);
  while (text.size() < kTextBytes) {
    const std::size_t length = rng() % 80;
    for (std::size_t i = 0; i < length; ++i) {
      unsigned x = rng() % total;
      for (const auto& c : classes) {
        if (x < c.weight) {
          text += static_cast<char>(c.bytes[rng() % c.bytes.size()]);
          break;
        }
        x -= c.weight;
      }
    }
    text += line_end;
  }
  text.resize(kTextBytes);
  return text;
}

const ByteString& cbm_text() {
  static const ByteString text = make_text(6401, cbm_classes(), "\r");
  return text;
}

const ByteString& ibm_text() {
  static const ByteString text = make_text(4370, ibm_classes(), "\r\n");
  return text;
}

// The worst cases: lines of nothing but control codes with brace names (5 to 8
// bytes each for kelvaro C), and of nothing but right and upper half blocks
// (three CBM bytes each).
const ByteString& control_text() {
  static const ByteString text = make_text(
      2600, {{1, {5, 17, 18, 19, 20, 28, 29, 30, 31, 144, 145, 146, 147, 148, 149, 150}}}, "\r");
  return text;
}

const ByteString& half_block_text() {
  static const ByteString text = make_text(2223, {{1, {222, 223}}}, "\r\n");
  return text;
}

// A session over the fake platform with the input file in it and the console
// open, as the run has it when the conversion starts.
struct Bench {
  explicit Bench(const ByteString& text) : session(os, "BENCH") {
    os.stdin_console = false;
    os.stdout_console = false;
    os.add_file(kInput, text);
    start_program(session);
    session.console.open();
  }

  // The output file is made anew for every pass, as the programs never write over
  // a file; its memory is kept from pass to pass so that the allocator stays out.
  void create_output(LineWriter& writer, ByteView line_end) {
    writer.create(os, kOutput, line_end);
    os.files.at(kOutput).data.swap(sink);
  }
  std::size_t drop_output() {
    sink.swap(os.files.at(kOutput).data);
    os.files.erase(kOutput);
    const std::size_t size = sink.size();
    sink.clear();
    os.console.clear();
    // The fake's note of the console at each read, which would otherwise grow
    // over every pass and be copied as it grows.
    os.console_at_read.clear();
    return size;
  }

  platform::FakePlatform os;
  Session session;
  ByteString sink;
};

void report(benchmark::State& state, std::size_t in_bytes, std::size_t out_bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in_bytes));
  state.counters["out/in"] = static_cast<double>(out_bytes) / static_cast<double>(in_bytes);
}

// The whole per-byte path: read, tick and translate, write, for every line.
void convert(benchmark::State& state, const ByteString& text, const RunProfile& profile) {
  Bench bench(text);
  const TranslationCache cache(profile.translate);
  CachedLineTranslator translator(cache);
  std::size_t out_bytes = 0;
  try {
    for (auto _ : state) {
      LineReader reader(bench.session);
      reader.open(bench.os, kInput);
      LineWriter writer(bench.session);
      bench.create_output(writer, profile.line_end);
      ProgressTicker ticker(bench.session.console);
      convert_lines(bench.session, reader, translator, writer, &ticker);
      writer.close();
      reader.close();
      out_bytes = bench.drop_output();
    }
  } catch (const platform::FakeExit& e) {
    state.SkipWithError(("the run ended with status " + std::to_string(e.status)).c_str());
    return;
  }
  report(state, text.size(), out_bytes);
}

void BM_ConvertKelvaroC(benchmark::State& state) {
  kelvaro::ControlMode mode = kelvaro::ControlMode::convert;
  convert(state, cbm_text(), kelvaro::make_profile(mode));
}
void BM_ConvertKelvaroM(benchmark::State& state) {
  kelvaro::ControlMode mode = kelvaro::ControlMode::miss_out;
  convert(state, cbm_text(), kelvaro::make_profile(mode));
}
void BM_ConvertDusmeri(benchmark::State& state) {
  convert(state, ibm_text(), dusmeri::make_profile());
}
BENCHMARK(BM_ConvertKelvaroC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertKelvaroM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDusmeri)->Unit(benchmark::kMillisecond);

// --- The components, on the kelvaro C case ---------------------------------

// The lines of the CBM text as the reader gives them, and their translations.
struct Lines {
  std::vector<ByteString> in;
  std::vector<ByteString> out;
  std::size_t in_bytes = 0;
};

const Lines& cbm_lines() {
  static const Lines lines = [] {
    Lines l;
    kelvaro::ControlMode mode = kelvaro::ControlMode::convert;
    const RunProfile profile = kelvaro::make_profile(mode);
    const TranslationCache cache(profile.translate);
    Bench bench(cbm_text());
    LineReader reader(bench.session);
    reader.open(bench.os, kInput);
    ProgressTicker ticker(bench.session.console);
    for (;;) {
      const ByteView line = reader.read_line();
      l.in.emplace_back(line);
      l.out.emplace_back(
          translate_line(cache, line, output_place(bench.session.pool, line.size()), &ticker));
      if (reader.at_end()) break;
    }
    reader.close();
    return l;
  }();
  return lines;
}

void BM_ReadLines(benchmark::State& state) {
  Bench bench(cbm_text());
  std::size_t lines = 0;
  for (auto _ : state) {
    LineReader reader(bench.session);
    reader.open(bench.os, kInput);
    lines = 0;
    for (;;) {
      const ByteView line = reader.read_line();
      benchmark::DoNotOptimize(line.data());
      ++lines;
      if (reader.at_end()) break;
    }
    reader.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cbm_text().size()));
  state.counters["lines"] = static_cast<double>(lines);
}

// Includes the copy of each line to the start of the string memory, where the
// reader leaves it.
void BM_TranslateLines(benchmark::State& state) {
  const Lines& lines = cbm_lines();
  kelvaro::ControlMode mode = kelvaro::ControlMode::convert;
  const RunProfile profile = kelvaro::make_profile(mode);
  const TranslationCache cache(profile.translate);
  Bench bench(cbm_text());
  auto* pool = reinterpret_cast<char*>(bench.session.pool.bytes.data());
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    ProgressTicker ticker(bench.session.console);
    out_bytes = 0;
    for (const ByteString& line : lines.in) {
      std::memcpy(pool, line.data(), line.size());
      const ByteView out = translate_line(cache, {pool, line.size()},
                                          output_place(bench.session.pool, line.size()), &ticker);
      benchmark::DoNotOptimize(out.data());
      out_bytes += out.size();
    }
    bench.os.console.clear();
  }
  report(state, cbm_text().size(), out_bytes);
}

void BM_WriteLines(benchmark::State& state) {
  const Lines& lines = cbm_lines();
  Bench bench(cbm_text());
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    LineWriter writer(bench.session);
    bench.create_output(writer, "\r\n");
    for (const ByteString& line : lines.out) writer.write_line(line);
    writer.close();
    out_bytes = bench.drop_output();
  }
  report(state, cbm_text().size(), out_bytes);
}

// The floor of the fake platform itself: the file copied in blocks of 512 bytes.
void BM_FakeBlockCopy(benchmark::State& state) {
  Bench bench(cbm_text());
  std::uint8_t block[512];
  for (auto _ : state) {
    const platform::FileHandle in = bench.os.open_read(kInput).handle;
    const platform::FileHandle out = bench.os.create_exclusive(kOutput).handle;
    bench.os.files.at(kOutput).data.swap(bench.sink);
    for (;;) {
      const platform::IoResult got = bench.os.read(in, block, sizeof block);
      if (got.count == 0) break;
      bench.os.write(out, block, got.count);
    }
    bench.os.close(in);
    bench.os.close(out);
    bench.drop_output();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cbm_text().size()));
}

// --- The byte kernels, in each form the processor has ---------------------

// The lines of a text, cut at CR and CR LF, as separate strings.
std::vector<ByteString> split_lines(const ByteString& text) {
  std::vector<ByteString> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    start = i + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

enum class Program { kelvaro_c, kelvaro_m, kelvaro_utf8, dusmeri };

RunProfile profile_of(Program program) {
  static kelvaro::ControlMode convert = kelvaro::ControlMode::convert;
  static kelvaro::ControlMode miss_out = kelvaro::ControlMode::miss_out;
  switch (program) {
    case Program::kelvaro_c:
      return kelvaro::make_profile(convert);
    case Program::kelvaro_m:
      return kelvaro::make_profile(miss_out);
    case Program::kelvaro_utf8: {
      // The command line's -u: UTF-8 with LF line ends, control codes as names.
      RunProfile profile = kelvaro::make_profile(convert);
      profile.translate = [](std::uint8_t k) {
        kelvaro::IbmOutput output(kelvaro::ControlMode::convert);
        output.utf8 = true;
        return kelvaro::translate_cbm_char(k, output);
      };
      // assign, not "= literal": GCC 12 warns falsely (-Wrestrict) of the inlined copy.
      profile.line_end.assign(1, '\n');
      return profile;
    }
    case Program::dusmeri:
      break;
  }
  return dusmeri::make_profile();
}

bool skip_unless_available(benchmark::State& state, KernelLevel level) {
  if (level <= best_kernel_level()) return false;
  state.SkipWithError("this processor or build lacks the instruction set");
  return true;
}

// translate_bytes line by line, as translate_line calls it.
void BM_TranslateBytes(benchmark::State& state, Program program, KernelLevel level) {
  if (skip_unless_available(state, level)) return;
  const ByteString& text = program == Program::dusmeri ? ibm_text() : cbm_text();
  static const std::vector<ByteString> cbm = split_lines(cbm_text());
  static const std::vector<ByteString> ibm = split_lines(ibm_text());
  const std::vector<ByteString>& lines = program == Program::dusmeri ? ibm : cbm;
  const RunProfile profile = profile_of(program);
  const TranslationCache cache(profile.translate);
  std::vector<std::uint8_t> out(StringPool::kBytes + StringPool::kSlack);
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    out_bytes = 0;
    for (const ByteString& line : lines) {
      out_bytes +=
          translate_bytes_at(level, cache, reinterpret_cast<const std::uint8_t*>(line.data()),
                             line.size(), out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, text.size(), out_bytes);
}

// translate_bytes over runs of whole lines with their line ends, as the
// conversion loop gives them on the command line and in the dialogue: the table
// in which CR gives the output's line end (and the LF of a CR LF nothing), each
// run as long as the writer's spill room takes at the table's longest result.
void BM_TranslateRuns(benchmark::State& state, Program program, KernelLevel level,
                      bool worst = false) {
  if (skip_unless_available(state, level)) return;
  const ByteString& text = program == Program::dusmeri ? (worst ? half_block_text() : ibm_text())
                                                       : (worst ? control_text() : cbm_text());
  const RunProfile profile = profile_of(program);
  const TranslationCache cache(profile.translate);
  const TranslationCache& table = cache.with_line_ends(profile.line_end, false);
  const std::size_t run = (LineWriter::kSpillBytes - profile.line_end.size()) /
                          std::max<std::size_t>(1, table.max_length());
  std::vector<std::uint8_t> out(LineWriter::kSpillBytes + kTranslateSlack);
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    out_bytes = 0;
    for (std::size_t i = 0; i < text.size(); i += run) {
      const std::size_t n = std::min(run, text.size() - i);
      out_bytes += translate_bytes_at(level, table, in + i, n, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, text.size(), out_bytes);
}

// --- The machine's floors, beside the figures above -------------------------

// Copying the bytes: the floor of any pass over them.
void BM_FloorMemcpy(benchmark::State& state) {
  const ByteString& text = cbm_text();
  std::vector<char> out(text.size());
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report(state, text.size(), text.size());
}

// A 256-entry table of one byte each, in 64 KiB blocks: the floor of a mapping
// whose results all have one byte (what tr does).
void BM_FloorTable(benchmark::State& state) {
  const ByteString& text = cbm_text();
  std::uint8_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b ^ 0x20);
  std::vector<std::uint8_t> out(64 << 10);
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  for (auto _ : state) {
    for (std::size_t i = 0; i < text.size(); i += out.size()) {
      const std::size_t n = std::min(out.size(), text.size() - i);
      for (std::size_t k = 0; k < n; ++k) out[k] = table[in[i + k]];
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, text.size(), text.size());
}

// kelvaro C's results, each stored as a whole 8-byte word and advanced over by
// its length, with no branch, in 64 KiB blocks: the floor of a mapping whose
// results have other lengths, byte by byte.
void BM_FloorExpand(benchmark::State& state) {
  const ByteString& text = cbm_text();
  const RunProfile profile = profile_of(Program::kelvaro_c);
  const TranslationCache cache(profile.translate);
  const std::uint64_t* packed = cache.packed_table();
  const std::uint8_t* lengths = cache.short_lengths();
  constexpr std::size_t kBlock = 64 << 10;
  std::vector<std::uint8_t> out(kBlock * cache.max_length() + 8);
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    out_bytes = 0;
    for (std::size_t i = 0; i < text.size(); i += kBlock) {
      const std::size_t n = std::min(kBlock, text.size() - i);
      std::uint8_t* o = out.data();
      for (std::size_t k = 0; k < n; ++k) {
        std::memcpy(o, &packed[in[i + k]], 8);
        o += lengths[in[i + k]];
      }
      out_bytes += static_cast<std::size_t>(o - out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, text.size(), out_bytes);
}

BENCHMARK(BM_FloorMemcpy);
BENCHMARK(BM_FloorTable);
BENCHMARK(BM_FloorExpand);

// stop_bits over a whole text in the command line's 64 KiB blocks, as the
// line reader uses it.
void BM_StopBits(benchmark::State& state, KernelLevel level) {
  if (skip_unless_available(state, level)) return;
  const auto* p = reinterpret_cast<const std::uint8_t*>(cbm_text().data());
  const std::size_t n = cbm_text().size();
  constexpr std::size_t kBlock = 64 << 10;
  std::vector<std::uint64_t> bits(kBlock / 64), crs(kBlock / 64), lfs(kBlock / 64);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; i += kBlock) {
      stop_bits_at(level, p + i, std::min(kBlock, n - i), true, bits.data(), crs.data(),
                   lfs.data());
      benchmark::DoNotOptimize(bits.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// ascii_run over UTF-8 text as dusmeri -u reads it: the IBM text's bytes from
// 128 on written as their two- and three-byte forms, run after run.
void BM_AsciiRun(benchmark::State& state, KernelLevel level) {
  if (skip_unless_available(state, level)) return;
  static const ByteString utf8 = [] {
    ByteString out;
    for (const char c : ibm_text()) {
      if (to_byte(c) < 128) {
        out += c;
      } else {
        out += "\xE2\x95\x90";
      }
    }
    return out;
  }();
  const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t n = utf8.size();
  for (auto _ : state) {
    std::size_t runs = 0;
    for (std::size_t i = 0; i < n; ++runs) i += ascii_run_at(level, p + i, n - i) + 1;
    benchmark::DoNotOptimize(runs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// read_cp437_forms over the IBM text written as UTF-8 (each byte from 128 up
// as the form of its character), in the pieces of a run of lines, as dusmeri
// -u reads it.
void BM_ReadCp437Forms(benchmark::State& state, KernelLevel level) {
  if (skip_unless_available(state, level)) return;
  static const ByteString utf8 = [] {
    ByteString out;
    for (const char c : ibm_text()) {
      if (to_byte(c) < 128) {
        out += c;
      } else {
        append_utf8(out, cp437_code_point(to_byte(c)));
      }
    }
    return out;
  }();
  const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t n = utf8.size();
  constexpr std::size_t kPiece = 32 << 10;
  std::vector<std::uint8_t> out(kPiece + kFormsSlack);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n;) {
      std::size_t written = 0;
      const std::size_t taken =
          read_cp437_forms_at(level, p + i, std::min(kPiece, n - i), out.data(), written);
      benchmark::DoNotOptimize(out.data());
      // A character the quick reading leaves is stepped over.
      i += taken == 0 ? 1 : taken;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// The translation has one form (the scalar table) at every level.
BENCHMARK_CAPTURE(BM_TranslateBytes, kelvaro_c, Program::kelvaro_c, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_TranslateBytes, kelvaro_m, Program::kelvaro_m, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_TranslateBytes, dusmeri, Program::dusmeri, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_TranslateRuns, kelvaro_c, Program::kelvaro_c, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_TranslateRuns, kelvaro_m, Program::kelvaro_m, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_TranslateRuns, kelvaro_utf8, Program::kelvaro_utf8, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_TranslateRuns, dusmeri, Program::dusmeri, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_TranslateRuns, worst_kelvaro_c, Program::kelvaro_c, KernelLevel::scalar, true);
BENCHMARK_CAPTURE(BM_TranslateRuns, worst_dusmeri, Program::dusmeri, KernelLevel::scalar, true);
BENCHMARK_CAPTURE(BM_StopBits, scalar, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_StopBits, sse2, KernelLevel::sse2);
BENCHMARK_CAPTURE(BM_StopBits, avx2, KernelLevel::avx2);
BENCHMARK_CAPTURE(BM_AsciiRun, scalar, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_AsciiRun, sse2, KernelLevel::sse2);
BENCHMARK_CAPTURE(BM_AsciiRun, avx2, KernelLevel::avx2);
BENCHMARK_CAPTURE(BM_ReadCp437Forms, scalar, KernelLevel::scalar);
BENCHMARK_CAPTURE(BM_ReadCp437Forms, sse2, KernelLevel::sse2);
BENCHMARK_CAPTURE(BM_ReadCp437Forms, avx2, KernelLevel::avx2);
BENCHMARK_CAPTURE(BM_ReadCp437Forms, avx512, KernelLevel::avx512);

BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FakeBlockCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
