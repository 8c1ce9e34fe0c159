#pragma once

// Shared libraries loaded when a run first needs them rather than at the
// start, so that a run that never needs one does not carry its pages.

namespace platform {

/// The address of `symbol` in the shared library `file` (a name the dynamic
/// loader looks up, such as "libz.so.1"), the library loaded at the first call
/// and kept until the end; nullptr when either cannot be found.
void* library_symbol(const char* file, const char* symbol);

}  // namespace platform
