// The vector routines of the DSP library dsp_ipp.so, bound by name at library load.
//
// Every routine is reached through a pointer of the same name as the library's export
// (ippsCopy_32f, ippsMulC_32f_I, ...), bound once by LoadIPPFunctions and read without locks
// afterwards. Callers call the pointers; they never test the processor themselves.
#pragma once

#include "platform/DynLib.h"
#include "platform/shared/dsp_ipp/DspIppTypes.h"

namespace kw {

#define KW_IPP_ENTRY(name, ret, params) extern ret(*name) params;
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY

// Loads "dsp_ipp.dll" (dsp_ipp.so) once through LoadSharedDll and binds every entry.
// 1 when the library is loaded (now or before) and every entry was found; 0 when the library
// is missing or any entry is (the others are still bound). A first load also switches the
// library's denormal handling to flush-to-zero and restores the floating-point state.
int LoadIPPFunctions();
// Frees the library and clears every routine pointer.
void UnloadIPPLibrary();
// The module handle (null when not loaded), for other bindings into the same library.
TLibHandle IPPModule();

// Looks `name` up in the loaded library and stores it in `slot` (null when missing); true when
// found. With unloadOnFailure a missing entry also unloads the library.
bool BindIPPSymbol(void*& slot, const char* name, bool unloadOnFailure = false);
template <class F>
bool BindIPPEntry(F*& pointer, const char* name, bool unloadOnFailure = false) {
  void* p = nullptr;
  bool found = BindIPPSymbol(p, name, unloadOnFailure);
  pointer = reinterpret_cast<F*>(p);
  return found;
}

// Load-time set-up and clean-up (row 4).
void InitDSP_IPP();
void DoneDSP_IPP();

}  // namespace kw
