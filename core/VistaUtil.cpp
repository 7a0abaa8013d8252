/*
 * Holds the table of optional system functions as pointers and wraps some of them so callers get a
 * plain failure where one is null. All start null; InitVistaUtil binds the composition query and
 * the three thread scheduling functions, and DoneVistaUtil clears the whole table. The wrappers
 * read the pointers at each call, so before start-up and after clean-up they take their fallback.
 * The power switch also keeps the previously active scheme between its on and off calls. Nothing
 * here locks the pointers or that saved scheme.
 */
#include "core/VistaUtil.h"

#include <cstdlib>
#include <cstring>

#include "platform/ThreadTask.h"
#include "platform/WinPaint.h"

namespace kw {

HRESULT (*DwmEnableBlurBehindWindow)(void*, const TDwmBlurBehind*) = nullptr;
HRESULT (*DwmEnableMMCSS)(int32_t) = nullptr;
HRESULT (*DwmGetCompositionTimingInfo)(void*, void*) = nullptr;
HRESULT (*DwmIsCompositionEnabled)(int32_t*) = nullptr;
int32_t (*IsProcessDPIAware)() = nullptr;
int32_t (*LogicalToPhysicalPoint)(void*, TSysPoint*) = nullptr;
int32_t (*PhysicalToLogicalPoint)(void*, TSysPoint*) = nullptr;
int32_t (*GetPhysicalCursorPos)(TSysPoint*) = nullptr;
int32_t (*SetPhysicalCursorPos)(int32_t, int32_t) = nullptr;
int32_t (*UpdateLayeredWindowIndirect)(void*, const void*) = nullptr;
HRESULT (*GetDpiForMonitor)(void*, int32_t, uint32_t*, uint32_t*) = nullptr;
void* (*AvSetMmThreadCharacteristicsA)(const char*, uint32_t*) = nullptr;
int32_t (*AvSetMmThreadPriority)(void*, int32_t) = nullptr;
int32_t (*AvRevertMmThreadCharacteristics)(void*) = nullptr;
void (*InitializeSRWLock)(void*) = nullptr;
void (*AcquireSRWLockShared)(void*) = nullptr;
void (*ReleaseSRWLockShared)(void*) = nullptr;
void (*AcquireSRWLockExclusive)(void*) = nullptr;
void (*ReleaseSRWLockExclusive)(void*) = nullptr;
uint32_t (*PowerGetActiveScheme)(void*, TSysGuid**) = nullptr;
uint32_t (*PowerSetActiveScheme)(void*, const TSysGuid*) = nullptr;

namespace {

// The scheme active before the first switch to high performance.
TSysGuid gSavedScheme{};
// gSavedScheme holds a meaningful value only while this is true.
bool gSchemeSaved = false;

const TSysGuid kHighPerformanceScheme = {
    0x8C5E7FDA, 0xE8BF, 0x4A96, {0x9A, 0x85, 0xA6, 0xE2, 0x3A, 0x8C, 0x63, 0x5C}};

// Composition is the window layer's: its backend composes translucent windows or not.
HRESULT WindowLayerCompositionEnabled(int32_t* enabled) {
  if (!enabled) return E_NOTIMPL;
  *enabled = WinBackendComposited() ? 1 : 0;
  return S_OK;
}

}  // namespace

void InitVistaUtil() {
  // The multimedia scheduler and the composition query have counterparts here; every other
  // pointer stays null.
  DwmIsCompositionEnabled = WindowLayerCompositionEnabled;
  // Plain assignments without casts, so the ThreadTask functions must keep the signatures of these
  // pointers.
  AvSetMmThreadCharacteristicsA = ThreadTaskJoin;
  AvSetMmThreadPriority = ThreadTaskSetPriority;
  AvRevertMmThreadCharacteristics = ThreadTaskLeave;
}

void DoneVistaUtil() {
  DwmEnableBlurBehindWindow = nullptr;
  DwmEnableMMCSS = nullptr;
  DwmGetCompositionTimingInfo = nullptr;
  DwmIsCompositionEnabled = nullptr;
  IsProcessDPIAware = nullptr;
  LogicalToPhysicalPoint = nullptr;
  PhysicalToLogicalPoint = nullptr;
  GetPhysicalCursorPos = nullptr;
  SetPhysicalCursorPos = nullptr;
  UpdateLayeredWindowIndirect = nullptr;
  GetDpiForMonitor = nullptr;
  AvSetMmThreadCharacteristicsA = nullptr;
  AvSetMmThreadPriority = nullptr;
  AvRevertMmThreadCharacteristics = nullptr;
  InitializeSRWLock = nullptr;
  AcquireSRWLockShared = nullptr;
  ReleaseSRWLockShared = nullptr;
  AcquireSRWLockExclusive = nullptr;
  ReleaseSRWLockExclusive = nullptr;
  PowerGetActiveScheme = nullptr;
  PowerSetActiveScheme = nullptr;
  // Forgets the saved scheme without reactivating it; only SetHighPerformancePower(false) called
  // before this brings it back.
  gSchemeSaved = false;
}

bool IsDwmCompositionEnabled() {
  if (!DwmIsCompositionEnabled) return false;
  int32_t enabled = 0;
  // A failed query counts as composition off, whatever it wrote to enabled.
  return DwmIsCompositionEnabled(&enabled) == S_OK && enabled != 0;
}

bool HasDwmCompositionQuery() { return DwmIsCompositionEnabled != nullptr; }

bool SetBlurBehind(void* window, bool enable, bool transitionOnMaximize, void* region) {
  // InitVistaUtil binds no blur function, so this answers false unless the pointer is set
  // elsewhere.
  if (!DwmEnableBlurBehindWindow || !IsDwmCompositionEnabled()) return false;
  TDwmBlurBehind bb{};
  bb.Flags = DWM_BB_ENABLE | DWM_BB_TRANSITIONONMAXIMIZED;
  bb.Enable = enable ? -1 : 0;
  bb.TransitionOnMaximized = transitionOnMaximize ? -1 : 0;
  uintptr_t r = reinterpret_cast<uintptr_t>(region);
  // For 0 and 1 the region field stays null and its flag unset, so neither value is passed on as a
  // region handle.
  if (r != 0 && r != 1) {
    bb.Flags |= DWM_BB_BLURREGION;
    bb.RegionBlur = region;
  }
  return DwmEnableBlurBehindWindow(window, &bb) == S_OK;
}

bool EnableBlurBehind(void* window, bool enable) { return SetBlurBehind(window, enable, false, nullptr); }

HRESULT EnableDwmMMCSS(bool enable) { return DwmEnableMMCSS ? DwmEnableMMCSS(enable ? 1 : 0) : E_NOTIMPL; }

HRESULT GetDwmCompositionTiming(void* window, void* timingInfo) {
  return DwmGetCompositionTimingInfo ? DwmGetCompositionTimingInfo(window, timingInfo) : E_NOTIMPL;
}

void SetHighPerformancePower(bool on) {
  if (!PowerSetActiveScheme) return;
  if (on) {
    // Only the first switch on saves; a repeated one would otherwise record high performance
    // itself as the scheme to return to.
    if (!gSchemeSaved) {
      TSysGuid* active = nullptr;
      // Without a known scheme to go back to, the switch is not made at all.
      if (!PowerGetActiveScheme || PowerGetActiveScheme(nullptr, &active) != 0 || !active) return;
      // Copied by value, since the block behind active is released just below.
      gSavedScheme = *active;
      gSchemeSaved = true;
      std::free(active);
    }
    PowerSetActiveScheme(nullptr, &kHighPerformanceScheme);
  } else if (gSchemeSaved) {
    PowerSetActiveScheme(nullptr, &gSavedScheme);
    gSchemeSaved = false;
  }
}

uint32_t KeepSystemAwake(uint32_t flags) { return 0; }

}  // namespace kw
