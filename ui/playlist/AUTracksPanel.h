// The playlist's track header panel: one header per playlist track beside the clip lanes,
// showing the track's colour, name and enable button. The mouse mutes and solos tracks,
// resizes and groups them, opens the rename dialog and the track menu; Shift and the wheel
// move a track with its group.
#pragma once

#include <cstdint>

#include "gui/base/QuickControl.h"

namespace kw {

class TEventEditForm;
class TPLTrackMenu;
class TQuickFont;

// Hit zones of a header row (they double as cursor ids).
enum : int32_t { hzTrackNone = -2, hzTrackResizeOwn = 208, hzTrackResizeBand = 209, hzTrackResizeWheel = 210 };
// The colour of the headers' left strip (pixel order).
constexpr uint32_t kTrackStripColour = 0xFF1D262B;

// The small text font of the playlist at a height: slot 0 the headers', 1 the clips'.
TQuickFont& PlaylistFont(int32_t slot, float height);
// The icon font at a height (track icons, clip glyphs): the program's shared glyph font.
TQuickFont& PlaylistGlyphFont(float height);

// The header's zone at (x, content y) of a track, at the display scale; wheelAway: the
// track-height wheel is away from its base value.
int32_t TrackHeaderZone(int32_t track, int32_t x, int32_t y, double scale, bool wheelAway);

class TAUTracksPanel : public TQuickGraphicControl {
 public:
  explicit TAUTracksPanel(TEventEditForm* window);
  ~TAUTracksPanel() override;

  TEventEditForm* const Window;
  int32_t Scroll = 0;        // the lanes' vertical scroll
  int32_t ResizeState = 0;   // 1000 + track while a track's height is dragged
  int32_t PressGrouped = 0, PressOffset = 0;
  // The rectangles painted last, per track, in panel coordinates (a scroll moves them along).
  struct TTrackRects {
    TRect Row, Name, Enable;
  } Rects[200];
  TPLTrackMenu* Menu = nullptr;

  double Scale() const;
  int32_t RowHeight() const;
  // The layout of the tracks from the wheel; the panel repaints.
  void ApplyTrackHeight();
  // Scrolls the tracks to a content offset (kept within the tracks): the headers' and the
  // lanes' pictures move and only the strips uncovered paint again.
  void ScrollTracksTo(int32_t scroll);
  // The track menu on a track's header (1..199), as a right click opens it; performance: opened
  // straight at its performance settings (the swipe in performance mode).
  void OpenTrackMenu(int32_t track, bool performance = false);
  // The track at panel y, or 0 below the last one.
  int32_t TrackAt(int32_t y) const;
  // Shift + wheel: the track under the pointer moves with its group; the pointer follows.
  bool WheelAt(uint32_t shift, int32_t y, int32_t delta);
  void WheelChange(TObject* sender);

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 protected:
  void Paint() override;
};

// The panel of the playlist window (null for the others); made and placed with the lanes.
TAUTracksPanel* MakeTracksPanel(TEventEditForm* window);
TAUTracksPanel* TracksPanelOf(TEventEditForm* window);
// The editor window's wheel over the panel: true when the panel took it.
bool TracksPanelWheel(TEventEditForm* window, uint32_t shift, TPoint screen, int32_t delta);

}  // namespace kw
