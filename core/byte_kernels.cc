#include "core/byte_kernels.h"

#include "chars/cp437.h"
#include "core/byte_kernels_parts.h"
#include "core/translation_cache.h"

namespace {

// The code page 437 byte of each 2-byte UTF-8 form and of each 3-byte form
// that starts with E2 (where all of code page 437's 3-byte characters lie), by
// the payload bits of its bytes (see scalar_form_byte): entries 0 to 2047 the
// code points below 0x800, from 2048 on those from 0x2000 to 0x2FFF. 0 where
// code page 437 has no such character.
struct Cp437Forms {
  std::uint8_t byte[2048 + 4096];
};

constexpr Cp437Forms make_cp437_forms() {
  Cp437Forms t{};
  for (char32_t cp = 0x80; cp < 0x800; ++cp) t.byte[cp] = cp437_byte_for(cp);
  for (char32_t low = 0; low < 0x1000; ++low) t.byte[2048 + low] = cp437_byte_for(0x2000 + low);
  return t;
}

constexpr Cp437Forms kCp437Forms = make_cp437_forms();

using byte_kernels::FormPages;
using byte_kernels::KernelSet;
using byte_kernels::kFormPages;

// Where page key `key`'s 64 entries start in kCp437Forms (see FormPages), or
// -1 for a key that is no page: keys 0x42 to 0x5F are those of the 2-byte
// leads C2 to DF (entries from 64 times their payload bits on), keys 0 to 63
// those of the second bytes of E2 forms (from 2048 on).
constexpr int page_start(std::size_t key) {
  if (key < 64) return static_cast<int>(2048 + key * 64);
  if (key >= 0x42 && key <= 0x5F) return static_cast<int>((key & 0x1F) * 64);
  return -1;
}

constexpr bool page_used(std::size_t key) {
  const int start = page_start(key);
  if (start < 0) return false;
  for (std::size_t e = 0; e < 64; ++e) {
    if (kCp437Forms.byte[static_cast<std::size_t>(start) + e] != 0) return true;
  }
  return false;
}

constexpr std::size_t count_used_pages() {
  std::size_t used = 0;
  for (std::size_t key = 0; key < 128; ++key) used += page_used(key) ? 1 : 0;
  return used;
}

// With page 0 for the keys of no character.
static_assert(count_used_pages() + 1 <= kFormPages,
              "the 512-bit UTF-8 reading needs a page more for code page 437's characters");

constexpr FormPages make_cp437_pages() {
  FormPages t{};
  std::uint8_t next = 1;
  for (std::size_t key = 0; key < 128; ++key) {
    if (!page_used(key)) continue;
    const auto start = static_cast<std::size_t>(page_start(key));
    for (std::size_t e = 0; e < 64; ++e) t.entry[next][e] = kCp437Forms.byte[start + e];
    t.page_code[key] = static_cast<std::uint8_t>((next & 1) << 6 | next >> 1);
    ++next;
  }
  return t;
}

constexpr FormPages kCp437Pages = make_cp437_pages();

// The 512-bit reading of the forms, over kCp437Pages.
std::size_t avx512_read_forms(const std::uint8_t* forms, const std::uint8_t* p, std::size_t n,
                              std::uint8_t* out, std::size_t& written) {
  static const byte_kernels::FormsByPagesFn kernel = byte_kernels::avx512_read_forms_kernel();
  return kernel(kCp437Pages, forms, p, n, out, written);
}

// The 256-bit kernels with the 512-bit reading of the forms; nullptr where
// either is missing from this build.
const KernelSet* avx512_set() {
  static const KernelSet* const set = []() -> const KernelSet* {
    const KernelSet* avx2 = byte_kernels::avx2_kernel_set();
    if (avx2 == nullptr || byte_kernels::avx512_read_forms_kernel() == nullptr) return nullptr;
    static KernelSet with_forms = *avx2;
    with_forms.read_forms = avx512_read_forms;
    return &with_forms;
  }();
  return set;
}

const KernelSet* built_set(KernelLevel level) {
  switch (level) {
    case KernelLevel::avx512:
      return avx512_set();
    case KernelLevel::avx2:
      return byte_kernels::avx2_kernel_set();
    case KernelLevel::sse2:
      return byte_kernels::sse2_kernel_set();
    case KernelLevel::scalar:
      break;
  }
  return byte_kernels::scalar_kernel_set();
}

bool processor_has(KernelLevel level) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  switch (level) {
    case KernelLevel::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
             __builtin_cpu_supports("avx512vbmi2");
    case KernelLevel::avx2:
      return __builtin_cpu_supports("avx2");
    case KernelLevel::sse2:
      return __builtin_cpu_supports("sse2");
    case KernelLevel::scalar:
      return true;
  }
  return false;
#else
  return level == KernelLevel::scalar;
#endif
}

