// Loading shared objects at run time and finding their entry points by name.
//
// Only absolute paths are accepted: a bare or relative name would let the system's search
// path or the current folder decide which code runs.
#pragma once

#include <string>

namespace kw {

using TLibHandle = void*;

// Loads the shared object at an absolute path (all symbols bound now, kept local to it).
// Returns null for a relative path or when loading fails (DynLibLastError tells why).
TLibHandle DynLibLoad(const std::string& absolutePath);
// The address of an exported symbol, null when the handle is null or the symbol is missing.
void* DynLibSymbol(TLibHandle lib, const char* name);
// Drops one reference to the library; a null handle is ignored.
void DynLibFree(TLibHandle lib);
// The loader's text for the last failure on this thread, empty when there is none.
std::string DynLibLastError();

// The canonical path of the shared object or executable that contains the address (one of
// our own functions gives the program's own binary); empty when it cannot be found.
std::string ModulePathOf(const void* address);

}  // namespace kw
