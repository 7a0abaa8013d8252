/*
 * Draws and edits the automation curve of one playlist clip. Attach picks the curve, SetClip
 * places it in time and on screen, and Layout turns its points into pixel positions in Vis, which
 * hit testing, mouse handling and painting read. A press stores one undo step and starts a
 * gesture, moves change the curve, and the release ends it. Changes to the curve run between
 * BeginEdit and EndEdit, which hold the mixer lock. A single shared editor holds the binding, so
 * painting a clip it isn't bound to saves that state and puts it back.
 */
#include "ui/playlist/PLMEnvEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "audio/EnvelopeStroke.h"
#include "audio/CustomMEnvelope.h"
#include "audio/MLFO.h"
#include "audio/WAVFiles.h"
#include "core/ColorTools.h"
#include "core/HintBar.h"
#include "core/EngineLocks.h"
#include "engine/ACArticulator.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/MixVoice.h"
#include "engine/PlaylistClips.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBGraph.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "song/PLRecChannel.h"
#include "song/PositionTexts.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

namespace {

// From this fraction on, Paint takes the segment's end value instead of asking ShapeAt, so the
// drawn line lands exactly on the next point.
constexpr double kShapeEnd = 1.0 - 1.0 / 16777216;
// Marks a stroke that has no previous sample; StrokeTo then starts from the pointer itself instead
// of joining to an older position.
constexpr int32_t kNoStroke = 0x7FFFFFFF;

std::string Percent(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", v * 100);
  return buf;
}

}  // namespace

// Sideways travel damps a touch drag: up to 12 units nothing changes, after that the factor halves
// every 400 units. A travel of 412 gives 0.5 and 812 gives 0.25; the curve is continuous at 12, so
// the drag doesn't jump there.
double TouchTravelFactor(double travel) {
  const double d = std::fabs(travel);
  return d > 12 ? std::exp2(-0.0025 * (d - 12)) : 1.0;
}

// Created at the first call and not deleted here, so references handed out stay good until the
// program ends.
TPLMEnvEditor& PLMEnvEditor() {
  static TPLMEnvEditor* editor = new TPLMEnvEditor();
  return *editor;
}

// The menu is built once; PreparePointMenu later only updates captions, check marks and enabling.
// The colour set here serves until Attach takes the channel's own.
TPLMEnvEditor::TPLMEnvEditor() : TComponent(nullptr) {
  SetColors(0xFF8CB4E0u);
  PointMenu = new TQuickPopupMenu(this);
  PointMenu->SetName("PLEnvPointMenu");
  TMenuItem* root = PointMenu->Items();
  PointTitle = AddQuickMenuItem(root, -1, "-Point", TNotifyEvent());
  DeleteItem = AddQuickMenuItem(root, -1, "&Delete", MakeNotify<&TPLMEnvEditor::DeletePointClick>(this));
  AddQuickMenuItem(root, -1, "-", TNotifyEvent());
  for (int32_t t = 0; t < kCurveTypeCount; ++t) {
    TMenuItem* item = AddQuickMenuItem(root, -1, CurveTypeNames[t], MakeNotify<&TPLMEnvEditor::CurveClick>(this));
    // The tag is the curve type itself: PreparePointMenu compares it with the point's type and
    // CurveClick writes it into the point, so it has to stay within a byte.
    item->Tag = t;
    item->SetRadioItem(true);
    CurveItems.push_back(item);
  }
  AddQuickMenuItem(root, -1, "-", TNotifyEvent());
  CopyItem = AddQuickMenuItem(root, -1, "&Copy value", MakeNotify<&TPLMEnvEditor::CopyValueClick>(this));
  PasteItem = AddQuickMenuItem(root, -1, "&Paste value", MakeNotify<&TPLMEnvEditor::PasteValueClick>(this));
}

TPLMEnvEditor::~TPLMEnvEditor() = default;

// ---- binding and geometry ------------------------------------------------------------------

bool TPLMEnvEditor::Attach(TPublicChannel* channel, bool afresh) {
  // A channel that can't be edited also drops the previous binding, so after a false result no old
  // curve is left to edit by mistake.
  if (!channel || channel->Kind != ckAutomation || !channel->Articulator) {
    Detach();
    return false;
  }
  TACArticulator& a = *channel->Articulator;
  // A running LFO is what the clip plays on top of its level: that curve is the one edited.
  const bool lfo = a.LFO && a.LFO->Enabled != 0;
  TCustomMEnvelope* curve =
      lfo ? static_cast<TCustomMEnvelope*>(a.LFO.get()) : static_cast<TCustomMEnvelope*>(a.Envelope.get());
  // PaintClip comes through here at each repaint of the bound clip. Returning early keeps the hot
  // point, and with it a running drag; passing afresh forces the full rebinding.
  if (!afresh && Clip == channel && Envelope == curve) return true;
  Clip = channel;
  Envelope = curve;
  EnvelopeKind = lfo ? 1 : 0;
  // An LFO level of 128 draws the curve at full height, 64 at half. The envelope itself is
  // unscaled.
  VScale = lfo ? a.LFOLevel / 128.0 : 1.0;
  // For automation, Panning holds the value at the curve's bottom and Volume the one at its top.
  // With 3200 and 9600 the offset is 0.25 and the range 0.5, so a point at 0.4 stands for 0.45.
  // The range is negative when Volume is the lower one, and zero when both are equal.
  ValueOffset = channel->Panning / 12800.0;
  ValueRange = (channel->Volume - channel->Panning) / 12800.0;
  SetColors(SwapRBOpaque(ColorAdd(channel->Color, 60)));
  HotIndex = -1;
  Vis.clear();
  return true;
}

