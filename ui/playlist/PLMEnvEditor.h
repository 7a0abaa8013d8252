// The curve of an automation clip drawn inside its clip on the playlist and edited there with
// the mouse: points added, moved and deleted, segments bent by their tension handles, values
// drawn freehand in step editing, and a point menu for the segment shape and the value's copy
// and paste. One instance; the clip lanes point it at the clip they paint or the mouse is over
// and hand it their mouse events. GUI thread only; the curve changes under the mixer lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/vcl/Component.h"
#include "gui/vcl/Control.h"
#include "gui/vcl/ShiftState.h"
#include "platform/WinTypes.h"

namespace kw {

class TCustomMEnvelope;
class TDIB;
class TEventEditForm;
class TMenuItem;
class TPublicChannel;
class TQuickPopupMenu;
struct TPLEvent;

// Cursors the hit test answers.
enum : int32_t { kEnvCursorPlain = 18, kEnvCursorPoint = 19, kEnvCursorHandle = 20, kEnvCursorStep = 22 };
// What is hot.
enum : int32_t { ehPoint = 0, ehHandle = 1, ehStepDraw = 2, ehStepErase = 3 };

class TPLMEnvEditor : public TComponent {
 public:
  TPLMEnvEditor();
  ~TPLMEnvEditor() override;

  TCustomMEnvelope* Envelope = nullptr;
  int32_t EnvelopeKind = 0;  // 0 envelope, 1 LFO
  TPublicChannel* Clip = nullptr;
  TEventEditForm* PlaylistEditor = nullptr;
  double ValueOffset = 0, ValueRange = 1;  // the shown value = value x range + offset
  double ClipStart = 0;                    // the curve's time 0 in song ticks
  int32_t HotIndex = -1, HotKind = ehPoint, MenuIndex = -1;
  bool Dragging = false;
  double GrabTime = 0;
  bool StepMode = false, Slide = false;
  float Tension = 0;
  uint8_t CurveType = 0;
  double StepLow = 0, StepHigh = -1;
  bool PointsShown = true;
  float Scale = 1;  // the display scale of the lanes
  TRect Box{};      // the clip's body, lane coordinates
  double VScale = 1;
  struct TVis {
    double X = 0, Y = 0, HX = 0, HY = 0;
    bool Handle = false;  // the segment ending here has a tension handle
  };
  std::vector<TVis> Vis;
  std::vector<float> GraphX, GraphY;  // the curve's samples while painting, kept for their capacity
  uint32_t LineColor = 0, HotLineColor = 0, PointColor = 0, HotPointColor = 0;  // 0xAARRGGBB
  std::string LastHint;
  TQuickPopupMenu* PointMenu = nullptr;
  TMenuItem *PointTitle = nullptr, *DeleteItem = nullptr, *CopyItem = nullptr, *PasteItem = nullptr;
  std::vector<TMenuItem*> CurveItems;
  // Opens the point menu at a screen point (the lanes set it; tests may replace it).
  void (*OpenMenuAt)(TPLMEnvEditor& editor, TPoint screen) = nullptr;

  // Points the editor at an automation clip channel (its LFO when that is active); false for
  // any other channel, which detaches it. Without afresh, the same channel and curve are kept
  // as they are.
  bool Attach(TPublicChannel* channel, bool afresh = false);
  void Detach();
  // The channel at index lost its clip kind or went: the editor lets go of it.
  void Unbind(int32_t channelIndex);
  // The clip's place on the lanes: its body rectangle and the curve's time 0.
  void SetClip(const TPLEvent& clip, const TRect& body);
  void SetColors(uint32_t line);
  // Screen positions of the points and handles from the current geometry.
  void Layout();

  double TimeAtX(double x, bool snap) const;
  double XOfTime(double time) const;
  double ValueAtY(double y) const;
  int32_t HitRadius() const;
  // Sets the hot point or handle; the cursor to show.
  int32_t HitTest(int32_t x, int32_t y);
  // False when the press was not the editor's (the lanes then treat it as a clip press).
  bool MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MouseMove(TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void Paint(TDIB& dib, const TRect& area);
  // Paints one automation clip's curve: the bound clip with the editor's own state, any other
  // without disturbing it (points shown when selected).
  void PaintClip(TDIB& dib, const TRect& area, TPublicChannel* channel, const TPLEvent& clip, const TRect& body,
                 bool bound, bool selected);

  // The point menu for point index: its title and items' states.
  void PreparePointMenu(int32_t index);
  void DeletePointClick(TObject* sender);
  void CurveClick(TObject* sender);
  void CopyValueClick(TObject* sender);
  void PasteValueClick(TObject* sender);

  void BeginEdit(bool killVoices);
  void EndEdit(bool apply);

 private:
  bool fTensionLock = false, fTouchDrag = false;
  double fTouchTravel = 0;
  int32_t fLastY = 0;
  int32_t fStrokeX = 0x7FFFFFFF;
  double fStrokeValue = 0;
  bool fAltHeld = false, fCtrlHeld = false;

  bool SnapOn() const;
  void Refresh();
  void Undo(const char* text);
  void ShowPointHint(int32_t x, int32_t y);
  void StrokeTo(TShiftState shift, int32_t x, int32_t y);
  void MovePoint(TShiftState shift, int32_t x, int32_t y);
  void DeleteHot();
  void DefaultTension();
};

// The playlist's "STEP" and "SLIDE" buttons: their fonts, their stored states (which the editor
// takes) and their clicks, which store them again.
void InitCurveButtons(TEventEditForm& playlist);

// The tension step's factor for a touch drag's sideways travel: finer beyond 12 units.
double TouchTravelFactor(double travel);
// The one editor.
TPLMEnvEditor& PLMEnvEditor();

}  // namespace kw
