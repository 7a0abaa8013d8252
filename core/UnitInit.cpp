#include "core/UnitInit.h"

#include "audio/ChanWAVSample.h"
#include "audio/DSP_IPP.h"
#include "audio/DSP_Smoothing.h"
#include "audio/SoundProcs.h"
#include "audio/DSP_Resample.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "audio/mt19937.h"
#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "core/SysTools.h"
#include "core/VectorTypes.h"
#include "core/VistaUtil.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FontCacheLibrary.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/WinTools.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/Undo.h"

namespace kw {

namespace {

// Pattern slot 0 and the colours of the note parameter lanes.
void InitializePatternsUnit() {
  InitializePatterns();
  InitNoteParamColours();
}

// The order matters in one place only: the processor features (row 1) are detected before
// any module chooses routines by processor (rows 2, 12, 14, 15, 29, 33). Rows whose modules
// have nothing to set up at load stay empty.
const TUnitInitRow kRows[] = {
    {1, "processor features", DetectCPUFeatures, nullptr},
    {2, "SysTools", InitSysTools, nullptr},
    {3, "QmLibrary", InitQmLibrary, DoneQmLibrary},
    {4, "DSP_IPP", InitDSP_IPP, DoneDSP_IPP},
    {5, "VistaUtil", InitVistaUtil, DoneVistaUtil},
    {6, "AllTools", InitAllTools, DoneAllTools},
    {7, "vector renderer binding", nullptr, nullptr},
    {8, "VectorTypes", InitVectorTypes, nullptr},
    {9, "QuickFont", InitQuickFont, DoneQuickFont},
    {10, "DSP_Smoothing", InitDSP_Smoothing, nullptr},
    {11, "WAVFiles", WAVFilesInitialize, nullptr},
    {12, "DSP_Resample", InitDSP_Resample, nullptr},
    {13, "WAV", WAVInitialize, nullptr},
    {14, "biquad filter unit", nullptr, nullptr},
    {15, "SoundProcs", InitializeSoundProcs, nullptr},
    {16, "DIBmp", InitDIBmpUnit, FinalizeDIBmpUnit},
    {17, "window-message unit", InitAnimTimerUnit, DoneQuickTimers},
    {18, "QuickPopup", nullptr, nullptr},
    {19, "MyTransBtn", nullptr, nullptr},
    {20, "QuickMemo", nullptr, nullptr},
    {21, "CommonQuickControls", nullptr, nullptr},
    {22, "WPControl", nullptr, nullptr},
    {23, "TouchTools", nullptr, nullptr},
    {24, "QuickDispMetrics, QuickCursors", InitDispMetrics, DoneDispMetrics},
    {25, "WinTools", InitWinTools, DoneWinTools},
    {26, "MIDIFileParser", nullptr, nullptr},
    {27, "mt19937", InitMT19937, DoneMT19937},
    {28, "envelope unit", nullptr, nullptr},
    {29, "Instruments", InitInstruments, DoneInstruments},
    {30, "NewsDownloader", nullptr, nullptr},
    {31, "QmRemoteServer", nullptr, nullptr},
    {32, "ASIO sample writers", nullptr, nullptr},
    {33, "DSP_BeatDetection", nullptr, nullptr},
    {34, "ParallelFileStream", nullptr, nullptr},
    {35, "taskbar unit", nullptr, nullptr},
    {36, "REX binding", nullptr, nullptr},
    {37, "MEArpTool", nullptr, nullptr},
    {38, "MEnvEditorFrame", nullptr, nullptr},
    {39, "PLMEnv", nullptr, nullptr},
    {40, "Undo", InitUndo, DoneUndo},
    {41, "ProjBrowser, SyncThread, PluginRacks", nullptr, nullptr},
    {42, "MIDIInput", nullptr, nullptr},
    {43, "FXSettings", nullptr, nullptr},
    {44, "MixThread", nullptr, nullptr},
    {45, "LocalRenderer", nullptr, nullptr},
    {46, "EventEdit", nullptr, nullptr},
    {47, "LiveRec", nullptr, nullptr},
    {48, "Patterns", InitializePatternsUnit, nullptr},
    {49, "Lilypond", nullptr, nullptr},
    {50, "TechUnit", nullptr, nullptr},
    {51, "TP_Host, DSP_Plugins", nullptr, nullptr},
    {52, "SetMidi", nullptr, nullptr},
    {53, "other modules", nullptr, nullptr},
};

constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);
int gInitialized = 0;  // rows initialised so far

}  // namespace

void InitializeUnits() {
  if (gInitialized > 0) return;
  for (int i = 0; i < kRowCount; ++i) {
    if (kRows[i].Initialize) kRows[i].Initialize();
    gInitialized = i + 1;
  }
}

void FinalizeUnits() {
  for (int i = gInitialized - 1; i >= 0; --i) {
    if (kRows[i].Finalize) kRows[i].Finalize();
  }
  gInitialized = 0;
}

const TUnitInitRow* UnitInitRows(int& count) {
  count = kRowCount;
  return kRows;
}

}  // namespace kw
