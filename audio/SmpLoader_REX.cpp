#include "audio/SmpLoader_REX.h"

#include "audio/WAVSample.h"

namespace kw {

// The vendor's library is proprietary and undocumented; no build of it exists here, so the
// binding reports it as not found and never looks for a file of that name.
int REXLoadDLL() { return kREXNotFound; }

void REXUnloadDLL() {}

int LoadREXFile(const std::string&, TWAVSample& sample) {
  sample.Clear(false);
  return 5;  // REXLoadDLL never gives kREXReady
}

}  // namespace kw
