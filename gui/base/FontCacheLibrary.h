// The binding of VorirArevUdaru.so ("VorirArevUdaru.dll"): the glyph cache, the shared
// animation timer and the shared thread bank, loaded once at library load. When the library
// is missing the user is told once and the program goes on without those services: every
// pointer below is then null.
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
bool LoadFontCacheLibrary();
// Clears the pointers and frees the library.
void UnloadFontCacheLibrary();
TLibHandle FontCacheModule();

// Load-time set-up and clean-up (row 9): the library, then the font folders and styles; at
// the end the styles go, then the library.
void InitQuickFont();
void DoneQuickFont();

}  // namespace kw