// A tension drag holds the mouse lock, so it has to be released here; once Dragging is cleared,
// MouseUp returns early and would no longer do it.
void TPLMEnvEditor::Detach() {
  if (Dragging) {
    if (fTensionLock) EndMouseLock();
    fTensionLock = false;
    Dragging = false;
  }
  Clip = nullptr;
  Envelope = nullptr;
  HotIndex = -1;
  MenuIndex = -1;
  Vis.clear();
}

void TPLMEnvEditor::Unbind(int32_t channelIndex) {
  if (Clip && Clip->Index == channelIndex) Detach();
}

void TPLMEnvEditor::SetClip(const TPLEvent& clip, const TRect& body) {
  double start = 0, end = 0;
  GetClipSourceRange(&clip, start, end);
  // The song tick where the curve's time zero falls, which lies before the clip when its start is
  // cut off. A clip at tick 960 whose source range starts at 96 gives 864. Attach has to come
  // first, since Layout needs the bound curve.
  ClipStart = clip.Pos - start;
  Box = body;
  Layout();
}

void TPLMEnvEditor::SetColors(uint32_t line) {
  LineColor = line | 0xFF000000u;
  HotLineColor = ColorAdd(LineColor, -40) | 0xFF000000u;
  PointColor = ColorAdd(LineColor, 16) | 0xFF000000u;
  HotPointColor = ColorAdd(PointColor, -40) | 0xFF000000u;
}

bool TPLMEnvEditor::SnapOn() const {
  return PlaylistEditor && PlaylistEditor->View.EffectiveSnap != snapNone;
}

// Goes from pixel to song tick, snaps there, then converts to curve time. With ClipStart 864 and a
// TimeBase of 0.5, tick 960 gives 48. Snapping happens on song ticks, so points line up with the
// playlist's grid even when the clip starts off it. Left of the curve's start the result is
// negative, and callers have to handle that.
double TPLMEnvEditor::TimeAtX(double x, bool snap) const {
  if (!PlaylistEditor || !Envelope) return 0;
  double tick = PlaylistEditor->View.TickAt(x);
  if (snap && SnapOn()) tick = PlaylistEditor->View.SnapTick(tick, false);
  return (tick - ClipStart) * Envelope->TimeBase;
}

// The inverse of TimeAtX without snapping; the zero check guards the division by TimeBase.
double TPLMEnvEditor::XOfTime(double time) const {
  if (!PlaylistEditor || !Envelope || Envelope->TimeBase == 0) return 0;
  const TEditorTimeView& v = PlaylistEditor->View;
  return (ClipStart + time / Envelope->TimeBase) * v.PixelsPerTick - v.ScrollPixels;
}

// The bottom pixel row is 0 and the top row 1; positions outside the box are clamped. Dividing by
// VScale undoes the LFO's drawn height: at a scale of 0.5, a quarter of the way up gives 0.5, and
// anything above the middle stays at 1.
double TPLMEnvEditor::ValueAtY(double y) const {
  const double h = std::max(1, Box.Bottom - Box.Top - 1);
  const double v = std::clamp((Box.Bottom - 1 - y) / h, 0.0, 1.0);
  return VScale > 0 ? std::min(1.0, v / VScale) : v;
}

// Rebuilds Vis with one entry per curve point, index for index, so a HotIndex is good for both. It
// has to run again after any change to the curve, the box or the view.
void TPLMEnvEditor::Layout() {
  Vis.clear();
  if (!Envelope) return;
  const TCustomMEnvelope& e = *Envelope;
  const double h = Box.Bottom - Box.Top;
  double t = 0;
  Vis.resize(e.Points.size());
  for (size_t i = 0; i < e.Points.size(); ++i) {
    // Each point stores its distance from the one before, so times are running sums: offsets 0, 10
    // and 5 give times 0, 10 and 15.
    t += e.Points[i].TimeOffset;
    Vis[i].X = XOfTime(t);
    Vis[i].Y = Box.Top + h - std::clamp(h * e.Points[i].Value * VScale, 0.0, h);
  }
  // A segment belongs to the point at its end, which carries its tension, curve type and handle.
  // Point 0 therefore has no handle, and neither has a hold segment.
  for (size_t i = 1; i < Vis.size(); ++i) {
    const TMEnvPoint& p = e.Points[i];
    TVis& b = Vis[i];
    b.Handle = p.CurveType != kCurveHold;
    // The handle sits on the curve at the segment's middle; for stairs on their straight line.
    const double f = p.CurveType == kCurveStairs ? 0.5 : e.ShapeAt(int32_t(i), 0.5);
    b.HX = std::nearbyint((Vis[i - 1].X + b.X) / 2);
    b.HY = std::nearbyint(Vis[i - 1].Y + f * (b.Y - Vis[i - 1].Y));
  }
}

// ---- hit test and hints ----------------------------------------------------------------------

int32_t TPLMEnvEditor::HitRadius() const {
  return static_cast<int32_t>(std::floor((InputDeviceType == 2 ? 20 : 8) * Scale));
}

