#include <dlfcn.h>

#include "platform/shared_library.h"

namespace platform {

void* library_symbol(const char* file, const char* symbol) {
  // A library already loaded is only counted again; it is never closed.
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return dlsym(library, symbol);
}

}  // namespace platform
