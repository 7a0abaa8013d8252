// System functions that only some systems have, bound by name at library load. Each pointer
// is null when the system lacks the function; callers test it and take their fallback, and
// the wrappers below answer false or E_NOTIMPL.
//
// Here: the multimedia scheduler functions are bound to real-time scheduling (where the
// system allows it, see platform/ThreadTask.h), and the composition query to the window
// layer's answer (on in the headless compositor and under X11 with a compositing manager).
// The rest of desktop composition (blur, timing), per-monitor pixel density, physical cursor
// coordinates, layered-window updates, the slim reader/writer lock functions and power
// schemes have no such functions on this system and stay null: no blur, animations time
// themselves, display metrics use the system density, cursors use the plain coordinates,
// the multi-reader lock uses its own synchroniser, and the power scheme is left alone.
#pragma once

#include <cstdint>

namespace kw {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);

struct TSysPoint {
  int32_t X, Y;
};
struct TSysGuid {
  uint32_t D1;
  uint16_t D2, D3;
  uint8_t D4[8];
};
// The blur-behind record of desktop composition.
struct TDwmBlurBehind {
  uint32_t Flags;
  int32_t Enable;
  void* RegionBlur;
  int32_t TransitionOnMaximized;
};
enum : uint32_t { DWM_BB_ENABLE = 1, DWM_BB_BLURREGION = 2, DWM_BB_TRANSITIONONMAXIMIZED = 4 };

// The compositor's timing record (292 bytes, packed); the fields callers read come first.
#pragma pack(push, 1)
struct TDwmTimingInfo {
  uint32_t Size = 292;
  uint32_t RefreshNumerator = 0, RefreshDenominator = 0;  // the refresh rate
  uint64_t RefreshPeriod = 0;                              // performance-counter ticks
  uint32_t ComposeNumerator = 0, ComposeDenominator = 0;
  uint64_t LastVBlank = 0;                                 // the counter at the last vertical blank
  uint8_t Rest[292 - 36] = {};
};
#pragma pack(pop)
static_assert(sizeof(TDwmTimingInfo) == 292, "the timing record is 292 bytes");

// Desktop composition.
extern HRESULT (*DwmEnableBlurBehindWindow)(void* window, const TDwmBlurBehind* blurBehind);
extern HRESULT (*DwmEnableMMCSS)(int32_t enable);
extern HRESULT (*DwmGetCompositionTimingInfo)(void* window, void* timingInfo);
extern HRESULT (*DwmIsCompositionEnabled)(int32_t* enabled);
// Display density and physical coordinates.
extern int32_t (*IsProcessDPIAware)();
extern int32_t (*LogicalToPhysicalPoint)(void* window, TSysPoint* point);
extern int32_t (*PhysicalToLogicalPoint)(void* window, TSysPoint* point);
extern int32_t (*GetPhysicalCursorPos)(TSysPoint* point);
extern int32_t (*SetPhysicalCursorPos)(int32_t x, int32_t y);
extern int32_t (*UpdateLayeredWindowIndirect)(void* window, const void* info);
extern HRESULT (*GetDpiForMonitor)(void* monitor, int32_t dpiType, uint32_t* dpiX, uint32_t* dpiY);
// The multimedia class scheduler ("Pro Audio").
extern void* (*AvSetMmThreadCharacteristicsA)(const char* taskName, uint32_t* taskIndex);
extern int32_t (*AvSetMmThreadPriority)(void* task, int32_t priority);
extern int32_t (*AvRevertMmThreadCharacteristics)(void* task);
// Slim reader/writer locks (the lock is one pointer-sized word).
extern void (*InitializeSRWLock)(void* lock);
extern void (*AcquireSRWLockShared)(void* lock);
extern void (*ReleaseSRWLockShared)(void* lock);
extern void (*AcquireSRWLockExclusive)(void* lock);
extern void (*ReleaseSRWLockExclusive)(void* lock);
// Power schemes. PowerGetActiveScheme hands out a GUID allocated with malloc, which the
// caller frees.
extern uint32_t (*PowerGetActiveScheme)(void* rootKey, TSysGuid** activeScheme);
extern uint32_t (*PowerSetActiveScheme)(void* rootKey, const TSysGuid* scheme);

// Load-time set-up (row 5) and clean-up: binds, respectively clears, every pointer.
void InitVistaUtil();
void DoneVistaUtil();

// True when the composition query exists, succeeds and reports composition on.
bool IsDwmCompositionEnabled();
bool HasDwmCompositionQuery();
// False without the blur function or while composition is off; otherwise the system's answer.
// A region other than 0 or 1 is passed with the blur-region flag.
bool SetBlurBehind(void* window, bool enable, bool transitionOnMaximize, void* region);
bool EnableBlurBehind(void* window, bool enable);
HRESULT EnableDwmMMCSS(bool enable);
// The compositor's timing (0 on success, E_NOTIMPL without the function); callers pass a
// TDwmTimingInfo whose Size holds 292.
HRESULT GetDwmCompositionTiming(void* window, void* timingInfo);
// On: saves the active scheme (first time only) and activates "High performance". Off:
// reactivates and forgets the saved scheme. Nothing without the power functions.
void SetHighPerformancePower(bool on);
// Asks the system to stay awake while a file renders. This system offers no such request to
// a program, so it does nothing and answers 0 (no previous state).
uint32_t KeepSystemAwake(uint32_t flags);

}  // namespace kw