KernelLevel find_best_level() {
  // A processor with AVX-512 has AVX2, and one with AVX2 the 128-bit
  // instructions.
  for (const KernelLevel level : {KernelLevel::avx512, KernelLevel::avx2, KernelLevel::sse2}) {
    if (built_set(level) != nullptr && processor_has(level)) return level;
  }
  return KernelLevel::scalar;
}

// Asked once; the answer holds for the whole run.
const KernelSet& active_set() {
  static const KernelSet* const set = built_set(best_kernel_level());
  return *set;
}

const KernelSet& set_at(KernelLevel level) {
  const KernelSet* set = level <= best_kernel_level() ? built_set(level) : nullptr;
  return set != nullptr ? *set : active_set();
}

}  // namespace

KernelLevel best_kernel_level() {
  static const KernelLevel level = find_best_level();
  return level;
}

const char* kernel_level_name(KernelLevel level) {
  switch (level) {
    case KernelLevel::avx512:
      return "avx512";
    case KernelLevel::avx2:
      return "avx2";
    case KernelLevel::sse2:
      return "sse2";
    case KernelLevel::scalar:
      break;
  }
  return "scalar";
}

void stop_bits(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops, std::uint64_t* bits,
               std::uint64_t* cr_bits, std::uint64_t* lf_bits) {
  active_set().stop_bits(p, n, ctrl_z_stops, bits, cr_bits, lf_bits);
}

std::size_t ascii_run(const std::uint8_t* p, std::size_t n) {
  return active_set().ascii_run(p, n);
}

std::size_t first_break(const std::uint8_t* p, std::size_t n, ByteBreaks breaks) {
  if (breaks.all) return 0;
  return active_set().first_break(p, n, breaks);
}

std::size_t translate_bytes(const TranslationCache& cache, const std::uint8_t* in, std::size_t n,
                            std::uint8_t* out) {
  return active_set().translate(cache.kernel_tables(), in, n, out);
}

void stop_bits_at(KernelLevel level, const std::uint8_t* p, std::size_t n, bool ctrl_z_stops,
                  std::uint64_t* bits, std::uint64_t* cr_bits, std::uint64_t* lf_bits) {
  set_at(level).stop_bits(p, n, ctrl_z_stops, bits, cr_bits, lf_bits);
}

std::size_t ascii_run_at(KernelLevel level, const std::uint8_t* p, std::size_t n) {
  return set_at(level).ascii_run(p, n);
}

std::size_t first_break_at(KernelLevel level, const std::uint8_t* p, std::size_t n,
                           ByteBreaks breaks) {
  if (breaks.all) return 0;
  return set_at(level).first_break(p, n, breaks);
}

std::size_t translate_bytes_at(KernelLevel level, const TranslationCache& cache,
                               const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  return set_at(level).translate(cache.kernel_tables(), in, n, out);
}

std::size_t read_cp437_forms(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                             std::size_t& written) {
  return active_set().read_forms(kCp437Forms.byte, p, n, out, written);
}

std::size_t read_cp437_forms_at(KernelLevel level, const std::uint8_t* p, std::size_t n,
                                std::uint8_t* out, std::size_t& written) {
  return set_at(level).read_forms(kCp437Forms.byte, p, n, out, written);
}
