#pragma once

#include <vector>

#include "core/byte_kernels.h"

/// Every form of the kernels that this build and this processor have, the
/// scalar one first: the levels the tests hold to the scalar one.
inline std::vector<KernelLevel> available_kernel_levels() {
  std::vector<KernelLevel> out;
  for (const KernelLevel level :
       {KernelLevel::scalar, KernelLevel::sse2, KernelLevel::avx2, KernelLevel::avx512}) {
    if (level <= best_kernel_level()) out.push_back(level);
  }
  return out;
}
