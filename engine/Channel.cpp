#include "engine/Channel.h"

#include <filesystem>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"

namespace kw {

TKwPChannelBlock TChannelSettings::DefaultChannelBlock() {
  TKwPChannelBlock b{};
  b.RiffTempo = -1;
  b.UseRiff = 1;
  b.Pitchable = 1;
  b.RiffNumber = -1;
  b.DrumRoot = 60;
  for (float& p : b.DrumParams) p = 1.0f;
  b.ArpRange = 1;
  b.ArpChord = -1;
  b.ArpTime = 1024;
  b.ArpGate = 48;
  b.FullPorta = 1;
  b.GateTime = 1447;
  b.KeyRangeHigh = 256;
  b.ArpRepeat = 1;
  b.PitchRange = 2;
  return b;
}

TChannelSampleSettings::TChannelSampleSettings() {
  // The defaults of a new channel sample: the volume set's output is full while its envelope
  // is off, and its release bends down.
  static const int32_t kSet[17] = {0,     0, 100, 20000, 20000, 30000, 50, 20000, 0,
                                   100, 20000, 0, 32950, 0,     0,     0,  0};
  for (auto& set : EnvLFO)
    for (int p = 0; p < 17; ++p) set[p] = kSet[p];
  EnvLFO[1][0] = 0x04;
  EnvLFO[1][16] = -101;
}

uint32_t ChannelKindColour(int32_t kind) {
  static const uint32_t kColours[6] = {0x6A655C, 0x868178, 0x514F61, 0x474440, 0x787168, 0x787168};
  return kind >= 0 && kind < 6 ? kColours[kind] : kColours[0];
}

TChannel::TChannel() {
  Color = ChannelKindColour(ckSampler);
}

void TChannel::ResetSettings() {
  TMixerLockScope lock;
  Settings = TChannelSettings();
  Sample = TChannelSampleSettings();
  UserName.clear();
  IconIndex = 0;
}

void TChannel::ClearContents() {
  Sample.FileName.clear();
  Sample.Loaded = false;
  Vorn7.reset();
  UnloadPlugin();
  Articulator.reset();
}

void TChannel::SetKind(int32_t kind, bool rename) {
  if (kind == KindOrTrack) return;
  ClearContents();
  KindOrTrack = kind;
  switch (kind) {
    case ckVorn7:
      Vorn7 = std::make_unique<TVorn7>();
      Settings.Sound.ModX = 120;
      Settings.Sound.ModY = 80;
      Settings.Block.GateTime = 800;
      Settings.Poly.Flags = 1;
      SetCutBySelf(this, true, false);
      break;
    case ckLayer:
      Settings.Block.Pitchable = 0;
      SetCutBySelf(this, true, false);
      break;
    case ckAutoClip:
      Articulator = std::make_unique<TACArticulator>();
      Settings.Poly.MaxPoly = 1;
      Settings.Block.Pitchable = 0;
      Settings.Sound.Pan = 0;
      Settings.Sound.Volume = 12800;
      break;
    default:
      break;
  }
  if (rename && kind != ckGenerator && kind != ckSampler) SetName(std::string());
  SetColor(ChannelKindColour(kind));
}

bool TChannel::LoadFile(const std::string& fileName, int32_t mode) {
  (void)mode;
  Sample.FileName = fileName;
  std::error_code ec;
  Sample.Loaded = !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
  if (!fileName.empty() && DefaultName.empty())
    DefaultName = std::filesystem::path(fileName).stem().string();
  return Sample.Loaded;
}

void TChannel::ApplySynthDefaults() {
  if (!Vorn7) return;
  Settings.Poly.Flags |= 1;
  Settings.Poly.SlideTime = 1024;
  SetCutBySelf(this, true, false);
}

void TChannel::SetStretchTime(int32_t time, bool refresh) {
  (void)refresh;
  Settings.Block.StretchTime = time;
}

void TChannel::ReloadSample() {
  if (!Sample.FileName.empty()) LoadFile(Sample.FileName, 2);
}

void SetCutBySelf(TChannel* channel, bool on, bool withUndo) {
  (void)withUndo;
  if (!channel) return;
  int32_t group = 0;
  if (on) {
    // The first group no other channel uses, counting up from 1 (down from 65535 for a layer).
    const bool layer = channel->Kind() == ckLayer;
    for (int32_t g = layer ? 65535 : 1; layer ? g > 0 : g < 65536; g += layer ? -1 : 1) {
      bool used = false;
      for (int32_t i = 0; i < ChanList().Count() && !used; ++i) {
        const TChannel* c = ChanList().GetChannel(i);
        used = c != channel && (c->Settings.CutGroup == g || c->Settings.CutByGroup == g);
      }
      if (!used) {
        group = g;
        break;
      }
    }
  }
  TMixerLockScope lock;
  channel->Settings.CutGroup = channel->Settings.CutByGroup = group;
}

}  // namespace kw
