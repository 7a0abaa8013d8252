/*
 * Loads a shared library at run time and publishes its exports as global function pointers. The
 * module handle doubles as the loaded flag: loading fills the pointers once, and unloading resets
 * both. Nothing here locks, so neither step may overlap with calls through the pointers.
 */
#include "core/VorirArevUdaruLibrary.h"

#include "core/QmLibrary.h"
#include "platform/MessageBox.h"

namespace kw {

TFontCache_AcquireFont FontCache_AcquireFont = nullptr;
TFontCache_CleanUp FontCache_CleanUp = nullptr;
TFontCache_GetStats FontCache_GetStats = nullptr;
TAcquireSharedThreadBank AcquireSharedThreadBank = nullptr;
TAcquireSharedAnimTimer AcquireSharedAnimTimer = nullptr;

namespace {

TLibHandle gModule = nullptr;

template <class F>
void Bind(F& pointer, const char* name) {
  // The cast takes the type from the pointer, so the compiler cannot check it against the export.
  pointer = reinterpret_cast<F>(DynLibSymbol(gModule, name));
}

}  // namespace

bool LoadVorirArevUdaru() {
  if (gModule) return true;
  // A failed load leaves gModule null, so a later call tries again.
  gModule = LoadSharedDll("VorirArevUdaru.dll");
  if (!gModule) {
    SystemMessageBox("Failed to load VorirArevUdaru", "VorirArevUdaru.DLL not found!", MB_OK);
    return false;
  }
  Bind(FontCache_AcquireFont, "FontCache_AcquireFont");
  Bind(FontCache_CleanUp, "FontCache_CleanUp");
  Bind(FontCache_GetStats, "FontCache_GetStats");
  Bind(AcquireSharedThreadBank, "AcquireSharedThreadBank");
  Bind(AcquireSharedAnimTimer, "AcquireSharedAnimTimer");
  return true;
}

void UnloadVorirArevUdaru() {
  // Cleared before the library is freed, so no pointer is left aimed at unloaded code.
  FontCache_AcquireFont = nullptr;
  FontCache_CleanUp = nullptr;
  FontCache_GetStats = nullptr;
  AcquireSharedThreadBank = nullptr;
  AcquireSharedAnimTimer = nullptr;
  DynLibFree(gModule);
  gModule = nullptr;
}

TLibHandle VorirArevUdaruModule() { return gModule; }

}  // namespace kw
