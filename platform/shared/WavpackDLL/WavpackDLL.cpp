// The WavPack library under the program's name for it. Its entries are libwavpack's own: a
// lookup by name in this library also searches the libraries it depends on.
#include <wavpack/wavpack.h>

// The one entry of its own keeps the dependency on libwavpack in the link.
extern "C" __attribute__((visibility("default"))) const char* WavpackDLLVersion() {
  return WavpackGetLibraryVersionString();
}
