#include "core/byte_kernels.h"

#include "core/byte_kernels_parts.h"
#include "core/translation_cache.h"

namespace {

using byte_kernels::KernelSet;

const KernelSet* built_set(KernelLevel level) {
  switch (level) {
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
  // A processor with AVX2 has the 128-bit instructions too.
  for (const KernelLevel level : {KernelLevel::avx2, KernelLevel::sse2}) {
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
