// The binding of VorirArevUdaru.so ("VorirArevUdaru.dll"): the glyph cache, the shared
// animation timer and the shared thread bank, loaded once at library load (the QuickFont row
// of the window layer loads it, before the fonts). When the library is missing the user is
// told once and the program goes on without those services: every pointer below is then
// null, and job batches run on their callers' threads.
#pragma once

#include "platform/DynLib.h"
#include "platform/shared/VorirArevUdaru/FontCacheApi.h"

namespace kw {

extern TFontCache_AcquireFont FontCache_AcquireFont;
extern TFontCache_CleanUp FontCache_CleanUp;  // bound, never called
extern TFontCache_GetStats FontCache_GetStats;
extern TAcquireSharedThreadBank AcquireSharedThreadBank;
extern TAcquireSharedAnimTimer AcquireSharedAnimTimer;

// Loads the library with LoadSharedDll and binds the five exports; on a missing library shows
// the system message box "VorirArevUdaru.DLL not found!" and returns false. Does nothing
// more when the library is already loaded.
bool LoadVorirArevUdaru();
// Clears the pointers and frees the library.
void UnloadVorirArevUdaru();
TLibHandle VorirArevUdaruModule();

}  // namespace kw
