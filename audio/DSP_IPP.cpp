#include "audio/DSP_IPP.h"

#include "core/QmLibrary.h"
#include "core/SysTools.h"

namespace kw {

#define KW_IPP_ENTRY(name, ret, params) ret(*name) params = nullptr;
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY

namespace {

TLibHandle gModule = nullptr;

// Binds or clears every pointer, in the order of the entry list; true when all were found.
bool BindAll() {
  bool all = true;
#define KW_IPP_ENTRY(name, ret, params) all &= BindIPPEntry(name, #name);
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY
  return all;
}

void ClearAll() {
#define KW_IPP_ENTRY(name, ret, params) name = nullptr;
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY
}

}  // namespace

bool BindIPPSymbol(void*& slot, const char* name, bool unloadOnFailure) {
  slot = DynLibSymbol(gModule, name);
  if (!slot && unloadOnFailure) UnloadIPPLibrary();
  return slot != nullptr;
}

int LoadIPPFunctions() {
  if (gModule) return 1;
  gModule = LoadSharedDll("dsp_ipp.dll");
  if (!gModule) return 0;
  bool all = BindAll();
  if (ippSetFlushToZero) ippSetFlushToZero(1, nullptr);
  if (ippSetDenormAreZeros) ippSetDenormAreZeros(1);
  // Loading the library may have changed the floating-point state.
  ResetFPU();
  SetSSEFlushToZero();
  return all ? 1 : 0;
}

void UnloadIPPLibrary() {
  // The bound entries end here; the library's code itself stays mapped (it is linked
  // nodelete), as bitmaps freed later still release renderers made by it.
  ClearAll();
  DynLibFree(gModule);
  gModule = nullptr;
}

TLibHandle IPPModule() { return gModule; }

void InitDSP_IPP() { LoadIPPFunctions(); }
void DoneDSP_IPP() { UnloadIPPLibrary(); }

}  // namespace kw
