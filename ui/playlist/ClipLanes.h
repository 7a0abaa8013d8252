// The playlist's clip lanes: the song's clips drawn on their tracks (the header panel's
// layout and scroll), placed by a click of the draw or paint tool, moved by their body and
// deleted by a right click; a right click on a clip's title bar opens its menu.
#pragma once

#include <cstdint>

#include "ui/editors/EventLane.h"

namespace kw {

struct TPLEvent;
class TEEAUMenu;

class TEventPanel_AU : public TEventPanel {
 public:
  explicit TEventPanel_AU(TEventEditForm* window);
  ~TEventPanel_AU() override;

  int32_t DragIndex = -1;               // the clip being moved
  int32_t DragTickOffset = 0;           // press tick - the clip's position
  TEEAUMenu* ClipMenu = nullptr;        // made on first use
  int32_t EnvClip = -1;                 // the automation clip the curve editor is bound to
  bool EnvDrag = false;                 // the curve editor has the mouse
  uint32_t GetItemColor(const TPLEvent& clip) const;  // 0x00BBGGRR
  int32_t Scroll() const;
  // The track at lane y (1..199), the clip under a point (-1 none).
  int32_t TrackAtY(int32_t y) const;
  int32_t ClipAt(int32_t x, int32_t y) const;
  // Whether lane y lies on the title bar of the clip at index.
  bool OnClipTitle(int32_t index, int32_t y) const;
  // The clip menu for the clip at index, under its title bar.
  void OpenClipMenu(int32_t index);
  // Places a clip of the template source (none: song mode and the current pattern) at the
  // snapped tick on the track; its index.
  int32_t PlaceClip(int32_t tick, int32_t track);
  // The body (below the title bar) of the clip at index in lane coordinates.
  TRect ClipBody(int32_t index) const;
  // Binds the curve editor to the automation clip at index (false: not one).
  bool BindEnvelopeEditor(int32_t index);

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 protected:
  void Paint() override;
};

TEventPanel_AU* MakeClipLanes(TEventEditForm* window);

}  // namespace kw
