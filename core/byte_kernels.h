#pragma once

// The per-byte work of a conversion: finding where plain line data ends, where
// ASCII ends, and translating a line's bytes through the translation cache. Each has a portable
// scalar form and, on x86-64, vector forms in files of their own (compiled with
// their instruction sets), chosen once at run time by what the processor offers.
// Every form gives exactly the bytes of the scalar one.

#include <cstddef>
#include <cstdint>

class TranslationCache;

/// Marks every byte at which plain line data stops: bit i % 64 of bits[i / 64]
/// is set when p[i] is a CR (13), LF (10) or NUL (0) -- or a Ctrl-Z (26), when
/// ctrl_z_stops -- for i in [0, n); the other bits of those (n + 63) / 64 words
/// are cleared. So a block is scanned once and each line's end is then found
/// by a bit search. Reads nothing outside p[0, n).
/// Besides, the same bits of the CR bytes alone in `cr_bits` and of the LF
/// bytes alone in `lf_bits` (each (n + 63) / 64 words), so that the line ends
/// of a run of lines are counted a word at a time.
void stop_bits(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops, std::uint64_t* bits,
               std::uint64_t* cr_bits, std::uint64_t* lf_bits);

/// Index of the first byte of p[0, n) from 128 up (one that is no ASCII), or n
/// when there is none: the run that UTF-8 reading takes whole. Reads nothing
/// outside p[0, n).
std::size_t ascii_run(const std::uint8_t* p, std::size_t n);

/// The bytes that keep a line from a plain table (see LineTranslator's
/// table_breaks): up to two byte values, 0 for none (NUL never reaches a line),
/// and, where `high`, every byte from 128 up; or, where `all`, every byte.
struct ByteBreaks {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  bool high = false;
  bool all = false;
  bool any() const { return a != 0 || b != 0 || high || all; }
};

/// Index of the first byte of p[0, n) that `breaks` names, or n when there is
/// none. Reads nothing outside p[0, n).
std::size_t first_break(const std::uint8_t* p, std::size_t n, ByteBreaks breaks);

/// Room that translate_bytes may write past the end of its output: its stores
/// are whole words and vectors, and bytes past the returned length are scratch.
inline constexpr std::size_t kTranslateSlack = 64;

/// Writes the translations of in[0, n) through `cache`, in order, to `out` and
/// returns their total length. `out` must have room for
/// n * cache.max_length() + kTranslateSlack bytes and must not overlap `in`.
/// Reads nothing outside in[0, n).
std::size_t translate_bytes(const TranslationCache& cache, const std::uint8_t* in, std::size_t n,
                            std::uint8_t* out);

/// Room that read_cp437_forms may write past the end of its output: its copies
/// of ASCII are whole vectors, and bytes past the returned length are scratch.
inline constexpr std::size_t kFormsSlack = 32;

/// Reads UTF-8 into code page 437 bytes, one byte for each character, as far
/// as every character is one that the quick reading takes: ASCII, copied as it
/// is, or, with at least three bytes of p[0, n) from its start on, a 2-byte
/// form (lead C2 to DF) or a 3-byte form with lead E2 whose character code page
/// 437 holds. Stops at the first other character (any other form, one cut
/// short, a lone continuation byte), which needs the full reading. Returns the
/// bytes read and sets `written` to the bytes written to `out`, which must have
/// room for n + kFormsSlack bytes. Reads nothing outside p[0, n).
std::size_t read_cp437_forms(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                             std::size_t& written);

/// The forms of the kernels, from the portable one up. `sse2` and `avx2` are the
/// 128-bit and 256-bit forms of the scans (stop_bits, ascii_run, first_break)
/// and of the UTF-8 reading (read_cp437_forms); the translation of every form
/// is the scalar table look-up, which measures faster than the vector
/// translations tried. `avx512` (AVX-512 BW, VL, VBMI and VBMI2) reads UTF-8
/// 64 bytes at a time with no step per character, and has the 256-bit scans.
enum class KernelLevel { scalar, sse2, avx2, avx512 };

/// The best form that both this build and the processor have; every level
/// below it is there too.
KernelLevel best_kernel_level();
/// "scalar", "sse2", "avx2" or "avx512".
const char* kernel_level_name(KernelLevel level);

/// stop_bits, ascii_run, first_break, translate_bytes and read_cp437_forms in
/// one given form, for tests and benchmarks. A level above best_kernel_level()
/// runs as best_kernel_level().
void stop_bits_at(KernelLevel level, const std::uint8_t* p, std::size_t n, bool ctrl_z_stops,
                  std::uint64_t* bits, std::uint64_t* cr_bits, std::uint64_t* lf_bits);
std::size_t ascii_run_at(KernelLevel level, const std::uint8_t* p, std::size_t n);
std::size_t first_break_at(KernelLevel level, const std::uint8_t* p, std::size_t n,
                           ByteBreaks breaks);
std::size_t translate_bytes_at(KernelLevel level, const TranslationCache& cache,
                               const std::uint8_t* in, std::size_t n, std::uint8_t* out);
std::size_t read_cp437_forms_at(KernelLevel level, const std::uint8_t* p, std::size_t n,
                                std::uint8_t* out, std::size_t& written);

/// How the translation kernels read a table: the cheapest form that holds
/// every result, chosen when the table is made.
enum class TranslateForm : std::uint8_t {
  /// Every result up to 3 bytes: as word7, but in `word4`, words of 4 bytes,
  /// whose stores cross a cache line less often.
  word3,
  /// Every result up to 7 bytes: `word[b]` holds it in its first bytes and its
  /// length in the top byte, so that a byte costs one load, a store of the
  /// whole word and an add.
  word7,
  /// Every result up to 8 bytes, and those of 8 all end in the same byte, from
  /// 8 up: `word[b]` as for word7, but the top byte of an 8-byte result is its
  /// own last byte, and so the length is the top byte less `length_bias` (that
  /// last byte less 8), which the top byte of every shorter result adds too.
  word8,
  /// Every result up to 8 bytes, but those of 8 end in different bytes, or in
  /// one below 8: `word[b]` holds the bytes, `short_length[b]` the length.
  word_and_length,
  /// Some result longer than 8 bytes: each copied from `data`.
  general,
};

/// The tables the translation kernels read, built by TranslationCache from the
/// results of all 256 byte values. Plain data, so that the kernels of every
/// instruction set read them without sharing any code.
struct TranslateTables {
  TranslateForm form = TranslateForm::general;
  std::uint8_t length_bias = 0;
  /// Whether some byte has no result; if so, that byte in every byte of
  /// `empty_bytes`.
  bool has_empty = false;
  std::uint64_t empty_bytes = 0;
  /// Per byte, for the word forms: its result as the first bytes of an 8-byte
  /// word (in memory order), to be stored whole and advanced over by its
  /// length; the top byte as `form` says.
  std::uint64_t word[256];
  /// The same for word3, where every result has 3 bytes or fewer.
  std::uint32_t word4[256];
  std::uint8_t short_length[256];
  /// Every result: `length[b]` bytes at `data + offset[b]`.
  const char* data = nullptr;
  const std::uint32_t* offset = nullptr;
  const std::uint32_t* length = nullptr;
};
