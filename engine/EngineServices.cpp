/*
 * Connects the engine with the channels, the playlist voices, the user interface and the user's
 * web browser through small, mostly independent functions. Some pass a request straight on, others
 * refresh derived timings after a change. NoteMissingSample and ReportMissingPlugin gather what a
 * project lacks in two shared name lists, adding each name once; neither function empties its
 * list.
 */
#include "engine/EngineServices.h"

#include <algorithm>
#include <filesystem>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/DebugLog.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "core/ShellTools.h"
#include "core/WebText.h"
#include "engine/ChanList.h"
#include "engine/MixThread.h"
#include "engine/PLVoice.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "song/EventIDs.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"

namespace kw {

void NotifyChannelsPPQChanged() {
  // The automation clips' time base and the time knobs' lengths follow the PPQ.
  TMixerLockScope lock;
  // One lock spans the whole loop, so code running under the mixer lock never meets some channels
  // on the old PPQ and others on the new.
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    c->UpdatePitch();
    c->RecalcTimeLengths();
  }
}
void RecalcChannelTimings() {
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    // Only a channel with a sample has these sets to update, but the timings are recalculated for
    // all. RecalcAllChannels then runs once, after the last channel is done.
    if (c->Sample) UpdateAllEnvLFOSets(*c->Sample);
    c->RecalcTimings();
  }
  RecalcAllChannels();
}

uint32_t SoftenColor(uint32_t colour) {
  float h, l, s;
  ColorToHSL(colour, h, l, s);
  // Hue is kept, lightness is pulled into 0.25..0.45 and saturation is only capped: lightness 0.8
  // with saturation 0.9 becomes 0.45 and 0.4, while a grey stays grey. Both colour calls take
  // lightness before saturation.
  return HSLToColor(h, std::clamp(l, 0.25f, 0.45f), std::min(s, 0.4f));
}
void RemoveFromPlayingLists(TTarloRecChannel* container) { RemoveContainerFromPlaying(container); }
// The render position stands in for the device's until the output drivers report theirs.
int64_t OutputDeviceFramePosition() { return static_cast<uint32_t>(SampleCounter); }
void WalkPlaylistVoices(TEventProc routine) { WalkPLVoices(routine); }
void ForgetPlaylistVoiceItems() {
  // Only the item's id is reset; the voices stay in the list.
  for (int32_t i = 0; i < PLVoiceCount; ++i) PLVoices[i]->Item.SetId(-1);
}
void ShowChannelPianoRoll(int channel) {
  if (TPublicChannel* c = ChanList().GetChannel(channel)) c->ShowPianoRoll();
}
void RepaintStepGrids() {}

std::vector<std::string> MissingPluginNames;
std::vector<std::string> MissingFileNames;

void PatternDataChanged() {
  // The pattern number is checked before use, but the views are refreshed either way.
  if (CurrentPattern >= 0 && CurrentPattern < kPatternSlots) UpdatePatternLength(CurrentPattern);
  RequestGUIUpdate(TRefresh::EventEditors);
  RequestGUIUpdate(TRefresh::SongPosSlider);
  RefreshStepGrids();
  RequestGUIUpdate(TRefresh::ProjectBranch);
}

void NoteMissingSample(const std::string& fileName) {
  if (!GUIUpdatesSuspended) return;  // only a project being loaded collects them
  // Folder and letter case are dropped, so a/kick.wav and b/Kick.wav make one entry, KICK.WAV.
  const std::string name = UpperCaseAscii(std::filesystem::path(fileName).filename().string());
  if (std::find(MissingFileNames.begin(), MissingFileNames.end(), name) == MissingFileNames.end())
    MissingFileNames.push_back(name);
}

std::string MissingPluginSearchAddress(int32_t button, const std::string& name) {
  // The two hosts are settings; with none set nothing is opened.
  TRegistry registry;
  if (!registry.OpenKeyReadOnly("Software\\Quillmark\\Veldane 12\\Web")) return std::string();
  const std::string host = registry.ReadString(button == kMsgExtraButton ? "Search host" : "Plugin directory host");
  // Only a bare host name fits the address built below; any of these characters would end the host
  // part early or break the address.
  if (host.empty() || host.find_first_of("/?#@ ") != std::string::npos) return std::string();
  // Converted before encoding, so the percent escapes stand for ANSI bytes rather than UTF-8 ones.
  const std::string encoded = URLEncode(Utf8ToAnsi(name));
  return "https://" + host + "/" +
         (button == kMsgExtraButton ? "search?q=vst+plugin&as_q=\"" + encoded + "\"" : "q.php?search=1&q=" + encoded);
}

void ReportMissingPlugin(const std::string& name) {
  for (const std::string& n : MissingPluginNames)
    if (UpperCaseAscii(n) == UpperCaseAscii(name)) return;
  // Recorded before the box opens, so a further report of the name, in any letter case, returns at
  // the loop above.
  MissingPluginNames.push_back(name);
  AddDebugLogLine("Plugin not found: " + name);
  const int32_t answer = MsgBoxEx(
      "Warning|The |" + name + "| plugin could not be found.\r\r" +
          "This is not a serious error, the project will continue loading normally and the plugin will be ignored." +
          "\r\rYou will not be notified about further missing instances of this plugin in this project.",
      MB_ICONEXCLAMATION, {"Find it on &Google", "Find it at &KVR"}, 1, SetMsgTextHighlighted);
  // The extra buttons are numbered from kMsgExtraButton in list order: the first is the search,
  // the second the plugin directory.
  if (answer == kMsgExtraButton || answer == kMsgExtraButton + 1) {
    const std::string address = MissingPluginSearchAddress(answer, name);
    if (!address.empty()) OpenDocumentMaximizedA(address);
  }
}

int32_t EngineBlockCounter() { return RenderedBlocks; }

// While the song plays a closed range, it loops back to the range's start.
int32_t EngineLoopStartTick() { return PlayState != 0 && PlayRangeEnd != kNoEnd ? PlayRangeStart.load() : kNoEnd; }

std::atomic<bool> TransportStateDirty{false};
std::atomic<uint32_t> EngineStateFlags{0};

}  // namespace kw
