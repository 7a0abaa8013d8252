// Library load and unload of libKwEngine.so: the module set-up runs before the loader
// returns to the caller of dlopen, and its clean-up when the library is unloaded.
#include "core/UnitInit.h"

namespace {

__attribute__((constructor)) void LibraryLoad() { kw::InitializeUnits(); }
__attribute__((destructor)) void LibraryUnload() { kw::FinalizeUnits(); }

}  // namespace
