// The portable form of the byte kernels: the same bytes on every processor.

#include "core/byte_kernels_parts.h"

namespace byte_kernels {

const KernelSet* scalar_kernel_set() {
  static constexpr KernelSet kSet{scalar_stop_bits, scalar_ascii_run, scalar_first_break,
                                  scalar_translate, scalar_read_forms};
  return &kSet;
}

}  // namespace byte_kernels
