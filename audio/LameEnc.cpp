/*
 * Loads the encoder library on demand and keeps its entry points in global function pointers.
 * gLame doubles as the loaded flag, so LoadLAME has to succeed before an entry is used.
 */
#include "audio/LameEnc.h"

#include "core/QmLibrary.h"

namespace kw {

TbeInitStream beInitStream = nullptr;
TbeEncodeChunk beEncodeChunk = nullptr;
TbeDeinitStream beDeinitStream = nullptr;
TbeCloseStream beCloseStream = nullptr;
TbeVersion beVersion = nullptr;

namespace {
TLibHandle gLame = nullptr;

template <class F>
void Bind(F& entry, const char* name) {
  entry = reinterpret_cast<F>(DynLibSymbol(gLame, name));
}
}  // namespace

bool LoadLAME() {
  if (gLame) return true;
  gLame = LoadSharedDll("LAMEEnc.dll", true);
  if (!gLame) return false;
  Bind(beInitStream, "beInitStream");
  Bind(beEncodeChunk, "beEncodeChunk");
  Bind(beDeinitStream, "beDeinitStream");
  Bind(beCloseStream, "beCloseStream");
  Bind(beVersion, "beVersion");
  return true;
}

void UnloadLAME() {
  // The entries are cleared before the library goes, so none points into unloaded code.
  beInitStream = nullptr;
  beEncodeChunk = nullptr;
  beDeinitStream = nullptr;
  beCloseStream = nullptr;
  beVersion = nullptr;
  if (gLame) DynLibFree(gLame);
  gLame = nullptr;
}

}  // namespace kw