// Leaves the nearest target in HotIndex and HotKind, or -1 when none is in reach, and returns the
// cursor to show. It overwrites the hot point, so MouseMove calls it only while nothing is
// dragged.
int32_t TPLMEnvEditor::HitTest(int32_t x, int32_t y) {
  HotIndex = -1;
  HotKind = ehPoint;
  if (!Envelope) return kEnvCursorPlain;
  // The curve may have gained or lost points since the last layout; without this, indices found in
  // Vis could miss in the curve.
  if (Vis.size() != Envelope->Points.size()) Layout();
  const double r = HitRadius();
  double best = r;
  const auto test = [&](double px, double py, int32_t i, int32_t kind) {
    if (std::fabs(px - x) > r || std::fabs(py - y) > r) return;
    const double d = std::hypot(px - x, py - y);
    // Starting from the radius with a strict comparison makes the reach a circle. On equal
    // distances the first one tested wins, so a point goes before a handle at the same spot.
    if (d < best) {
      best = d;
      HotIndex = i;
      HotKind = kind;
    }
  };
  // In step mode points can't be grabbed, so that a stroke can start on top of one; handles still
  // can.
  if (!StepMode)
    for (size_t i = 0; i < Vis.size(); ++i) test(Vis[i].X, Vis[i].Y, int32_t(i), ehPoint);
  for (size_t i = 1; i < Vis.size(); ++i)
    if (Vis[i].Handle) test(Vis[i].HX, Vis[i].HY, int32_t(i), ehHandle);
  if (HotIndex >= 0) return HotKind == ehHandle ? kEnvCursorHandle : kEnvCursorPoint;
  return StepMode ? kEnvCursorStep : kEnvCursorPlain;
}

// The percentages are the curve's own 0 to 1 values, not the channel range that copying uses.
// Times count from the song's start marker.
void TPLMEnvEditor::ShowPointHint(int32_t x, int32_t y) {
  if (!Envelope) return;
  const auto timeText = [&](double time) {
    const double ticks = ClipStart + (Envelope->TimeBase != 0 ? time / Envelope->TimeBase : 0);
    const int32_t songStart = PlaylistEditor ? PlaylistEditor->View.SongStart : 0;
    return FormatSongPosition(static_cast<int32_t>(std::lround(ticks)) - songStart, TicksPerBar, false);
  };
  std::string hint;
  if (HotIndex >= 0 && HotKind == ehHandle && Envelope->IsPoint(HotIndex)) {
    // The sign of the tension is dropped, so -0.25 reads 25%. Points are numbered from 1: handle
    // index 2 lies between the second and third points and reads "Point 2 to 3".
    hint = "^^" + std::to_string(static_cast<int32_t>(std::lround(std::fabs(Envelope->Points[size_t(HotIndex)].Tension) * 100))) +
           "%^Point " + std::to_string(HotIndex) + " to " + std::to_string(HotIndex + 1) + " tension";
  } else if (HotIndex >= 0 && HotKind == ehPoint && Envelope->IsPoint(HotIndex)) {
    hint = "^^" + Percent(Envelope->Points[size_t(HotIndex)].Value) + "^Point " + std::to_string(HotIndex + 1) + "/" +
           std::to_string(Envelope->Points.size()) + ": " + timeText(Envelope->GetPointTime(HotIndex));
  } else {
    hint = "^^" + Percent(ValueAtY(y)) + "^" + timeText(TimeAtX(x, false));
  }
  LastHint = hint;
  if (MainForm) MainForm->SetHintBarText(hint);
  else ShowHintBarText(hint);
}

// ---- edits -----------------------------------------------------------------------------------

void TPLMEnvEditor::BeginEdit(bool killVoices) {
  if (killVoices && Clip) KillPluginVoices(Clip);
  LockMixer();
}

// The lock is released before Refresh, so the mixer doesn't wait for clip lengths and layout to be
// updated.
void TPLMEnvEditor::EndEdit(bool apply) {
  UnlockMixer();
  if (apply) Refresh();
  SetProjectModified(true);
}

void TPLMEnvEditor::Refresh() {
  // The clips' lengths follow the curve's; the lanes repaint with them.
  if (Clip) RefreshClipItems(Clip);
  Layout();
}

// Call it before the change. Drags call it once, at the press, so the whole gesture is one undo
// step.
void TPLMEnvEditor::Undo(const char* text) {
  if (Clip) SaveChannelUndo(text, Clip);
}

void TPLMEnvEditor::DeleteHot() {
  if (!Envelope || !Envelope->IsPoint(HotIndex) || !Envelope->CanDeletePoint(HotIndex)) return;
  Undo("automation delete point");
  BeginEdit(true);
  Envelope->DeletePoint(HotIndex);
  Envelope->Recalculate();
  EndEdit(true);
  // Later points have moved down by one, so the old index would now name another point.
  HotIndex = -1;
}

// Acts on the hot segment only; the editor's own Tension, which new points take, stays as it is.
void TPLMEnvEditor::DefaultTension() {
  if (!Envelope || !Envelope->IsPoint(HotIndex)) return;
  Undo("automation default tension");
  BeginEdit(false);
  Envelope->Points[size_t(HotIndex)].Tension = 0;
  Envelope->Recalculate();
  EndEdit(true);
}

