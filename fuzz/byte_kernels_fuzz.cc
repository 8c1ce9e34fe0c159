// Fuzzes the byte kernels: every form that this build and processor have must
// give, on any bytes, exactly what the scalar form gives, and that must be what
// the contracts say (the first stop byte; the profile's translate, byte by byte).
// Each buffer is an allocation of exactly its length, and the output one of
// exactly the room the contract asks for, so that the sanitizer catches a read
// or a write outside them.
//
// Input layout: the first two bytes choose the set-up, the rest are the bytes.
// Byte 0:
//   bits 0-2  with bit 0 of byte 1 as bit 3, the table: 0 kelvaro, control
//             codes converted; 1 kelvaro, left out; 2 dusmeri; 3 results of 0
//             to 8 bytes, those of 8 ending in bytes of their own; 4 results of
//             up to 10 bytes (too long for a word); 5 every byte one byte; 6
//             mostly one byte, every 16th byte none; 7 every byte dropped;
//             8 results of 0 to 7 bytes; 9, 10, 11 results of 0 to 8 bytes,
//             those of 8 all ending in '}', in 8, in 255; 12 the same, ending
//             in 7; 13 results of up to 16 bytes; 14 kelvaro's UTF-8 with
//             control codes as names; 15 kelvaro's, control codes converted,
//             with CR LF for CR, as runs of lines take it
//   bit 3     Ctrl-Z stops the line scan (stop_bits)
//   bits 4-7  where in the bytes the kernels start (0 to 15), so that every
//             alignment is met
// Byte 1: bit 0 as above; the other bits are not read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/byte_kernels.h"
#include "core/translation_cache.h"
#include "dusmeri/dusmeri_profile.h"
#include "kelvaro/charset_tables.h"
#include "kelvaro/kelvaro_profile.h"

namespace {

[[noreturn]] void fail(const char* what, KernelLevel level) {
  std::fprintf(stderr, "byte_kernels_fuzz: %s (%s)\n", what, kernel_level_name(level));
  std::abort();
}

using Translate = std::function<ByteString(std::uint8_t)>;

constexpr int kTables = 16;

// Results of b % `mod` bytes, each byte ~b, but the last of an 8-byte result
// `eighth`.
Translate lengths_up_to(int mod, int eighth) {
  return [mod, eighth](std::uint8_t b) {
    ByteString out(b % mod, static_cast<char>(~b));
    if (out.size() == 8) out.back() = static_cast<char>(eighth);
    return out;
  };
}

Translate table_translate(int table) {
  static kelvaro::ControlMode convert = kelvaro::ControlMode::convert;
  static kelvaro::ControlMode miss_out = kelvaro::ControlMode::miss_out;
  switch (table) {
    case 0:
      return kelvaro::make_profile(convert).translate;
    case 1:
      return kelvaro::make_profile(miss_out).translate;
    case 2:
      return dusmeri::make_profile().translate;
    case 3:
      return [](std::uint8_t b) { return ByteString(b % 9, static_cast<char>(~b)); };
    case 4:
      return [](std::uint8_t b) { return ByteString(b % 11, static_cast<char>(b)); };
    case 5:
      return [](std::uint8_t b) { return ByteString(1, static_cast<char>(b * 7 + 3)); };
    case 6:
      return [](std::uint8_t b) {
        return b % 16 == 5 ? ByteString() : ByteString(1, static_cast<char>(~b));
      };
    case 7:
      return [](std::uint8_t) { return ByteString(); };
    case 8:
      return lengths_up_to(8, 0);
    case 9:
      return lengths_up_to(9, '}');
    case 10:
      return lengths_up_to(9, 8);
    case 11:
      return lengths_up_to(9, 255);
    case 12:
      return lengths_up_to(9, 7);
    case 13:
      return lengths_up_to(17, 0);
    case 14:
      return [](std::uint8_t b) {
        kelvaro::IbmOutput output(kelvaro::ControlMode::convert);
        output.utf8 = true;
        return kelvaro::translate_cbm_char(b, output);
      };
    default:
      return [base = kelvaro::make_profile(convert).translate](std::uint8_t b) {
        if (b == 13) return ByteString("\r\n");
        if (b == 10) return ByteString();
        return base(b);
      };
  }
}

// The caches, built once: a fuzzer runs millions of inputs.
const TranslationCache& cache_of(int table) {
  static std::unique_ptr<TranslationCache> caches[kTables];
  if (!caches[table]) caches[table] = std::make_unique<TranslationCache>(table_translate(table));
  return *caches[table];
}

const std::vector<ByteString>& results_of(int table) {
  static std::vector<ByteString> results[kTables];
  if (results[table].empty()) {
    const Translate translate = table_translate(table);
    for (int b = 0; b < 256; ++b) results[table].push_back(translate(static_cast<std::uint8_t>(b)));
  }
  return results[table];
}

bool is_stop(std::uint8_t b, bool ctrl_z_stops) {
  return b == 13 || b == 10 || b == 0 || (b == 26 && ctrl_z_stops);
}

std::size_t reference_ascii_run(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 128) return i;
  }
  return n;
}

