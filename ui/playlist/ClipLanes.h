// The playlist's clip lanes: the song's clips drawn on their tracks (the header panel's
// layout and scroll), placed by a click of the draw or paint tool, moved by their body and
// deleted by a right click.
#pragma once

#include <cstdint>

#include "ui/editors/EventLane.h"

namespace kw {

struct TPLEvent;

class TEventPanel_AU : public TEventPanel {
 public:
  explicit TEventPanel_AU(TEventEditForm* window);

  int32_t DragIndex = -1;               // the clip being moved
  int32_t DragTickOffset = 0;           // press tick - the clip's position
  uint32_t GetItemColor(const TPLEvent& clip) const;  // 0x00BBGGRR
  int32_t Scroll() const;
  // The track at lane y (1..199), the clip under a point (-1 none).
  int32_t TrackAtY(int32_t y) const;
  int32_t ClipAt(int32_t x, int32_t y) const;
  // Places a clip of the template source (none: song mode and the current pattern) at the
  // snapped tick on the track; its index.
  int32_t PlaceClip(int32_t tick, int32_t track);

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 protected:
  void Paint() override;
};

TEventPanel_AU* MakeClipLanes(TEventEditForm* window);

}  // namespace kw