// True means the press was used here. A plain left press on empty space outside step mode returns
// false and is left to the caller.
bool TPLMEnvEditor::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!Envelope || !Clip) return false;
  // A second button pressed during a drag is swallowed, so it can't restart the gesture or store
  // another undo step.
  if (Dragging) return true;
  HitTest(x, y);
  const bool left = button == TMouseButton::mbLeft, right = button == TMouseButton::mbRight;
  // A double tap and a left press with the right Alt key stand in for the right button: they reset
  // a handle or delete a point. On empty space only the double tap adds one.
  const bool doubleTap = left && (shift & ssDouble) && (shift & ssTouch);
  const bool rightAlt = left && (shift & ssAlt) && GetKeyState(VK_RMENU) < 0;
  fAltHeld = (shift & ssAlt) != 0;
  fCtrlHeld = (shift & ssCtrl) != 0;
  // Step mode strokes wherever no handle is hit: the left button draws and the right one erases.
  if (StepMode && !(HotIndex >= 0 && HotKind == ehHandle)) {
    if (!left && !right) return false;
    Undo("automation step editing");
    HotKind = left ? ehStepDraw : ehStepErase;
    HotIndex = -1;
    // The range starts inverted so that the first sample sets both ends. If no sample falls on the
    // curve it stays inverted, and MouseUp skips the thinning.
    StepLow = 1e300;
    StepHigh = -1e300;
    // Freehand drawing without a snap hides the points under the pen.
    if (left && !SnapOn()) PointsShown = false;
    Dragging = true;
    fStrokeX = kNoStroke;
    // Stroking at once lets a click without movement already make its step.
    StrokeTo(shift, x, y);
    return true;
  }
  if (HotIndex >= 0) {
    if ((right && HotKind == ehHandle) || ((rightAlt || doubleTap) && HotKind == ehHandle)) {
      DefaultTension();
      return true;
    }
    if (right && HotKind == ehPoint) {
      if (shift & ssAlt) {
        DeleteHot();
      } else {
        // The menu keeps its own index, because the hot one can change before an item is chosen.
        MenuIndex = HotIndex;
        PreparePointMenu(HotIndex);
        if (OpenMenuAt) OpenMenuAt(*this, {int32_t(Vis[size_t(HotIndex)].X), int32_t(Vis[size_t(HotIndex)].Y)});
      }
      return true;
    }
    if ((rightAlt || doubleTap) && HotKind == ehPoint) {
      DeleteHot();
      return true;
    }
    if (!left) return true;
    Dragging = true;
    if (HotKind == ehPoint) {
      Undo("automation move point");
      const TVis& v = Vis[size_t(HotIndex)];
      x = int32_t(std::lround(v.X));
      y = int32_t(std::lround(v.Y));
      // The pointer is put exactly on the point, so that the move starts from it.
      if (PlaylistEditor && PlaylistEditor->ClipLanes) {
        const TPoint s = PlaylistEditor->ClipLanes->ClientToScreen({x, y});
        SetCursorPos(s.X, s.Y);
      }
    } else {
      Undo("automation move tension");
      TPoint screen{x, y};
      if (PlaylistEditor && PlaylistEditor->ClipLanes)
        screen = PlaylistEditor->ClipLanes->ClientToScreen({x, y});
      // If the lock isn't obtained, MouseMove works from the difference to fLastY instead.
      fTensionLock = BeginMouseLock(0, screen, shift);
      fTouchDrag = (shift & (ssTouch | ssPen)) != 0;
      // Touch and pen bend the curve at twice their travel.
      if (fTensionLock && fTouchDrag) MouseLockScale = 2;
      fTouchTravel = 0;
      fLastY = y;
      // The drag goes on from the segment's present tension. The field keeps the result
      // afterwards, and points added or drawn later take it.
      Tension = Envelope->Points[size_t(HotIndex)].Tension;
    }
    // Snapped the same way as in MovePoint, so the point moves by grid steps and keeps its
    // distance from the grid. Counted in ticks with a grid of 24, a point at 50 is grabbed at 48;
    // when the pointer snaps to 72, it moves by 24 to 74.
    GrabTime = TimeAtX(x, !(shift & ssAlt));
    ShowPointHint(x, y);
    return true;
  }
  // The new point becomes the dragged one, so holding the button goes on moving it within the same
  // undo step. Its time is kept from going below zero, and it takes the tension and curve type
  // used last.
  if (right || doubleTap) {
    Undo("automation add point");
    BeginEdit(true);
    const int32_t i = Envelope->InsertPoint(std::max(0.0, TimeAtX(x, !(shift & ssAlt))), float(ValueAtY(y)), Tension);
    if (Envelope->IsPoint(i)) {
      Envelope->Points[size_t(i)].Tension = Tension;
      Envelope->Points[size_t(i)].CurveType = CurveType;
    }
    Envelope->Recalculate();
    EndEdit(true);
    HotIndex = i;
    HotKind = ehPoint;
    Dragging = Envelope->IsPoint(i);
    GrabTime = TimeAtX(x, !(shift & ssAlt));
    ShowPointHint(x, y);
    return true;
  }
  return false;
}

// Ctrl keeps the point's time, Shift keeps its value and Alt turns the snap off.
void TPLMEnvEditor::MovePoint(TShiftState shift, int32_t x, int32_t y) {
  TCustomMEnvelope& e = *Envelope;
  const int32_t i = HotIndex;
  if (!e.IsPoint(i)) return;
  const double dt = (shift & ssCtrl) ? 0.0 : TimeAtX(x, !(shift & ssAlt)) - GrabTime;
  const float value = (shift & ssShift) ? e.Points[size_t(i)].Value : float(ValueAtY(y));
  // Without a change there is nothing to lock the mixer or cut voices for.
  if (dt == 0 && value == e.Points[size_t(i)].Value) return;
  const double before = e.GetPointTime(i);
  BeginEdit(true);
  e.SetPoint(i, Slide, double(e.Points[size_t(i)].TimeOffset) + dt, value);
  e.Recalculate();
  EndEdit(true);
  // The grab follows what the point really moved (the next point or the start stop it).
  GrabTime += e.GetPointTime(i) - before;
}

