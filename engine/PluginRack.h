// One effect slot of a mixer track: a plugin holder with its track, slot index, mix level
// and on switch.
#pragma once

#include "engine/DSPPlugin.h"

namespace kw {

// The HolderID of slot s on track t.
inline int32_t MixerSlotHolderID(int32_t track, int32_t slot) {
  return static_cast<int32_t>(0x20000000u + (static_cast<uint32_t>(track) << 22) +
                              (static_cast<uint32_t>(slot) << 16));
}

class TPluginRack : public TDSPPlugin {
 public:
  TPluginRack(int32_t track, int32_t slot) : Track(track), Slot(slot) {
    IsMixerSlot = 1;
    HolderID = MixerSlotHolderID(track, slot);
  }
  bool IsEffect() const override { return true; }
  void UnloadPlugin() override {
    TDSPPlugin::UnloadPlugin();
    IconIndex = 0;
    Color = 0x565148;
  }

  int32_t Track;
  int32_t Slot;
  int32_t MixLevel = 128;  // dry/wet as an event value, 12800 fully wet
  uint8_t SlotEnabled = 1;
};

}  // namespace kw
