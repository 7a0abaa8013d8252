// The common base of the pad grids that launch the playlist's clips in performance mode: a
// grid shows a window of playlist tracks x clip slots, or one of the device's launch map
// pages, or its own mixer view; held modifier buttons outline the grid's area on the
// playlist; a pad launches a clip and, when held in hold mode, lets it go on release.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "midi/LaunchMap.h"
#include "midi/MIDIInDevice.h"

namespace kw {

class TMIDIInDevice_ClipLauncher : public TMIDIInDevice {
 public:
  // The grid shows gridTracks playlist tracks of gridSlots clip slots each.
  TMIDIInDevice_ClipLauncher(int32_t gridSlots, int32_t gridTracks);
  // Stops the refresh thread before the feedback state goes.
  ~TMIDIInDevice_ClipLauncher() override;

  // With an output the device loads its pages (once, from PageText) and starts its
  // refresh thread; the base behaviour stops the thread when the output goes.
  void OutputLinked() override;
  // Changed links (0x10): the pages and the default map show which cells are linked.
  void RefreshDirty(int32_t flags) override;

  // Sets or clears bit (bit mod 32) of the modifier mask; ModifiersChanged runs when the mask
  // changes between zero and non-zero.
  void SetModifier(int32_t bit, bool down);
  // While a modifier is held in a clip view the playlist outlines the grid's area, otherwise
  // the outline goes.
  virtual void ModifiersChanged();

  // The view: clip offset 0 or more a clip view, -1 the device's own view, -2 - k page k.
  // The track offset is held to 0 .. 199 - tracks and the view to -1 - pages .. 65536; a
  // page view shows its values, the grid is redrawn, and a held modifier outlines again.
  void SetView(int32_t trackOffset, int32_t view);
  // The lowest view: -1 - the number of pages (one higher on a device without its own view).
  int32_t LowestView() const { return FirstPageView + 1 - static_cast<int32_t>(Pages.size()); }
  // The page a view shows; null for a clip view or the device's own view.
  TLaunchMap* PageOfView(int32_t view);

  // A pad of the grid pressed (velocity > 0) or released: a page view presses its cell (a
  // release in hold mode lets go of it whatever it is); a clip view offers it to the
  // default link map first, then launches the clip with launchFlags and remembers it, so
  // that its release lets go of the same clip (flag 0x20) even after the view moved; the
  // device's own view (-1) only stops tracks (slot -1).
  // slot: the clip slot a launch takes (kColumnSlot: clip offset + column; -1 stops the
  // track); strength: the launch's velocity 0..1, -1 none.
  void HandleGridPad(TControllerMsg& msg, int32_t row, int32_t column, int32_t velocity, int32_t launchFlags,
                     int32_t slot = kColumnSlot, double strength = -1);
  // A release of a pad that launched a clip lets go of that clip (flag 0x20, with window
  // actions allowed); false when the pad holds none.
  bool ReleaseHeldPad(TControllerMsg& msg, int32_t pad);
  // Every pad forgets its launch (the surface was blanked).
  void ForgetHeldPads() { HeldPads.clear(); }
  // The pages are read once, when the device first gets an output.
  void LoadPagesOnce();

  static constexpr int32_t kColumnSlot = -2147483647;

  uint32_t ModifierMask = 0;
  int32_t GridSlots;
  int32_t GridTracks;
  int32_t HighlightSlots;
  int32_t FirstPageView = -2;  // the view of page 0: -1 on a device without a view of its own  // the clip slots the playlist outlines (the grid less its stop column)
  int32_t TrackOffset = 0;
  int32_t View = 0;
  bool HoldMode = false;
  TLaunchMapPages Pages;
  std::string PageText;  // "Hardware specific/<surface>/Page"; empty: no pages
  TLaunchMap DefaultMap;  // the virtual notes a clip view offers to the links first

 private:
  struct THeldLaunch {
    int32_t Track, Slot, Flags;
  };
  std::map<int32_t, THeldLaunch> HeldPads;  // by pad: the last launch
};

// Playlist tracks are numbered 1..199.
constexpr int32_t kLastPlaylistTrack = 199;

}  // namespace kw
