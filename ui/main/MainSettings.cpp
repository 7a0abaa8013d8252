#include "ui/main/MainSettings.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/MetronomeChannel.h"
#include "engine/MixThread.h"
#include "engine/OutputSettings.h"
#include "engine/SongTransport.h"
#include "engine/TempoTapper.h"
#include "gui/base/DispMetrics.h"
#include "midi/TypingKeyboard.h"
#include "online/NewsThread.h"
#include "online/OnlineServices.h"
#include "platform/WinScreen.h"
#include "song/ModelSwitches.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/ExternalTools.h"
#include "ui/main/Skin.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/WorkWallpaper.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowLayout.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

namespace {

constexpr const char* kAudioOutputKey = "Devices\\Audio output";

// The entry the user chose, kept apart from SelectedOutput, which becomes the null device
// when the choice does not open: a device missing for one run is not forgotten.
int32_t gChosenOutput = -1;

// A value of another type in the file counts as missing: the start goes on with the default.
int32_t ReadInteger(const char* ident, int32_t def) {
  if (!SettingsStore) return def;
  try {
    return SettingsStore->ReadInteger(kAudioOutputKey, ident, def);
  } catch (const std::exception&) {
    return def;
  }
}

std::string ReadString(const char* ident) {
  if (!SettingsStore) return std::string();
  try {
    return SettingsStore->ReadString(kAudioOutputKey, ident, std::string());
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace

void LoadAudioOutputSettings() {
  if (Hosted) return;
  const int32_t rate = ReadInteger("Sample rate", 44100);
  if (rate != MixingRate) {
    TMixerLockScope lock;
    SetMixingRate(rate);
  }
  const int32_t length = ReadInteger("Buffer length (DS)", 4096);
  if (length > 0) OutputSettings.BufferFrames = length;
}

void OpenStoredAudioOutput() {
  if (Hosted) return;
  BuildOutputDeviceList();
  SelectedOutput = gChosenOutput = ChooseOutput(ReadString("Device name"));
  OpenAudioOutputOrNull();
}

void SaveAudioOutputSettings() {
  if (Hosted || !SettingsStore) return;
  try {
    if (gChosenOutput >= 0) SettingsStore->WriteString(kAudioOutputKey, "Device name", OutputDeviceName(gChosenOutput));
    SettingsStore->WriteInteger(kAudioOutputKey, "Sample rate", MixingRate);
    SettingsStore->WriteInteger(kAudioOutputKey, "Buffer length (DS)", OutputSettings.BufferFrames);
  } catch (const std::exception&) {
    // A store that cannot be written keeps its old values; the program still ends.
  }
}

void StoreAudioOutputChoice() {
  gChosenOutput = SelectedOutput;
  SaveAudioOutputSettings();
}

int32_t RunCounter = 0;

void LoadRunCounter() {
  RunCounter = ReadSettingInt("General", "Run counter", 0);
  // A store that refuses writes (a settings file others may change) never stops the start.
  try {
    if (SettingsStore) SettingsStore->WriteInteger("General", "Run counter", RunCounter + 1);
  } catch (const std::exception&) {
  }
}

std::string LayoutKey;

std::string SettingsPrefix() { return Hosted ? "Plugin version specific\\" : ""; }

std::string MakeLayoutKey() {
  LayoutKey = SettingsPrefix() + "Windows\\" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
              std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "x" + std::to_string(MainPPISetting);
  return LayoutKey;
}

TMainSwitches MainSwitches;

namespace {

constexpr const char* kMainFormSection = "General\\TarlomixMainForm";

struct TBoolSwitch {
  const char* Name;
  bool TMainSwitches::*Value;
};
struct TIntSwitch {
  const char* Name;
  int32_t TMainSwitches::*Value;
};

constexpr TBoolSwitch kMainFormBooleans[] = {
    {"LockToolbars", &TMainSwitches::LockToolbars},
    {"Show avail mem", &TMainSwitches::ShowAvailMem},
    {"EnableNews", &TMainSwitches::EnableNews},
    {"RecMustPlay", &TMainSwitches::RecMustPlay},
    {"RemSeekTime", &TMainSwitches::RemSeekTime},
    {"SBAutoHide", &TMainSwitches::SBAutoHide},
    {"SBThumbnails", &TMainSwitches::SBThumbnails},
    {"PB_AutoOnly", &TMainSwitches::PBAutoOnly},
    {"PB_EmptyPat", &TMainSwitches::PBEmptyPat},
    {"Tap_Mute", &TMainSwitches::TapMute},
    {"EELiveClipProg", &TMainSwitches::EELiveClipProg},
    {"EELiveTrackProg", &TMainSwitches::EELiveTrackProg},
    {"EEShowClipContent", &TMainSwitches::EEShowClipContent},
    {"TimeDisp_Min", &TMainSwitches::TimeDispMin},
    {"TimeDisp_Beat", &TMainSwitches::TimeDispBeat},
};
constexpr TIntSwitch kMainFormIntegers[] = {
    {"PresetsListMode", &TMainSwitches::PresetsListMode},
    {"Browser snapshot", &TMainSwitches::BrowserSnapshot},
    {"CPU meter speed", &TMainSwitches::CPUMeterSpeed},
    {"RecordingFilter2", &TMainSwitches::RecordingFilter},
    {"KbRoot", &TMainSwitches::KbRoot},
    {"EEKbViewMode", &TMainSwitches::EEKbViewMode},
    {"FXViewMode", &TMainSwitches::FXViewMode},
    {"TimeIndicatorVis", &TMainSwitches::TimeIndicatorVis},
};
constexpr TBoolSwitch kGeneralBooleans[] = {
    {"Only when recording", &TMainSwitches::PrecountOnlyRecording},
    {"Scope Stereo", &TMainSwitches::ScopeStereo},
    {"Scope Long", &TMainSwitches::ScopeLong},
};
constexpr TIntSwitch kGeneralIntegers[] = {
    {"Metronome number", &TMainSwitches::MetronomeNumber},
    {"Precount time", &TMainSwitches::PrecountTime},
    {"Snap", &TMainSwitches::Snap},
    {"Scope Mode", &TMainSwitches::ScopeMode},
};

// Values of another type in the file count as missing: the variable keeps its value.
template <class T, class TRead>
T ReadOr(T current, TRead read) {
  try {
    return read();
  } catch (const std::exception&) {
    return current;
  }
}

template <size_t NB, size_t NI>
void LoadOrSaveSwitches(const char* section, const TBoolSwitch (&booleans)[NB], const TIntSwitch (&integers)[NI],
                        bool save) {
  TMainSwitches& m = MainSwitches;
  for (const TBoolSwitch& b : booleans) {
    if (save) SettingsStore->WriteBool(section, b.Name, m.*b.Value);
    else m.*b.Value = ReadOr(m.*b.Value, [&] { return SettingsStore->ReadBool(section, b.Name, m.*b.Value); });
  }
  for (const TIntSwitch& i : integers) {
    if (save) SettingsStore->WriteInteger(section, i.Name, m.*i.Value);
    else m.*i.Value = ReadOr(m.*i.Value, [&] { return SettingsStore->ReadInteger(section, i.Name, m.*i.Value); });
  }
}

// The stored values that live elsewhere: the tapper's mute, and the recording options, the
// metronome sound and the precount length, which are the transport's. Taken from their owners
// before a save, handed to them after a load (the "General" values are read before the main
// window's block).
// The option buttons' pressed states, stored as the buttons' control values under their names
// (1 down, 0 up) in the main form's section; a missing value leaves the option as it stands.
struct TOptionButtonValue {
  const char* Name;
  bool* Flag;
};
const TOptionButtonValue kOptionButtonValues[] = {{"MetronomeBtn", &MetronomeOn},
                                                   {"PrecountBtn", &PrecountOn},
                                                   {"BlendRecordBtn", &BlendRecording},
                                                   {"LoopRecordBtn", &LoopRecording},
                                                   {"KbToMIDIBtn", &TypingKeyboardOn},
                                                   {"AutoScrollBtn", &FollowPlayback},
                                                   {"EnableGroupsBtn", &NoteGroupsEnabled}};

void LoadOrSaveOptionButtons(bool save) {
  constexpr int32_t kMissing = 2147483647;
  bool loopChanged = false;
  for (const TOptionButtonValue& b : kOptionButtonValues) {
    if (save) {
      SettingsStore->WriteInteger(kMainFormSection, b.Name, *b.Flag ? 1 : 0);
      continue;
    }
    const int32_t v = ReadOr(kMissing, [&] { return SettingsStore->ReadInteger(kMainFormSection, b.Name, kMissing); });
    if (v == kMissing) continue;
    if (b.Flag == &LoopRecording && LoopRecording != (v != 0)) loopChanged = true;
    *b.Flag = v != 0;
  }
  if (save) return;
  // Loop recording bounds the play range.
  if (loopChanged) UpdatePlaybackRange();
  if (MainForm && MainForm->MetronomeBtn) MainForm->ShowTransportOptions();
}

void ExchangeTransportSwitches(bool save) {
  TMainSwitches& m = MainSwitches;
  if (save) {
    m.TapMute = TapMute;
    m.RecMustPlay = RecordStartsPlayback;
    m.RemSeekTime = RememberSeekTime;
    m.RecordingFilter = RecordFilter;
    m.MetronomeNumber = MetronomeSound;
    m.PrecountTime = PrecountBars;
    m.PrecountOnlyRecording = StartOnInputOnlyRecording;
    m.TimeDispMin = TimeDisplayMinutes;
    m.TimeDispBeat = TimeDisplayMiddleIsBeat;
    return;
  }
  TapMute = m.TapMute;
  RecordStartsPlayback = m.RecMustPlay;
  RememberSeekTime = m.RemSeekTime;
  SetRecordFilter(m.RecordingFilter);
  MetronomeSound = std::clamp(m.MetronomeNumber, 0, kMetronomeSoundCount - 1);
  PrecountBars = std::clamp(m.PrecountTime, 1, 2);
  StartOnInputOnlyRecording = m.PrecountOnlyRecording;
  TimeDisplayMinutes = m.TimeDispMin;
  TimeDisplayMiddleIsBeat = m.TimeDispBeat;
}

std::string RecentSection() { return SettingsPrefix() + "MRU"; }
std::string PrefixedGeneral() { return SettingsPrefix() + "General"; }

void LoadRecentProjects() {
  if (!MainForm) return;
  int32_t n = 0;
  for (int32_t i = 0; i < 10; ++i) {
    const std::string file =
        ReadOr(std::string(), [&] { return SettingsStore->ReadString(RecentSection(), std::to_string(i), ""); });
    std::error_code ec;
    if (!file.empty() && std::filesystem::exists(file, ec)) MainForm->RecentProjects[n++] = file;
  }
  for (int32_t i = n; i < 10; ++i) MainForm->RecentProjects[i].clear();
  MainForm->RebuildRecentProjectsMenu();
}

void SaveRecentProjects() {
  if (!MainForm) return;
  // The whole list is written anew: entries dropped at the load must not come back.
  SettingsStore->EraseSection(RecentSection());
  for (int32_t i = 0; i < 10; ++i)
    if (!MainForm->RecentProjects[i].empty())
      SettingsStore->WriteString(RecentSection(), std::to_string(i), MainForm->RecentProjects[i]);
}

std::string DefaultTemplate() {
  return ProgramFolders.Program + "Data/Projects/Templates/" +
         (Hosted ? "Other/Patch bank/Patch bank.kwp" : "Minimal/Basic with limiter/Basic with limiter.kwp");
}

void LoadTemplate() {
  if (!MainForm) return;
  const std::string stored =
      ReadOr(std::string(), [] { return SettingsStore->ReadString(PrefixedGeneral(), "Template", ""); });
  std::error_code ec;
  MainForm->CurrentTemplate = !stored.empty() && std::filesystem::is_regular_file(stored, ec) ? stored : DefaultTemplate();
}

}  // namespace

void LoadOrSaveMainFormFlags(bool save) {
  if (!SettingsStore) return;
  try {
    // The tapper's mute flag lives with the tapper, the recording options with the
    // transport; the block stores them.
    if (save) ExchangeTransportSwitches(true);
    LoadOrSaveSwitches(kMainFormSection, kMainFormBooleans, kMainFormIntegers, save);
    if (!save) ExchangeTransportSwitches(false);
    LoadOrSaveOptionButtons(save);
    if (save) {
      SettingsStore->WriteString(kMainFormSection, "KbPianoName", MainSwitches.KbPianoName);
    } else {
      MainSwitches.KbPianoName = ReadOr(MainSwitches.KbPianoName, [] {
        return SettingsStore->ReadString(kMainFormSection, "KbPianoName", MainSwitches.KbPianoName);
      });
      // The typing keyboard plays the stored layout in the stored octave; the panel shows it all.
      TypingLayout = MainSwitches.KbPianoName;
      TypingOctave = std::clamp(MainSwitches.KbRoot, -1, 1);
      LoadTypingLayout();
      ShowSnapPanelState(SnapPanel());
    }
  } catch (const std::exception&) {
    // A store that refuses writes keeps its old values; the program goes on.
  }
  MainSwitches.ShowAvailMem = false;
  // The mixer shows the stored layout mode after a load and a save alike.
  if (FXForm && FXForm->LayoutMode() != std::clamp(MainSwitches.FXViewMode, 0, kMixerLayoutCount - 1))
    FXForm->SetLayoutMode(MainSwitches.FXViewMode);
  // The record button's hint follows the filter set above; the lock-tool-bars item, the
  // typing keyboard's button and the browser take their values from here as they come.
}

std::string RecordButtonHint(int32_t filterBits) {
  static const char* const kNames[] = {"automation", "score", "audio", "clips"};
  std::string names;
  for (int32_t bit = 0; bit < 4; ++bit)
    if (filterBits & (1 << bit)) names += (names.empty() ? "" : ", ") + std::string(kNames[bit]);
  return "|^?169^^d^^R ^Record" + (names.empty() ? std::string() : " (" + names + ")");
}

void LoadOnlineAddresses() {
  if (!SettingsStore) return;
  const auto read = [](const char* ident) {
    return ReadOr(std::string(), [&] { return SettingsStore->ReadString("General\\Online", ident, ""); });
  };
  SetNewsAddresses(read("NewsAddress"), read("VersionsAddress"));
  SetNewReleasesAddress(read("NewReleasesAddress"));
  SetContentAddress(read("ContentAddress"));
}

void LoadMainSettings() {
  LoadRunCounter();
  LoadOnlineAddresses();
  if (SettingsStore) {
    try {
      LoadOrSaveSwitches("General", kGeneralBooleans, kGeneralIntegers, false);
      LoadOrSaveEditorHelperFlags(false);
      LoadRecentProjects();
      LoadTemplate();
    } catch (const std::exception&) {
    }
    LoadOrSaveMainFormFlags(false);
    LoadWallpaperSettings();
  }
  SetUpSkinAndGUI();
  if (!SettingsStore) return;
  LoadExternalTools();
  LaunchStartupTools();
}

void SaveMainSettings() {
  SaveAudioOutputSettings();
  if (!SettingsStore) return;
  SaveWindowLayout();
  LoadOrSaveMainFormFlags(true);
  SaveWallpaperSettings();
  SaveSkinSetting();
  try {
    LoadOrSaveSwitches("General", kGeneralBooleans, kGeneralIntegers, true);
    LoadOrSaveEditorHelperFlags(true);
    SaveRecentProjects();
    if (MainForm) SettingsStore->WriteString(PrefixedGeneral(), "Template", MainForm->CurrentTemplate);
  } catch (const std::exception&) {
  }
  SaveExternalTools();
}

}  // namespace kw