std::size_t reference_first_break(const std::uint8_t* p, std::size_t n, ByteBreaks breaks) {
  for (std::size_t i = 0; i < n; ++i) {
    if ((p[i] != 0 && (p[i] == breaks.a || p[i] == breaks.b)) || (breaks.high && p[i] >= 128)) {
      return i;
    }
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int table = (data[0] & 7) | (data[1] & 1) << 3;
  const bool ctrl_z_stops = (data[0] & 8) != 0;
  const std::size_t start = data[0] >> 4;
  if (size - 2 < start) return 0;
  const std::size_t n = size - 2 - start;
  // An allocation of its own, the start offset inside it.
  const std::vector<std::uint8_t> buffer(data + 2, data + size);
  const std::uint8_t* in = buffer.data() + start;

  const std::size_t want_ascii = reference_ascii_run(in, n);
  ByteString want;
  for (std::size_t i = 0; i < n; ++i) want += results_of(table)[in[i]];

  const TranslationCache& cache = cache_of(table);
  for (const KernelLevel level :
       {KernelLevel::scalar, KernelLevel::sse2, KernelLevel::avx2, KernelLevel::avx512}) {
    if (level > best_kernel_level()) break;
    std::vector<std::uint64_t> bits((n + 63) / 64, ~std::uint64_t{0});
    std::vector<std::uint64_t> crs(bits.size(), ~std::uint64_t{0});
    std::vector<std::uint64_t> lfs(bits.size(), ~std::uint64_t{0});
    stop_bits_at(level, in, n, ctrl_z_stops, bits.data(), crs.data(), lfs.data());
    for (std::size_t i = 0; i < bits.size() * 64; ++i) {
      if (((bits[i / 64] >> (i % 64)) & 1) != (i < n && is_stop(in[i], ctrl_z_stops) ? 1u : 0u)) {
        fail("stop_bits marks a byte wrongly", level);
      }
      if (((crs[i / 64] >> (i % 64)) & 1) != (i < n && in[i] == 13 ? 1u : 0u)) {
        fail("stop_bits marks a CR wrongly", level);
      }
      if (((lfs[i / 64] >> (i % 64)) & 1) != (i < n && in[i] == 10 ? 1u : 0u)) {
        fail("stop_bits marks an LF wrongly", level);
      }
    }
    if (ascii_run_at(level, in, n) != want_ascii) {
      fail("ascii_run misses the first byte from 128", level);
    }
    // ESC and TAB, as dusmeri's filter names them, and the first input byte
    // with them, with and without the bytes from 128 up.
    for (const ByteBreaks breaks :
         {ByteBreaks{.a = 27, .b = 9}, ByteBreaks{.a = 27, .high = true},
          ByteBreaks{.a = n > 0 ? in[0] : std::uint8_t{0}, .b = 9}, ByteBreaks{.high = true}}) {
      if (first_break_at(level, in, n, breaks) != reference_first_break(in, n, breaks)) {
        fail("first_break misses the first byte it names", level);
      }
    }
    std::vector<std::uint8_t> out(n * cache.max_length() + kTranslateSlack);
    const std::size_t length = translate_bytes_at(level, cache, in, n, out.data());
    if (length != want.size() ||
        ByteString(out.begin(), out.begin() + std::min(length, out.size())) != want) {
      fail("translate_bytes differs from the translation byte by byte", level);
    }
  }
  return 0;
}
