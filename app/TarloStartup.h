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

// The environment's folder keys for programs started from here: "VeldaneData" (the program's
// data folder) and, when the shared paths name one, "QmSharedData"; without trailing slash,
// in their letter case.
void SetFolderKeyVariables();
// The hint bar's text on three days of the year (month 1..12, day 1..31); nothing on others.
void ShowDedication(int32_t month, int32_t day);

// Messages of the start.
extern const char* const kMsgVersionMismatch;
extern const char* const kMsgCPUUnsupported;
extern const char* const kMsgAlreadyOpened;
extern const char* const kMsgNeedsSSE2;
extern const char* const kMsgStartFailed;      // followed by what went wrong
extern const char* const kMsgSettingsRefused;  // %s: the settings file

}  // namespace kw
