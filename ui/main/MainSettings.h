// The main window's settings that the start reads and the shutdown writes back. The store's
// section names here are relative to the program's key; hosted starts read and write none of
// them, since the host owns the device.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The audio output of a standalone start: the stored mixing rate (applied to the engine at
// once) and stream buffer length. Nothing when hosted.
void LoadAudioOutputSettings();
// The device of a standalone start, once its window shows: the output list, the entry the
// stored device name chooses (else the default output), opened; when it does not open, the
// null device plays (after the device's message). Nothing when hosted.
void OpenStoredAudioOutput();
// Writes the output choice ("Device name"), the mixing rate and the buffer length back.
// Nothing when hosted.
void SaveAudioOutputSettings();
// The Settings dialog's choice: SelectedOutput becomes the device the user chose, and the
// three values are written at once.
void StoreAudioOutputChoice();

// How often the program was started before this start ("General" "Run counter"); read and
// counted up by LoadRunCounter. 0 on a first run.
extern int32_t RunCounter;
void LoadRunCounter();

// What hosted starts put before the sections they keep apart from the standalone program's
// (devices, window layouts, recent files, templates): "Plugin version specific\" or nothing.
std::string SettingsPrefix();
// The section of the window layout for the current screen: the prefix, "Windows\", then
// the primary screen's width and height in device pixels and the stored "Main PPI" (0 when
// none), e.g. "Windows\1920x1080x0": each screen size keeps its own layout.
std::string MakeLayoutKey();
// As MakeLayoutKey made it last (at start and after a display change).
extern std::string LayoutKey;

// The main window's switches kept in variables ("General\\TarlomixMainForm") and its
// "General" values, with their defaults.
struct TMainSwitches {
  bool LockToolbars = false;
  bool ShowAvailMem = false;  // switched off after every load or save
  bool EnableNews = false;
  bool RecMustPlay = false;
  bool RemSeekTime = true;
  bool SBAutoHide = false;
  bool SBThumbnails = true;
  bool PBAutoOnly = false;
  bool PBEmptyPat = false;
  bool TapMute = true;
  bool EELiveClipProg = true;
  bool EELiveTrackProg = true;
  bool EEShowClipContent = true;
  bool TimeDispMin = false;
  bool TimeDispBeat = false;
  int32_t PresetsListMode = 1;
  int32_t BrowserSnapshot = 0;
  int32_t CPUMeterSpeed = 20;
  int32_t RecordingFilter = 15;  // bits: 1 automation, 2 score, 4 audio, 8 clips
  int32_t KbRoot = 0;
  int32_t EEKbViewMode = 0;
  int32_t FXViewMode = 0;
  int32_t TimeIndicatorVis = 1;
  std::string KbPianoName = "Piano";
  // "General"
  int32_t Snap = 0;  // the main snap selector's item
  int32_t MetronomeNumber = 1;
  int32_t PrecountTime = 1;
  bool PrecountOnlyRecording = false;
  bool ScopeStereo = false;
  bool ScopeLong = false;
  int32_t ScopeMode = 1;
};
extern TMainSwitches MainSwitches;

// Reads (save false; a missing value keeps the variable) or writes the main window's switch
// block; afterwards "Show avail mem" is off and an open mixer shows the "FXViewMode" layout
// mode (its selector stores the user's choice there). The buttons of the block are their tool bars'
// own, and the mixer's block is the mixer window's: both are left alone until those exist.
void LoadOrSaveMainFormFlags(bool save);
// The record button's hint for the record filter bits: "|^?169^^d^^R ^Record", then the
// names of the bits set in parentheses.
std::string RecordButtonHint(int32_t filterBits);

// The start's settings load, after the main window exists: the run counter, the main
// window's switches and "General" values, the recent projects (files that no longer exist
// dropped), the template (the default one when the stored file is gone), and the tools
// marked to launch at start-up. Hosted starts keep their recent list and template apart.
void LoadMainSettings();
// The shutdown's save of the same, and of the audio output.
void SaveMainSettings();
// The web addresses of the online services from "General\Online" ("NewsAddress",
// "VersionsAddress", "NewReleasesAddress", "ContentAddress"); none ships, so each is empty
// unless the user sets it.
void LoadOnlineAddresses();

}  // namespace kw
