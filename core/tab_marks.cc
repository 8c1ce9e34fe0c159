#include "core/tab_marks.h"

#include "core/tab_marks_parts.h"

namespace {

using tab_marks_forms::TabMarksFn;

void scalar_tab_marks(const std::uint8_t* p, std::size_t n, bool later, const TabMarks& marks) {
  tab_marks_forms::scalar_tab_marks_from(p, n, later, marks, 0);
}

// The form of a level: the widest this file has at or below it.
TabMarksFn form_at(KernelLevel level) {
  if (level >= KernelLevel::avx2) {
    if (const TabMarksFn f = tab_marks_forms::avx2_tab_marks(); f != nullptr) return f;
  }
  if (level >= KernelLevel::sse2) {
    if (const TabMarksFn f = tab_marks_forms::sse2_tab_marks(); f != nullptr) return f;
  }
  return scalar_tab_marks;
}

}  // namespace

void tab_marks(const std::uint8_t* p, std::size_t n, bool later, const TabMarks& marks) {
  // Asked once: the level holds for the whole run.
  static const TabMarksFn form = form_at(best_kernel_level());
  form(p, n, later, marks);
}

void tab_marks_at(KernelLevel level, const std::uint8_t* p, std::size_t n, bool later,
                  const TabMarks& marks) {
  form_at(level <= best_kernel_level() ? level : best_kernel_level())(p, n, later, marks);
}
