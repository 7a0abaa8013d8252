// The binding of the MP3 encoder library "LAMEEnc.dll" (LAMEEnc.so), used by the MP3 writer
// and the song renderer.
#pragma once

#include "platform/shared/LAMEEnc/LameEncApi.h"

namespace kw {

// Bound by LoadLAME; each may be null when the library lacks it.
extern TbeInitStream beInitStream;
extern TbeEncodeChunk beEncodeChunk;
extern TbeDeinitStream beDeinitStream;
extern TbeCloseStream beCloseStream;
extern TbeVersion beVersion;

// Loads the library from the shared-library folders once and binds its entries; true when it
// is loaded (now or before). A failed load is tried again by the next call.
bool LoadLAME();
// Frees the library and forgets the entries.
void UnloadLAME();

}  // namespace kw