// Walks each pixel column from the last position to this one, so a fast pointer leaves no gaps in
// the stroke. Erasing doesn't snap.
void TPLMEnvEditor::StrokeTo(TShiftState shift, int32_t x, int32_t y) {
  TCustomMEnvelope& e = *Envelope;
  const bool drawing = HotKind == ehStepDraw;
  const bool snap = drawing && !(shift & ssAlt) && SnapOn();
  const double value = ValueAtY(y);
  if (fStrokeX == kNoStroke) {
    fStrokeX = x;
    fStrokeValue = value;
  }
  const int32_t from = fStrokeX, steps = std::abs(x - from), dir = x >= from ? 1 : -1;
  const double pixelTime = std::fabs(TimeAtX(1, false) - TimeAtX(0, false));
  const double snapTime = PlaylistEditor ? PlaylistEditor->View.SnapSize() * e.TimeBase : pixelTime;
  const double resolution = snap ? snapTime : pixelTime;
  // Read once, before the samples change the curve, so the limit stays the same for the whole
  // call.
  const double length = e.Length;
  BeginEdit(true);
  for (int32_t k = 0; k <= steps; ++k) {
    const double t = TimeAtX(from + k * dir, snap);
    if (t < 0 || t > length) continue;
    StepLow = std::min(StepLow, t);
    StepHigh = std::max(StepHigh, t);
    // The value runs in a straight line between the two pointer positions: from 0.2 at x 10 to 0.6
    // at x 14, the column at x 11 gets 0.3. With no horizontal movement the new value is used,
    // which also avoids dividing by zero.
    const double v = steps ? fStrokeValue + (value - fStrokeValue) * k / steps : value;
    // Slightly more than half the spacing, so the windows of neighbouring samples overlap a little
    // and leave nothing between them.
    const double window = 0.50001526 * resolution;
    StrokeEnvelopeAt(e, t, float(v), window, drawing, Tension, CurveType, SnapOn() && (shift & ssShift));
    e.Recalculate();
  }
  EndEdit(true);
  fStrokeX = x;
  fStrokeValue = value;
}

void TPLMEnvEditor::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (!Envelope) return;
  if (!Dragging) {
    HitTest(x, y);
    ShowPointHint(x, y);
    return;
  }
  // Alt stays noted once it was held at any time in the drag, since MouseUp chooses its thinning
  // by it; Ctrl follows the present state.
  fAltHeld = fAltHeld || (shift & ssAlt);
  fCtrlHeld = (shift & ssCtrl) != 0;
  if (HotKind == ehStepDraw || HotKind == ehStepErase) {
    StrokeTo(shift, x, y);
    return;
  }
  if (!Envelope->IsPoint(HotIndex)) return;
  if (HotKind == ehPoint) {
    MovePoint(shift, x, y);
    ShowPointHint(x, y);
    return;
  }
  int32_t dy, dx = 0;
  if (fTensionLock) {
    UpdateMouseLockDelta();
    dy = MouseLockDeltaY;
    dx = MouseLockDeltaX;
  } else {
    dy = fLastY - y;
    fLastY = y;
  }
  TMEnvPoint& p = Envelope->Points[size_t(HotIndex)];
  // At a scale of 1, 200 pixels change the tension by 1, so going from -1 to 1 takes 400.
  double w = 200.0 * Scale;
  // Up bends the curve the same way whether the segment rises or falls.
  if (HotIndex > 0 && p.Value < Envelope->Points[size_t(HotIndex - 1)].Value) w = -w;
  // Fine adjustment: 20 pixels change the tension by 0.005 instead of 0.1.
  if (shift & ssCtrl) w *= 20;
  double step = dy / w;
  if (fTouchDrag) {
    // Sideways movement adds up over the drag and makes the vertical one finer, by
    // TouchTravelFactor. Moving back undoes it.
    fTouchTravel += dx / double(Scale);
    step *= TouchTravelFactor(fTouchTravel);
  }
  // Travel past either end is dropped, so turning round takes effect at once.
  Tension = float(std::clamp(double(Tension) + step, -1.0, 1.0));
  if (Tension != p.Tension) {
    BeginEdit(false);
    p.Tension = Tension;
    Envelope->Recalculate();
    EndEdit(true);
  }
  ShowPointHint(x, y);
}

void TPLMEnvEditor::MouseUp(TMouseButton, TShiftState shift, int32_t, int32_t) {
  if (!Dragging) return;
  if (fTensionLock) {
    // Touch and pen drags skip this, so the pointer isn't sent to the handle for them.
    if (!fTouchDrag && Envelope && Envelope->IsPoint(HotIndex)) {
      // The pointer comes back on the handle it dragged.
      Layout();
      if (size_t(HotIndex) < Vis.size() && Vis[size_t(HotIndex)].Handle) {
        TPoint at{int32_t(Vis[size_t(HotIndex)].HX), int32_t(Vis[size_t(HotIndex)].HY)};
        if (PlaylistEditor && PlaylistEditor->ClipLanes)
          at = PlaylistEditor->ClipLanes->ClientToScreen(at);
        // Has to be set before EndMouseLock, which returns the pointer to this place.
        MouseLockOrigin = at;
      }
    }
    EndMouseLock();
    fTensionLock = false;
  }
  if (Envelope && (HotKind == ehStepDraw || HotKind == ehStepErase)) {
    BeginEdit(false);
    // Thins the points over the stroked range only. A free stroke, or one with Alt held at some
    // time, may deviate by 1/512; a snapped one uses a tolerance of zero. Holding Ctrl with the
    // snap on skips this step.
    if ((!(shift & ssCtrl) || !SnapOn()) && StepHigh >= StepLow)
      Envelope->Decimate(!SnapOn() || fAltHeld ? 1.0f / 512 : 0.0f, StepLow, StepHigh);
    if (StepMode) Envelope->RemoveRedundantPoints();
    Envelope->Recalculate();
    EndEdit(true);
    HotIndex = -1;
    // Leaves the stroke kind behind, so that nothing later takes the ended stroke for a running
    // one.
    HotKind = ehPoint;
  }
  Tension = std::clamp(Tension, -1.0f, 1.0f);
  Dragging = false;
  PointsShown = true;
  fStrokeX = kNoStroke;
  Refresh();
}

