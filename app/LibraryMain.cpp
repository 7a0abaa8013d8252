// Library load and unload of libKwEngine.so: the module set-up runs before the loader
// returns to the caller of dlopen, and its clean-up when the library is unloaded.
#include "app/UnitInit.h"

extern "C" int __cxa_atexit(void (*func)(void*), void* arg, void* dso);
extern "C" void* __dso_handle;

namespace {

void LibraryUnload(void*) { kw::FinalizeProgramUnits(); }

// The build links this object last, so every other module's globals are constructed by now. The
// clean-up is registered for this library after their destructors and therefore runs before
// them (at exit and at dlclose alike), while the objects it clears still exist.
__attribute__((constructor)) void LibraryLoad() {
  kw::InitializeProgramUnits();
  __cxa_atexit(LibraryUnload, nullptr, &__dso_handle);
}

}  // namespace
