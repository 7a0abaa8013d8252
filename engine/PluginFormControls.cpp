/*
 * Builds the ranges, defaults and hints of a channel editor's controls and finds them by parameter
 * number. The constructor fills one map, and Control folds parameter numbers that share a control
 * onto one key before the lookup, so the envelope sets and tracking sources need no records of
 * their own. Nothing is added or removed after construction, so a pointer from Control stays good
 * as long as its editor lives. SetPitchRange changes one such record in place, and
 * ChannelTemplateEditor hands out a single shared editor.
 */
#include "engine/PluginFormControls.h"

#include <utility>

namespace kw {

namespace {

// The name follows the bar and the part before it stays empty: "Gate" becomes "|Gate".
std::string Hint(const char* name) { return std::string("|") + name; }

}  // namespace

TPluginFormControls::TPluginFormControls() {
  // Arguments in table order: key, control name, hint, minimum, maximum, default. emplace keeps
  // the first record of a key, so a second line with a number already used would be dropped
  // without notice.
  auto wheel = [&](int32_t L, const char* control, const char* name, int32_t min, int32_t max, int32_t def) {
    Controls.emplace(L, MakeWheel(control, min, max, def, Hint(name)));
  };
  auto selector = [&](int32_t L, const char* control, const char* name, std::vector<std::string> items, int32_t def) {
    Controls.emplace(L, MakeSelector(control, std::move(items), def, Hint(name)));
  };

  wheel(0, "VolWheel", "Channel volume", 0, 12800, 10000);
  wheel(1, "PanWheel", "Channel panning", 0, 12800, 6400);
  wheel(2, "FCutWheel", "Filter frequency (modulation X)", 0, 256, 256);
  wheel(3, "FResWheel", "Filter bandwidth (modulation Y)", 0, 256, 0);
  wheel(4, "PitchWheel", "Channel pitch", -200, 200, 0);
  selector(5, "FTypeSelect", "Filter type", {"Fast LP", "LP", "BP", "HP", "BS", "LPx2", "SVF LP", "SVF LPx2"}, 0);
  wheel(6, "PolySlideWheel", "Portamento time", 0, 1660, 820);
  Controls.emplace(8, MakeWheel("FXRouteSelect", 0, 103, 0, "|^b^a^^(double-click) ^Target mixer track"));
  wheel(9, "GateWheel", "Gate", 450, 1447, 1447);
  wheel(10, "Layer_FadeWheel", "Crossfade level", 0, 256, 0);
  wheel(11, "ShiftWheel", "Fine time shift", 0, 1024, 0);
  wheel(12, "SwingMixWheel", "Swing mix", 0, 128, 128);
  wheel(16, "PanOfsWheel", "Panning offset", -6400, 6400, 0);
  wheel(17, "VolOfsWheel", "Volume multiplier", 0, 25600, 12800);
  wheel(19, "FCutOfsWheel", "Modulation X offset", -256, 256, 0);
  wheel(20, "FResOfsWheel", "Modulation Y offset", -256, 256, 0);

  // The bass-line synthesizer's page (kept invisible); its selectors' ranges are the page's.
  wheel(259, "V7Osc1Coarse", "Osc 1 coarse tune", -12, 12, 0);
  wheel(260, "V7Osc2Coarse", "Osc 2 coarse tune", -12, 12, 0);
  wheel(261, "V7Osc1Fine", "Osc 1 fine tune", -128, 128, 0);
  wheel(262, "V7Osc2Fine", "Osc 2 fine tune", -128, 128, 0);
  wheel(263, "V7Osc1PW", "Osc 1 pulse width", 0, 256, 128);
  wheel(264, "V7Osc2PW", "Osc 2 pulse width", 0, 256, 128);
  wheel(265, "V7Sync", "Synchronize oscillators", 0, 1, 0);
  wheel(267, "V7Osc1Shape", "Osc 1 shape", 0, 3, 0);
  wheel(268, "V7Osc2Shape", "Osc 2 shape", 0, 3, 0);
  wheel(269, "V7FilterType", "Filter type", 0, 3, 0);
  wheel(270, "V7OscMix", "Osc mix", 0, 256, 128);
  wheel(271, "V7DistType", "Distortion type", 0, 3, 0);
  wheel(272, "V7DistAmount", "Distortion amount", 0, 128, 0);
  wheel(273, "V7DistThreshold", "Distortion threshold", 0, 10, 5);
  wheel(276, "V7FilterEnv", "Filter envelope amount", 0, 256, 128);
  wheel(277, "V7LFOAmount", "LFO amount", 0, 256, 0);
  wheel(278, "V7LFOSpeed", "LFO speed", 0, 100, 0);
  wheel(279, "V7LFOTarget", "LFO target", 0, 2, 0);
  wheel(280, "V7LFOShape", "LFO shape", 0, 3, 0);
  wheel(285, "V7FM", "FM (1?2)", 0, 256, 0);
  wheel(286, "V7RingMod", "Ring modulation", 0, 256, 0);
  wheel(287, "V7Attack", "Attack", 0, 100, 25);
  wheel(288, "V7Decay", "Decay", 0, 100, 0);
  wheel(289, "V7Release", "Release", 0, 100, 0);
  wheel(290, "V7Sustain", "Sustain", 0, 1, 0);
  wheel(291, "V7SustainLevel", "Sustain level", 0, 100, 0);
  // The key range has gaps, 266 and 274 among them, so each number is looked up first; operator[]
  // would add empty controls there.
  for (int32_t L = 259; L <= 291; ++L)
    if (auto it = Controls.find(L); it != Controls.end()) it->second.Visible = false;

  wheel(512, "DelayFeedWheel", "Delay feedback", 0, 25600, 0);
  wheel(513, "DelayPanWheel", "Delay panning", 0, 25600, 12800);
  wheel(514, "DelayPitchWheel", "Delay pitch", -1200, 1200, 0);
  wheel(515, "EchoSelect", "Delay number of echoes", 1, 10, 4);
  wheel(516, "DelayTimeWheel", "Delay time", 0, 384, 144);
  wheel(517, "DelayFResWheel", "Delay modulation Y", 0, 256, 128);
  wheel(518, "DelayFCutWheel", "Delay modulation X", 0, 256, 128);

  selector(768, "ArpDirSelect", "Arpeggio direction",
           {"off", "up", "down", "up-down (bounce)", "up-down (sticky)", "random"}, 0);
  wheel(769, "ArpRangeSelect", "Arpeggio range (octaves)", 0, 6, 1);
  // The program's chord list is appended by the window when it exists.
  selector(770, "ArpChordSelect", "Arpeggio chord", {"-Automatic", "Auto", "Auto (sustain)", "(none)"}, 2);
  wheel(771, "ArpTimeWheel", "Arpeggio time", 450, 1447, 1024);
  wheel(772, "ArpGateWheel", "Arpeggio gate", 0, 48, 48);
  wheel(773, "ArpRepeatSelect", "Arpeggio repeat", 1, 6, 1);

  wheel(1280, "TrackPanWheel", "To panning", -256, 256, 0);
  wheel(1281, "TrackFCutWheel", "To modulation X", -256, 256, 0);
  wheel(1282, "TrackFResWheel", "To modulation Y", -256, 256, 0);

  wheel(1536, "ACLFOSpeedWheel", "LFO speed", 512, 65536, 40000);
  wheel(1537, "ACLFOTensionWheel", "LFO tension", -128, 128, 0);
  wheel(1538, "ACLFOSkewWheel", "LFO skew", -128, 128, 0);
  wheel(1539, "ACLFOPWWheel", "LFO pulse width", -112, 112, 0);
  wheel(1540, "ACLFOVolWheel", "LFO level", -128, 128, 0);

  // One group of records serves every envelope set: the key is the base plus the index within a
  // set, and Control takes the set number away.
  wheel(kEnvLFOBase + 2, "EnvPWheel", "Predelay time", 100, 65536, 100);
  wheel(kEnvLFOBase + 3, "EnvAWheel", "Attack time", 100, 65536, 20000);
  wheel(kEnvLFOBase + 4, "EnvHWheel", "Hold time", 100, 65536, 20000);
  wheel(kEnvLFOBase + 5, "EnvDWheel", "Decay time", 100, 65536, 30000);
  wheel(kEnvLFOBase + 6, "EnvSWheel", "Sustain level", 0, 128, 50);
  wheel(kEnvLFOBase + 7, "EnvRWheel", "Release time", 100, 65536, 20000);
  wheel(kEnvLFOBase + 8, "EnvMAWheel", "Modulation amount", -128, 128, 0);
  wheel(kEnvLFOBase + 9, "LFOPWheel", "Predelay time", 100, 65536, 100);
  wheel(kEnvLFOBase + 10, "LFOAWheel", "Attack time", 100, 65536, 20000);
  wheel(kEnvLFOBase + 11, "LFOAmtWheel", "Amount", -128, 128, 0);
  wheel(kEnvLFOBase + 12, "LFOSWheel", "Speed", 200, 65536, 32950);
  wheel(kEnvLFOBase + 14, "EnvATWheel", "Attack tension", -128, 128, 0);
  wheel(kEnvLFOBase + 15, "EnvDTWheel", "Decay tension", -128, 128, 0);
  wheel(kEnvLFOBase + 16, "EnvRTWheel", "Release tension", -128, 128, 0);
}

// Gives null for a number that has no control, such as 7 or 4096 + 13, so a caller with an
// arbitrary parameter must test the result.
TValueControl* TPluginFormControls::Control(int32_t L) {
  int32_t key = L;
  // The low four bits pick the tracking control: 1297 & 15 is 1, so 1281 and 1297 both reach key
  // 1281. In the next branch the low eight bits are the index within an envelope set: 4096 + 2 *
  // 256 + 3 = 4611 becomes 4099, the attack time.
  if ((L >= 1280 && L <= 1282) || (L >= 1296 && L <= 1298)) key = 1280 + (L & 15);
  else if (L >= kEnvLFOBase && L < kEnvLFOBase + 5 * 256) key = kEnvLFOBase + (L & 0xFF);
  auto it = Controls.find(key);
  return it == Controls.end() ? nullptr : &it->second;
}

// The range is symmetric: 12 semitones give -1200 to 1200. Only the two bounds change here, and a
// negative count would put Min above Max.
void TPluginFormControls::SetPitchRange(int32_t semitones) {
  // Not tested for null because the constructor always makes key 4; this call relies on that
  // wheel.
  TValueControl* pitch = Control(4);
  pitch->Min = -semitones * 100;
  pitch->Max = semitones * 100;
}

bool SettingsRefreshing = false;

// Built on the first call and kept until the program ends. Each caller gets the same object, so a
// pitch range set on it holds for every channel the template serves.
TPluginFormControls& ChannelTemplateEditor() {
  static TPluginFormControls editor;
  return editor;
}

}  // namespace kw