// ---- point menu ------------------------------------------------------------------------------

void TPLMEnvEditor::PreparePointMenu(int32_t index) {
  MenuIndex = index;
  if (!Envelope || !Envelope->IsPoint(index)) return;
  PointTitle->SetCaption("-Point " + std::to_string(index + 1) + "/" + std::to_string(Envelope->Points.size()));
  DeleteItem->SetEnabled(Envelope->CanDeletePoint(index));
  const uint8_t type = Envelope->Points[size_t(index)].CurveType;
  for (TMenuItem* item : CurveItems) {
    // The first point has no segment leading to it, so its curve type can't be chosen; CurveClick
    // refuses it as well.
    item->SetEnabled(index > 0);
    item->SetChecked(item->Tag == type);
  }
  double clip = 0;
  const bool number = GetClipboardNormValue(clip);
  // Pasting divides by the range, so a range of zero turns it off.
  PasteItem->SetEnabled(number && ValueRange != 0);
  PasteItem->SetCaption(number ? "&Paste value (" + Percent(clip) + ")" : "&Paste value");
}

void TPLMEnvEditor::DeletePointClick(TObject*) {
  // Pointer movement may have changed the hot point, so deletion goes back to the one the menu was
  // opened for.
  HotIndex = MenuIndex;
  DeleteHot();
}

void TPLMEnvEditor::CurveClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !Envelope || !Envelope->IsPoint(MenuIndex) || MenuIndex == 0) return;
  Undo("automation change point curve");
  BeginEdit(false);
  Envelope->Points[size_t(MenuIndex)].CurveType = uint8_t(item->Tag);
  Envelope->Recalculate();
  EndEdit(true);
  // The chosen type also becomes the one for points added or drawn next.
  CurveType = uint8_t(item->Tag);
}

void TPLMEnvEditor::CopyValueClick(TObject*) {
  if (!Envelope || !Envelope->IsPoint(MenuIndex)) return;
  // Copies the value in the channel's range, so it can be pasted into a clip with other limits and
  // keep its meaning there.
  CopyValueToClipboard(Envelope->Points[size_t(MenuIndex)].Value * ValueRange + ValueOffset);
}

void TPLMEnvEditor::PasteValueClick(TObject*) {
  double v = 0;
  if (!Envelope || !Envelope->IsPoint(MenuIndex) || ValueRange == 0 || !GetClipboardNormValue(v)) return;
  Undo("automation paste point value");
  BeginEdit(false);
  // The inverse of copying: with offset 0.25 and range 0.5, a pasted 0.45 gives a point at 0.4.
  // Values the channel can't reach are clamped, so 0.9 would be 1.3 and becomes 1.
  Envelope->Points[size_t(MenuIndex)].Value = float(std::clamp((v - ValueOffset) / ValueRange, 0.0, 1.0));
  Envelope->Recalculate();
  EndEdit(true);
}

// ---- painting --------------------------------------------------------------------------------

void TPLMEnvEditor::PaintClip(TDIB& dib, const TRect& area, TPublicChannel* channel, const TPLEvent& clip,
                              const TRect& body, bool bound, bool selected) {
  if (bound && Clip == channel) {
    // The clip's LFO switched on or off since binding: its other curve is the one shown.
    Attach(channel);
    SetClip(clip, body);
    Paint(dib, area);
    return;
  }
  // Another clip borrows the editor's drawing for a moment; its binding comes back after.
  TCustomMEnvelope* envelope = Envelope;
  // Whatever Attach, SetClip and Paint change in the binding has to be saved here and restored
  // below; a field added to it needs both, or painting another clip would disturb the one being
  // edited.
  TPublicChannel* owner = Clip;
  const int32_t kind = EnvelopeKind, hot = HotIndex, hotKind = HotKind;
  const double scale = VScale, offset = ValueOffset, range = ValueRange, start = ClipStart;
  const TRect box = Box;
  const bool dragging = Dragging, shown = PointsShown;
  const uint32_t colours[4] = {LineColor, HotLineColor, PointColor, HotPointColor};
  // Cleared before Attach, which detaches on an unfit channel and would otherwise end the real
  // drag's mouse lock. Clearing Clip keeps Attach from returning early with the bound clip's
  // settings.
  Dragging = false;
  Clip = nullptr;
  if (Attach(channel)) {
    SetClip(clip, body);
    // Clips that aren't selected show the line without its points and handles.
    PointsShown = selected;
    Paint(dib, area);
  }
  Envelope = envelope;
  Clip = owner;
  EnvelopeKind = kind;
  HotIndex = hot;
  HotKind = hotKind;
  VScale = scale;
  ValueOffset = offset;
  ValueRange = range;
  ClipStart = start;
  Box = box;
  Dragging = dragging;
  PointsShown = shown;
  LineColor = colours[0];
  HotLineColor = colours[1];
  PointColor = colours[2];
  HotPointColor = colours[3];
  // Vis still holds the other clip's positions. It is rebuilt last, since it depends on the curve,
  // start, scale and box restored above.
  Layout();
}

