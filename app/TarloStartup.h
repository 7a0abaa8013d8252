// The steps CreateTarloInstance runs. The globals they write before any other thread exists
// are core/HostGlobals.
#pragma once

#include <cstdint>
#include <string>

#include "core/HostGlobals.h"

namespace kw {

// Computes ProgramFolders, makes the run's temporary folder and loads the vector library.
void ResolveProgramFolders();

// The engine set-up steps of the start (folders, setup switches, hand-off, processor check,
// instance object, settings store, FPU word, random seed, song containers): 0 to go on,
// 1 when a setup switch ran or the processor is not enough, 3 when handed off.
int32_t PrepareEngine();

// Messages of the start.
extern const char* const kMsgVersionMismatch;
extern const char* const kMsgCPUUnsupported;
extern const char* const kMsgAlreadyOpened;
extern const char* const kMsgNeedsSSE2;
extern const char* const kMsgStartFailed;      // followed by what went wrong
extern const char* const kMsgSettingsRefused;  // %s: the settings file

}  // namespace kw
