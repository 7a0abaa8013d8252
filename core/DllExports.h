// The names a library file exports, read from its bytes: the file is mapped read-only and
// never loaded, and every offset is checked against the file.
#pragma once

#include <string>
#include <vector>

namespace kw {

// Clears the list, then adds the exported function names in the order of the file's table:
// for an ELF shared object the defined dynamic symbols that are code, weak or indirect
// functions (what nm -D --defined-only marks T, W and i); for a PE file the names of its
// export name table. A file that cannot be read, or has no such names, leaves it empty.
void ListDLLExports(const std::string& fileName, std::vector<std::string>& list);

}  // namespace kw
