// One effect slot of a mixer track: a plugin holder whose place is (track, slot). The slot
// is active while it is switched on and its track's effects are on; an insert-only plugin
// stays only in an insert track; the caption carries the track's name.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ExPlugin.h"

namespace kw {

// Base of the effect slots' HolderIDs.
constexpr int32_t kMixerBase = 0x20000000;

class TPluginRack : public TExPlugin {
 public:
  TPluginRack();
  int32_t HolderID() const override { return kMixerBase + MixerSlotIDOffset(Track, Slot); }
  bool IsEffect() const override { return true; }

  int32_t LoadPlugin(const TPluginID& id) override;
  // Unloading also resets the slot's icon and colour.
  void UnloadPlugin() override;
  // Active := the slot's switch and the track's effects switch (the value is not used).
  void SetActive(bool value) override;
  void ActiveChanged() override;
  std::string GetDefaultName(int32_t flags) const override;
  void SetColor(uint32_t colour) override;
  void SetThreaded(bool allowed) override;
  bool CanRunThreaded() const override;
  std::string GetCaption(int32_t flags) const override;

  void SetTrackSlot(int32_t track, int32_t slot) {
    Track = track;
    Slot = slot;
  }
  // The track's list of used slots, its strips, and (unless a project loads) the threading
  // map.
  void UpdateTrackEffectsState();
  // The slot processes audio: it holds a plugin, is active and switched on, and the track's
  // effect slots are on.
  bool EffectiveOn() const;
  // False only for a native plugin that makes no audio (info flag 0x40).
  bool PassesProcessingCheck() const { return OutputsAudio(); }

  int32_t Track = 0, Slot = 0;
  uint8_t On = 1;            // the slot's on switch
  int32_t MixLevel = 128;    // wet amount, 0..12800; the new-project reset sets 12800
  float DryLevel = 0;        // target dry level, (12800 - MixLevel) / 12800
  float CurDryLevel = 0;     // the dry level the engine's ramp reached
  uint32_t DrawColor = 0;    // the slot's colour for drawing
};

}  // namespace kw
