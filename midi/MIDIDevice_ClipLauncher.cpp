/*
 * Keeps the window a pad grid shows and decides what a pad press means in it: a page cell, a
 * linked control or a clip launch. SetView is where the window moves; it clamps the offsets,
 * refreshes a page's values, redraws through OnTracksChanged and renews the outline while a
 * modifier is held. Launches are remembered by pad, so a release can be answered from that record
 * and not from the current view.
 */
#include "midi/MIDIDevice_ClipLauncher.h"

#include <algorithm>

#include "engine/ControllerBroadcasts.h"
#include "song/ModelHooks.h"

namespace kw {

TMIDIInDevice_ClipLauncher::TMIDIInDevice_ClipLauncher(int32_t gridSlots, int32_t gridTracks)
    : GridSlots(gridSlots), GridTracks(gridTracks), HighlightSlots(gridSlots) {
  InitDefaultLaunchMap(DefaultMap, 0, 0, 0, gridSlots, gridTracks);
}

TMIDIInDevice_ClipLauncher::~TMIDIInDevice_ClipLauncher() { StopRefreshThread(); }

void TMIDIInDevice_ClipLauncher::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  LoadPagesOnce();
  StartRefreshThread();
}

void TMIDIInDevice_ClipLauncher::LoadPagesOnce() {
  // PageText is set by derived constructors, which run after this class's own, so the pages can't
  // be read in the constructor.
  if (Pages.empty() && !PageText.empty()) LoadLaunchMapPages(Pages, PageText, GridSlots, GridTracks);
}

void TMIDIInDevice_ClipLauncher::RefreshDirty(int32_t flags) {
  if (!(flags & crfControllerLinks)) return;
  UpdateMapLinks(DefaultMap);
  for (TLaunchMap& page : Pages) UpdateMapLinks(page);
}

void TMIDIInDevice_ClipLauncher::SetModifier(int32_t bit, bool down) {
  const uint32_t before = ModifierMask;
  // The double remainder keeps negative bits in range, since % keeps the sign in C++: bit -1
  // becomes 31.
  const uint32_t mask = 1u << ((bit % 32 + 32) % 32);
  ModifierMask = down ? ModifierMask | mask : ModifierMask & ~mask;
  if ((before == 0) != (ModifierMask == 0)) ModifiersChanged();
}

void TMIDIInDevice_ClipLauncher::ModifiersChanged() {
  if (ModifierMask != 0 && View >= 0)
    ShowHighlight(TRect{View, TrackOffset + 1, View + HighlightSlots, TrackOffset + GridTracks + 1}, 0);
  else
    ShowHighlight(TRect{-1, -1, -1, -1}, 0);
}

TLaunchMap* TMIDIInDevice_ClipLauncher::PageOfView(int32_t view) {
  const int32_t page = FirstPageView - view;
  return page >= 0 && page < static_cast<int32_t>(Pages.size()) ? &Pages[static_cast<size_t>(page)] : nullptr;
}

void TMIDIInDevice_ClipLauncher::SetView(int32_t trackOffset, int32_t view) {
  {
    // The lock covers only the two offsets and is released before the redraw.
    std::lock_guard<std::recursive_mutex> lock(DeviceLock);
    TrackOffset = std::clamp(trackOffset, 0, std::max(kLastPlaylistTrack - GridTracks, 0));
    View = std::clamp(view, LowestView(), 65536);
  }
  if (TLaunchMap* page = PageOfView(View)) RefreshMapValues(*page);
  OnTracksChanged(1, kLastPlaylistTrack);
  if (ModifierMask != 0) ModifiersChanged();
}

bool TMIDIInDevice_ClipLauncher::ReleaseHeldPad(TControllerMsg& msg, int32_t pad) {
  auto held = HeldPads.find(pad);
  if (held == HeldPads.end()) return false;
  // The launch is copied before the erase, which invalidates the iterator. The entry goes even
  // when window actions aren't allowed, so the pad doesn't stay held.
  const THeldLaunch launch = held->second;
  HeldPads.erase(held);
  if (msg.Flags & cmWindows) ModelHooks().TriggerLiveClip(launch.Track, launch.Slot, launch.Flags | 0x20, -1);
  msg.Result = 1;
  return true;
}

void TMIDIInDevice_ClipLauncher::HandleGridPad(TControllerMsg& msg, int32_t row, int32_t column, int32_t velocity,
                                               int32_t launchFlags, int32_t slot, double strength) {
  const int32_t pad = row * GridSlots + column;
  // A release is checked against the held launches before the view is looked at, because the view
  // may have moved since the press.
  if (velocity <= 0 && ReleaseHeldPad(msg, pad)) return;
  if (TLaunchMap* page = PageOfView(View)) {
    if (pad < 0 || pad >= static_cast<int32_t>(page->size()) || (*page)[static_cast<size_t>(pad)].Kind == kEmptyCell)
      return;
    HandleMapItem(msg, *page, velocity <= 0 && HoldMode ? kReleaseAll : velocity, pad);
    return;
  }
  // The device's own view only stops tracks; there is no default map to offer the pad to.
  if (View < 0 && slot != -1) return;
  if (View >= 0) {
    HandleMapItem(msg, DefaultMap, velocity, pad);
    if (msg.Result > 0) return;
  }
  if (velocity > 0 && (msg.Flags & cmWindows)) {
    // With view 4 a pad in column 2 launches slot 6. The flags are stored too, so the release
    // repeats them with 0x20 added.
    const THeldLaunch launch{TrackOffset + row + 1, slot == kColumnSlot ? View + column : slot, launchFlags};
    ModelHooks().TriggerLiveClip(launch.Track, launch.Slot, launch.Flags, strength);
    HeldPads[pad] = launch;
    msg.Result = 1;
  }
}

}  // namespace kw
