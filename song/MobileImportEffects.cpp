// The mobile import's effects (presets in mixer tracks with their parameters), automation
// (filter parameter events) and the instruments' envelope settings.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/AllTools.h"
#include "core/DesktopEntry.h"
#include "core/FileNames.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/PublicChannel.h"
#include "midi/RemoteControlServices.h"
#include "platform/CodePage.h"
#include "song/MobileImport.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/SongReset.h"

namespace kw {

// Indexed by the result of EffectKind, so the order here and the numbers there must change
// together. The names are also the file names of the presets that ImportMobileEffects loads.
const char* const MobileEffectNames[10] = {"Reverb", "Delay",          "EQ",     "Amp",    "Filter",
                                           "Compressor", "Bit Crusher", "Stereo widener", "Phaser", "Limiter"};

namespace {

namespace fs = std::filesystem;

// The flags of a parameter set by the import: apply, show on the control, as 0..65536.
constexpr uint32_t kSetParameterFlags = 49;

// Takes a value on a 0..1 scale: 0.5 is sent as 32768. Values outside are held to the ends, and
// not-a-number becomes 0, so callers can pass their quotients unchecked. An unloaded plugin or a
// negative index is ignored.
void SetParameter(TDSPPlugin& plugin, int32_t index, double x) {
  if (!plugin.Plugin || index < 0) return;
  const double v = std::nearbyint(x * 65536.0);
  const int32_t value = !(v > 0.0) ? 0 : static_cast<int32_t>(std::min(v, 65536.0));
  plugin.Plugin->ProcessParam(index, value, kSetParameterFlags);
}

}  // namespace

int32_t TMobileImport::EffectTargetTrack(const TKwMEffect& effect) {
  if (effect.TypeCode() == kmeLimiter) return 1;
  int32_t track;
  switch (effect.BusKind) {
    case 0: track = 2; break;
    case 1:
    case 3: track = 3; break;
    case 2: track = 4; break;
    // The same offset as for tracks with routing 2, so the effect lands on the insert its track
    // plays through: bus index 2 gives track 7.
    case 4: track = effect.BusIndex + 5; break;
    default: return -1;
  }
  return track >= 1 && track <= kLastInsertTrack ? track : -1;
}

int32_t TMobileImport::EffectKind(int32_t typeCode) {
  switch (typeCode) {
    case kmeReverb: return 0;
    case kmeDelay: return 1;
    case kmeEqualizer: return 2;
    case kmeDistortion: return 3;
    case kmeFilter: return 4;
    case kmeCompressor: return 5;
    case kmeBitcrusher: return 6;
    case kmeStereoWidener: return 7;
    case kmePhaser: return 8;
    case kmeLimiter: return 9;
    // Makes ImportMobileEffects skip the effect, before the kind is used as an index.
    default: return -1;
  }
}

TDSPPlugin* TMobileImport::LastOccupiedSlot(int32_t mixerTrack) {
  if (mixerTrack < 0 || mixerTrack >= kMixerTrackCount) return nullptr;
  // With slots 0 and 3 filled, slot 3 is returned. The pointer leads into the global FXTracks, so
  // the caller does not own it.
  for (int slot = kMixerSlots - 1; slot >= 0; --slot)
    if (FXTracks[mixerTrack].Slots[slot].Plugin) return &FXTracks[mixerTrack].Slots[slot];
  return nullptr;
}

// Brings each mobile value from its own range to the 0..1 that SetParameter expects. The indexes
// belong to the plugin held in the matching preset, so a preset with another plugin needs other
// indexes here.
void TMobileImport::SetMobileEffectParams(TDSPPlugin& plugin, const TKwMEffect& e) {
  const double p1 = e.P[0], p2 = e.P[1], p3 = e.P[2], p4 = e.P[3], p5 = e.P[4];
  // Two levels become one balance: dry 1 and wet 0 give 0, dry 0 and wet 1 give 1, and equal
  // levels give 0.5.
  const double mix = 0.5 - 0.5 * e.Dry + 0.5 * e.Wet;
  switch (e.TypeCode()) {
    case kmeReverb:
      SetParameter(plugin, 0, p1), SetParameter(plugin, 1, p2), SetParameter(plugin, 2, p3);
      SetParameter(plugin, 3, mix), SetParameter(plugin, 4, e.B1 / 2.0), SetParameter(plugin, 5, e.B2 / 2.0);
      break;
    case kmeDelay: {
      // Four note divisions sit at even steps of the control; any other value gives 0.
      const double time = e.B1 == 4 ? 0.25 : e.B1 == 8 ? 0.5 : e.B1 == 16 ? 0.75 : e.B1 == 32 ? 1.0 : 0.0;
      SetParameter(plugin, 0, p1), SetParameter(plugin, 1, mix), SetParameter(plugin, 2, time);
      // Modes 1, 2 and 3 become 0, 0.5 and 1.
      SetParameter(plugin, 3, (e.B2 - 1) / 2.0);
      break;
    }
    case kmeEqualizer:
      SetParameter(plugin, 0, p3 / 10), SetParameter(plugin, 1, p4 / 10), SetParameter(plugin, 2, p5 / 10);
      break;
    case kmeDistortion:
      SetParameter(plugin, 0, p1), SetParameter(plugin, 1, e.B1 - 1);
      break;
    case kmeFilter:
      // The type runs backwards on the control: 7 gives 1, 8 gives 0.5 and 9 gives 0.
      SetParameter(plugin, 0, p1), SetParameter(plugin, 1, p2), SetParameter(plugin, 2, 1 - (e.B1 - 7) / 2.0);
      break;
    case kmeCompressor:
      // Ranges that start at 1 are shifted to 0 first: a p2 of 10 gives 9 / 9 = 1, and a p3 of
      // 1000 gives 999 / 999 = 1.
      SetParameter(plugin, 10, p1), SetParameter(plugin, 11, (p2 - 1) / 9), SetParameter(plugin, 12, (p3 - 1) / 999);
      SetParameter(plugin, 13, (p4 - 10) / 2999), SetParameter(plugin, 14, p5 / 30);
      break;
    case kmeBitcrusher:
      SetParameter(plugin, 2, p1), SetParameter(plugin, 3, (e.B1 - 1) / 15.0);
      break;
    case kmeStereoWidener:
      SetParameter(plugin, 0, p1 / 5);
      break;
    case kmePhaser:
      // The rate spans 0.01 to 20, so 20 gives 19.99 / 19.99 = 1; the last two values span 50 to
      // 22000 in the same way.
      SetParameter(plugin, 0, (p1 - 0.01) / 19.99), SetParameter(plugin, 1, p2), SetParameter(plugin, 2, p3 / 0.9);
      SetParameter(plugin, 3, (p4 - 50) / 21950), SetParameter(plugin, 4, (p5 - 50) / 21950);
      break;
    case kmeLimiter:
      SetParameter(plugin, 0, p2);  // the second of its values; the first is not used
      break;
    default: break;
  }
}

void TMobileImport::ImportMobileEffects() {
  for (int32_t i = 0; i < Reader.GetEffectCount(); ++i) {
    const TKwMEffect& effect = *Reader.GetEffects(i);
    if (!effect.Enabled) continue;
    int32_t track = EffectTargetTrack(effect);
    const int32_t kind = EffectKind(effect.TypeCode());
    if (track < 0 || kind < 0) continue;
    const std::string preset = DataSystemPath(std::string("Kw Mobile/Effects/") + MobileEffectNames[kind] + ".tst");
    std::error_code ec;
    if (preset.empty() || !fs::is_regular_file(preset, ec)) continue;
    // Names left from an earlier load would otherwise be counted as missing from this preset.
    MissingFileNames.clear();
    // The track goes in by address, and the lookup below uses whatever it holds after the call.
    KwPLoadFromFile(preset, kwpMixerTrackState, &track);
    TakeMissingFiles();
    TDSPPlugin* plugin = LastOccupiedSlot(track);
    if (!plugin) continue;
    if (plugin->EditorVisible()) plugin->SetEditorVisible(-1);
    SetMobileEffectParams(*plugin, effect);
    if (effect.TypeCode() == kmeFilter) FilterEffect = plugin;  // the last filter wins
  }
}

void TMobileImport::ImportMobileAutomation() {
  // FilterEffect is set by ImportMobileEffects, which therefore has to run first; without an
  // enabled filter the automation is dropped. CurrentPattern is by now the one after the last
  // track's.
  if (!FilterEffect || CurrentPattern < 1 || CurrentPattern >= kPatternSlots) return;
  const int32_t id = FilterEffect->ParamEventIDBase();
  for (int32_t i = 0; i < Reader.GetAutomationTrackCount(); ++i) {
    const TKwMobileAutomationTrack& track = *Reader.GetAutomationTracks(i);
    if (track.Target != 0) continue;
    TCtrlRecChannel* ctrl = PatternCtrlChannel(CurrentPattern, false);
    for (const TKwMobileFilterEvent& e : track.Events) {
      const int32_t at = MobileTicks(e.Position);
      // The two values drive the first two parameters counted from the filter's base id, the pair
      // that SetMobileEffectParams sets from p1 and p2.
      ctrl->AddValue(at, id, e.Value1);
      ctrl->AddValue(at, id + 1, e.Value2);
    }
    // Without a channel the playlist track keeps its name and colour.
    PlaceMobilePattern(nullptr, std::string());
  }
}

void TMobileImport::ApplyMobileEnvelopeInfo(TPublicChannel& channel, const TKwMobileTrack& track,
                                            const std::string& stateFile) {
  if (!channel.Plugin) return;
  std::error_code ec;
  // The description beside the state file comes first: "Piano.tst" leads to "Piano.info". If there
  // is none, the data folder's file named after the plugin is used, and without that one the
  // plugin's settings stay as loaded.
  std::string info = stateFile.empty() ? std::string() : fs::path(stateFile).replace_extension(".info").string();
  if (info.empty() || !fs::is_regular_file(info, ec))
    info = DataSystemPath("Kw Mobile/" + MakeValidFileName(channel.GetPluginName()) + ".info");
  std::ifstream file(info, std::ios::binary);
  if (info.empty() || !file) return;
  const std::string text = Utf8OrAnsiToUtf8(std::string(std::istreambuf_iterator<char>(file), {}));
  const std::pair<const char*, float> sections[] = {{"attack", track.Attack}, {"release", track.Release}};
  for (const auto& [section, setting] : sections) {
    std::vector<int32_t> indexes;
    std::istringstream list(IniTextValue(text, section, "param"));
    // One setting can drive several parameters: "3, 5" gives indexes 3 and 5. An entry that is no
    // number becomes -1 and is passed over below, while an empty list skips the section.
    for (std::string entry; std::getline(list, entry, ',');) indexes.push_back(StrToIntDef(TrimBlanksAndControls(entry), -1));
    if (indexes.empty()) continue;
    double value = setting;
    const std::string formula = IniTextValue(text, section, "formula");
    double result = 0;
    // A formula that cannot be evaluated keeps the plain value.
    if (!formula.empty() && EvaluateLinkFormula(formula, value, result)) value = result;
    // Each listed parameter gets the same value, held to 0..1 by SetParameter whatever the formula
    // returned.
    for (int32_t index : indexes)
      if (index >= 0) SetParameter(channel, index, value);
  }
}

}  // namespace kw