void TPLMEnvEditor::Paint(TDIB& dib, const TRect& area) {
  if (!Envelope || Envelope->Points.empty()) return;
  Layout();
  const TCustomMEnvelope& e = *Envelope;
  // The margin of 32 pixels takes in lines and discs whose centre lies just outside the area but
  // which reach into it.
  const int32_t left = std::max(area.Left, Box.Left) - 32, right = std::min(area.Right, Box.Right) + 32;
  const bool pointDrag = Dragging && HotKind == ehPoint && e.IsPoint(HotIndex);
  if (pointDrag) {
    const float gy = float(Vis[size_t(HotIndex)].Y);
    dib.DrawThickLineAA(HotLineColor, 0, float(Box.Left), gy, float(Box.Right), gy, 0.5f * Scale, 0.6f);
  }
  // Runs of segments in the line's colour are one graph, each pixel blended once; a hot
  // segment is a graph of its own in its colour and width.
  std::vector<float>& xs = GraphX;
  // The buffers are kept between paints, so their memory is reused.
  std::vector<float>& ys = GraphY;
  xs.clear();
  ys.clear();
  const float lineHalf = 1.75f * Scale;
  // Samples that a straight line from the last kept one passes within a hundredth of a pixel
  // make one longer span: the stroke looks the same and costs less. The slopes from the kept
  // sample that pass that close to every sample since are kept as a range.
  constexpr double kStraight = 0.01;
  double lowSlope = 0, highSlope = 0;
  bool spanOpen = false;  // the last sample may still be replaced by a later one
  // From a kept (0, 0), a sample at (1, 1) allows slopes 0.99 to 1.01. (2, 2) fits, replaces it
  // and narrows the range to 0.995 to 1.005. (3, 3.1) lies above 3.015, so (2, 2) is kept and a
  // new span starts there.
  auto push = [&](double px, double py) {
    if (!xs.empty()) {
      const size_t kept = xs.size() - (spanOpen ? 2 : 1);
      const double dx = px - xs[kept], dy = py - ys[kept];
      if (spanOpen && dx > 0 && dy >= lowSlope * dx && dy <= highSlope * dx) {
        xs.back() = float(px);
        ys.back() = float(py);
        lowSlope = std::max(lowSlope, (dy - kStraight) / dx);
        highSlope = std::min(highSlope, (dy + kStraight) / dx);
        return;
      }
      // The last sample is kept; the span starts there.
      const double ex = px - xs.back(), ey = py - ys.back();
      // A sample straight above or below the last one has no slope, so it opens no span and the
      // jump keeps both its ends.
      spanOpen = ex > 0;
      if (spanOpen) lowSlope = (ey - kStraight) / ex, highSlope = (ey + kStraight) / ex;
    } else {
      spanOpen = false;
    }
    xs.push_back(float(px));
    ys.push_back(float(py));
  };
  auto flush = [&](uint32_t colour, float half) {
    if (!xs.empty()) DrawGraphAA(dib, colour, xs.data(), ys.data(), int(xs.size()), half, 1);
    xs.clear();
    ys.clear();
    spanOpen = false;
  };
  for (size_t i = 1; i < Vis.size(); ++i) {
    const TVis& a = Vis[i - 1];
    const TVis& b = Vis[i];
    // Ending the run here keeps visible parts on either side of a skipped segment from being
    // joined by a straight line.
    if (b.X < left || a.X > right) {
      flush(LineColor, lineHalf);
      continue;
    }
    const bool hot = Dragging && HotKind == ehHandle && int32_t(i) == HotIndex;
    if (hot) flush(LineColor, lineHalf);
    const double span = b.X - a.X;
    // Narrower than a pixel, the segment needs only its ends, and the division by span below is
    // avoided.
    if (span < 1) {
      if (xs.empty()) push(a.X, a.Y);
      push(b.X, b.Y);
    } else {
      // One sample a pixel column of the segment's own shape.
      const int32_t from = int32_t(std::max(a.X, double(left))), to = int32_t(std::min(b.X, double(right)));
      // Only a new run needs a starting sample, since a continued one already ends at this
      // segment's first point. If that point lies left of the painted range, the run starts at the
      // edge, at the height the curve has there.
      if (xs.empty()) {
        double px = a.X, py = a.Y;
        if (from > a.X) {
          px = from;
          py = a.Y + e.ShapeAt(int32_t(i), (from - a.X) / span) * (b.Y - a.Y);
        }
        push(px, py);
      }
      // The extra column reaches a fractional end: with b.X at 20.6, to is 20, and x 21 is cut
      // back to 20.6, where the segment ends exactly.
      for (int32_t x = from + 1; x <= to + 1; ++x) {
        const double cx = std::min(double(x), b.X);
        const double u = (cx - a.X) / span;
        const double f = u >= kShapeEnd ? 1.0 : e.ShapeAt(int32_t(i), std::max(u, 0.0));
        push(cx, a.Y + f * (b.Y - a.Y));
        if (cx >= b.X) break;
      }
    }
    // The dragged segment thickens with its tension: at a scale of 1 it is 2.5 pixels wide at zero
    // and 4.4 at either end of the range.
    if (hot) flush(HotLineColor, float(Scale * (std::fabs(e.Points[i].Tension) * 1.9 + 2.5) / 2));
  }
  flush(LineColor, lineHalf);
  if (!PointsShown) return;
  const float s = Scale;
  for (size_t i = 1; i < Vis.size(); ++i) {
    const TVis& b = Vis[i];
    if (!b.Handle || b.HX < left || b.HX > right) continue;
    const bool hot = Dragging && HotKind == ehHandle && int32_t(i) == HotIndex;
    // The dragged handle is a full disc, the others are rings.
    dib.FillDiscAA(hot ? HotPointColor : PointColor, float(b.HX), float(b.HY), hot ? 0 : 1.5f * s, 3.0f * s, 1);
  }
  for (size_t i = 0; i < Vis.size(); ++i) {
    const TVis& v = Vis[i];
    if (v.X < left || v.X > right) continue;
    const bool dragged = pointDrag && int32_t(i) == HotIndex;
    // At a scale of 1 the radius is 4.8 pixels, or 6.6 for the dragged point.
    const float r = float((dragged ? (0.9 + 2.65) * 2 - 0.5 : 2.65 * 2 - 0.5) * s);
    // A thin darker outline, then the disc.
    dib.FillDiscAA(ColorAdd(dragged ? HotPointColor : PointColor, -96) | 0xFF000000u, float(v.X), float(v.Y),
                   r - 0.75f * s, r, 1);
    dib.FillDiscAA(dragged ? HotPointColor : PointColor, float(v.X), float(v.Y), 0, r - 0.75f * s, 1);
  }
}

