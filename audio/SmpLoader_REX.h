// REX loops (".RX2", ".REX", ".RCY") through the format vendor's library, which has no form
// for this system: every load behaves as with the library missing.
#pragma once

#include <string>

namespace kw {

class TWAVSample;

// Binding results.
enum : int {
  kREXReady = 1,
  kREXNotFound = 103,
  kREXNotLoaded = 200,
};

// The library's binding: the library is never there.
int REXLoadDLL();
void REXUnloadDLL();
// Clears the sample; 5 (the only failure code) as the library cannot be bound.
int LoadREXFile(const std::string& fileName, TWAVSample& sample);

}  // namespace kw