namespace {

// Serves both buttons: each click reads both states again, stores them for the next start and
// repaints the lanes. It holds no data, and the static object stays there for as long as the
// buttons point to it.
struct TCurveButtonHandlers {
  void Click(TObject* sender) {
    auto* button = dynamic_cast<TQuickBtn*>(sender);
    auto* form = button ? dynamic_cast<TEventEditForm*>(button->Owner()) : nullptr;
    if (!form) return;
    TPLMEnvEditor& editor = PLMEnvEditor();
    editor.StepMode = form->EnvStepBtn && form->EnvStepBtn->Down();
    editor.Slide = form->EnvSlideBtn && form->EnvSlideBtn->Down();
    if (SettingsStore) {
      SettingsStore->WriteBool("General", "AUStep", editor.StepMode);
      SettingsStore->WriteBool("General", "AUSlide", editor.Slide);
    }
    if (form->ClipLanes) form->ClipLanes->Invalidate();
  }
} gCurveButtons;

}  // namespace

void InitCurveButtons(TEventEditForm& playlist) {
  TPLMEnvEditor& editor = PLMEnvEditor();
  // Without stored settings step mode starts off and slide on; without a settings store the
  // editor's present values stay.
  if (SettingsStore) {
    editor.StepMode = SettingsStore->ReadBool("General", "AUStep", false);
    editor.Slide = SettingsStore->ReadBool("General", "AUSlide", true);
  }
  for (TQuickBtn* b : {playlist.EnvStepBtn, playlist.EnvSlideBtn}) {
    if (!b) continue;
    b->QuickFont().SetName("P_Small");
    b->SetStayDown(true);
    b->OnClick = MakeNotify<&TCurveButtonHandlers::Click>(&gCurveButtons);
  }
  if (playlist.EnvStepBtn) playlist.EnvStepBtn->SetDownNow(editor.StepMode);
  if (playlist.EnvSlideBtn) playlist.EnvSlideBtn->SetDownNow(editor.Slide);
}

void TWindowHooks::UnbindEnvelopeEditor(int32_t channelIndex) {
  PLMEnvEditor().Unbind(channelIndex);
  if (PlaylistForm && PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->EnvClip = -1;
}

// Together with the two methods below, this carries the hot point over a replacement of the curve:
// take the mark, attach again, then restore. Nothing bound gives an empty mark.
TModelHooks::TEnvelopeEditorMark TWindowHooks::EnvelopeEditorMark() {
  const TPLMEnvEditor& editor = PLMEnvEditor();
  if (!editor.Clip || !editor.Envelope) return {};
  return {editor.Clip->Index, editor.HotIndex, editor.HotKind};
}

bool TWindowHooks::AttachEnvelopeEditor(int32_t channelIndex) {
  TPLMEnvEditor& editor = PLMEnvEditor();
  // Bound afresh even if the pointers look the same, since the curve behind them may have changed.
  // This clears the hot point, so the mark has to be restored afterwards.
  if (!editor.Attach(ChanList().GetChannel(channelIndex), true)) {
    if (PlaylistForm && PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->EnvClip = -1;
    return false;
  }
  editor.Layout();
  return true;
}

void TWindowHooks::RestoreEnvelopeEditorMark(const TEnvelopeEditorMark& mark) {
  TPLMEnvEditor& editor = PLMEnvEditor();
  // A point the restored curve no longer has stays cold.
  if (!editor.Envelope || !editor.Envelope->IsPoint(mark.HotIndex)) return;
  // The first point has no segment before it and so no handle to make hot.
  if (mark.HotKind == ehHandle && mark.HotIndex == 0) return;
  editor.HotIndex = mark.HotIndex;
  editor.HotKind = mark.HotKind;
}

}  // namespace kw
