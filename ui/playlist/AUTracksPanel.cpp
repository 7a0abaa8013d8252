#include "ui/playlist/AUTracksPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/HintBar.h"
#include "engine/PlaylistTracks.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/controls/DrawGlyph.h"
#include "gui/controls/NameEditForm.h"
#include "gui/controls/WAVWheel.h"
#include "platform/WinCursor.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLTrackMenu.h"
#include "ui/playlist/PerformanceView.h"

namespace kw {

namespace {

constexpr uint32_t kDisabledHeaderColour = 0x4E4940;  // the grey a muted header fades to
constexpr uint32_t kHeaderBackground = 0xFF262B2F;    // right of the headers (pixel order)
constexpr uint32_t kEnableOnColour = 0xFF7FE08A, kEnableOffColour = 0xFF3A3F44;
constexpr TCursor kEnableCursor = -21;

int32_t Scaled(double scale, double v) { return static_cast<int32_t>(std::floor(v * scale)); }

uint32_t Pixel(uint32_t packed) { return SwapRBOpaque(packed); }

void PanelHint(const std::string& text) {
  if (MainForm) MainForm->SetHintBarText(text);
  else ShowHintBarText(text);
}

bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

TQuickFont& PlaylistFont(int32_t slot, float height) {
  static TQuickFont fonts[2];
  static float made[2] = {0, 0};
  slot = slot ? 1 : 0;
  if (made[slot] != height) {
    fonts[slot].SetName("P_Small");
    fonts[slot].SetHeight(height);
    made[slot] = height;
  }
  return fonts[slot];
}

TQuickFont& PlaylistGlyphFont(float height) { return SharedGlyphFont(height); }

int32_t TrackHeaderZone(int32_t track, int32_t x, int32_t y, double scale, bool wheelAway) {
  if (track < kFirstPlaylistTrack || track > kLastPlaylistTrack) return hzTrackNone;
  const TPLTrackInfo& info = PlaylistTrackTable[track];
  const int32_t h = info.Height;
  if (h <= Scaled(scale, 6)) return hzTrackNone;
  const int32_t band = std::min(Scaled(scale, 14), std::max(Scaled(scale, 4), h / 4));
  if (y < info.Top + h - band || y >= info.Top + h) return hzTrackNone;
  if (info.LockedHeight > 0) return hzTrackResizeOwn;
  if (x <= Scaled(scale, 10)) return hzTrackResizeWheel;
  return wheelAway ? hzTrackResizeBand : hzTrackNone;
}

TAUTracksPanel::TAUTracksPanel(TEventEditForm* window) : TQuickGraphicControl(window), Window(window) {
  SetName("AUTracksPanel");
  Menu = new TPLTrackMenu(this);
}

TAUTracksPanel::~TAUTracksPanel() = default;

double TAUTracksPanel::Scale() const { return Window->Metrics().Scale; }

int32_t TAUTracksPanel::RowHeight() const {
  const int32_t wheel = Window->VZoomSelect ? Window->VZoomSelect->Value() : 56;
  return 2 * wheel + BaseTrackHeight(Scale());
}

void TAUTracksPanel::ApplyTrackHeight() {
  LayoutPlaylistTracks(RowHeight(), Scale(), PerformanceMode);
  Scroll = std::clamp(Scroll, 0, std::max(0, PlaylistTracksHeight() - Height()));
  Window->RepaintPanels(false);
  Invalidate();
}

void TAUTracksPanel::WheelChange(TObject*) { ApplyTrackHeight(); }

void TAUTracksPanel::ScrollTracksTo(int32_t scroll) {
  scroll = std::clamp(scroll, 0, std::max(0, PlaylistTracksHeight() - Height()));
  const int32_t dy = Scroll - scroll;
  if (dy == 0) return;
  Scroll = scroll;
  // The rows moved with the picture keep the rectangles they were painted with: move them too.
  for (TTrackRects& r : Rects)
    for (TRect* rect : {&r.Row, &r.Name, &r.Enable}) {
      rect->Top += dy;
      rect->Bottom += dy;
    }
  // Nothing else in the window follows the tracks' scroll: the two pictures move alone. Each
  // moves as a whole (no control lies over them), so the parent's paint list is not asked.
  for (TQuickGraphicControl* c : {static_cast<TQuickGraphicControl*>(this), static_cast<TQuickGraphicControl*>(Window->ClipLanes)}) {
    if (!c) continue;
    if (std::abs(dy) >= c->Height()) c->Invalidate();
    else c->ScrollRect(0, dy, sqcNoClip);
  }
  // The background picture stays where it is while the tracks move: its place and where its
  // moved pixels went paint again.
  if (TEventPanel_AU* lanes = Window->ClipLanes; lanes && std::abs(dy) < lanes->Height()) {
    const TRect picture = BackgroundPictureRect(lanes->Width(), lanes->Height());
    if (picture.Right > picture.Left)
      lanes->InvalidateRect({picture.Left, picture.Top + std::min(dy, 0), picture.Right, picture.Bottom + std::max(dy, 0)});
  }
}

int32_t TAUTracksPanel::TrackAt(int32_t y) const {
  const int32_t c = y + Scroll;
  if (c < 0) return 0;
  const int32_t row = PlaylistYToRow(c);
  return c >= PlaylistTracksHeight() ? 0 : 199 - row;
}

void TAUTracksPanel::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  // The layout follows every change of the tracks (a loaded song, a menu's size).
  LayoutPlaylistTracks(RowHeight(), Scale(), PerformanceMode);
  const double s = Scale();
  const TRect clip = dib->GetClipRect();
  const int32_t margin = std::max(1, Scaled(s, 5)), right = Width() - std::max(1, Scaled(s, 4));
  dib->FillRect(clip, kHeaderBackground, 256);
  dib->FillRect({0, clip.Top, margin, clip.Bottom}, kTrackStripColour, 256);
  for (int32_t t = std::max(1, TrackAt(clip.Top)); t >= 1 && t <= kLastPlaylistTrack; ++t) {
    const TPLTrackInfo& info = PlaylistTrackTable[t];
    const int32_t top = info.Top - Scroll;
    if (top >= clip.Bottom) break;
    const TRect row{margin, top, right, top + info.Height};
    TTrackRects& r = Rects[t];
    r.Row = row;
    const bool on = info.Enabled != 0;
    const uint32_t base = info.DerivedColours[0] ? info.DerivedColours[0] : static_cast<uint32_t>(info.Colour);
    const uint32_t colour = on ? base : ColorBlend(base, kDisabledHeaderColour, 56);
    // The group's tie in the strip.
    if (info.Grouped)
      for (int32_t i = 0; i < margin; ++i)
        dib->FillRect({i, top, i + 1, row.Bottom}, ColorAdd(kTrackStripColour, 18 - 4 * std::min(i, 2)), 256);
    const int32_t d = on ? 3 : 2;
    dib->VerticalGradient(row, Pixel(ColorAdd(colour, d)), Pixel(ColorAdd(colour, -d)), 256, 0);
    // A tall track shows its icon large behind the header, fading in as the row grows.
    if (info.Icon > 0 && info.Height >= Scaled(s, 80)) {
      const int32_t size = std::clamp(std::min(int32_t(0.6 * right), 2 * int32_t(std::lround(0.22 * info.Height))), 1, 1000);
      const double f = std::min((info.Height - Scaled(s, 80)) / s / 64, 1.0);
      const int32_t opacity = int32_t(std::lround(64 * (1 - (1 - f) * (1 - f) * (1 - f))));
      if (opacity > 0)
        dib->DrawTextAt(PlaylistGlyphFont(float(size)), IconCaption(info.Icon), (row.Left + row.Right) / 2,
                        (row.Top + row.Bottom) / 2, QF_NO_PREFIX | QF_ALIGN_CENTER | QF_VALIGN_CENTER, 0xFF000000, opacity);
    }
    // The enable button: centred in low rows, else at the bottom.
    const int32_t bs = std::max(4, std::min(Scaled(s, 10), info.Height - 2));
    const int32_t bx = right - bs - Scaled(s, 4);
    const int32_t by = info.Height < Scaled(s, 36) ? top + (info.Height - bs) / 2 : row.Bottom - bs - Scaled(s, 4);
    if (info.Height >= 4) {
      dib->FillRoundRectAA({bx, by, bx + bs, by + bs}, bs / 2, on ? kEnableOnColour : kEnableOffColour, 256);
    }
    const int32_t grow = Scaled(s, 4);
    r.Enable = {bx - grow, by - grow, bx + bs + grow, by + bs + grow};
    // The name.
    std::string name;
    const bool named = GetTrackName(t, name);
    const float fh = static_cast<float>(std::clamp(info.Height * 0.45, 5.0, 11.0 * s));
    r.Name = {margin + Scaled(s, 4), top, bx - Scaled(s, 2), top + std::min(info.Height, Scaled(s, 20))};
    if (info.Height >= 8) {
      uint32_t text = info.DerivedColours[1] ? info.DerivedColours[1] : ColorAdd(colour, 128);
      if (!named || !on) text = ColorBlend(text, colour, 166);
      const int32_t mid = top + std::min(info.Height, Scaled(s, 20)) / 2;
      int32_t x = r.Name.Left;
      // The small icon stands left of the name.
      if (info.Icon > 0 && info.Height >= Scaled(s, 20)) {
        TQuickFont& icons = PlaylistGlyphFont(fh * 1.2f);
        const std::string glyph = IconCaption(info.Icon);
        int32_t w = 0, h = 0;
        icons.MeasureText(glyph, w, h, QF_NO_PREFIX);
        dib->DrawTextAt(icons, glyph, x, mid, QF_NO_PREFIX | QF_VALIGN_CENTER, Pixel(text), on ? 272 : 192);
        x += w + Scaled(s, 3);
      }
      dib->DrawTextAt(PlaylistFont(0, fh), name, x, mid, QF_NO_PREFIX | QF_VALIGN_CENTER, Pixel(text), on ? 272 : 192);
    }
    // The line under a group's last track.
    const bool lastOfGroup = t == kLastPlaylistTrack || !PlaylistTrackTable[t + 1].Grouped;
    dib->FillRect({0, row.Bottom - 1, Width(), row.Bottom}, kHeaderBackground, lastOfGroup ? 256 : 128);
  }
}

void TAUTracksPanel::OpenTrackMenu(int32_t track, bool performance) {
  if (track < 1 || track >= kPlaylistTracks || !Menu) return;
  // From the layout: a row scrolled in but not painted yet has no rectangle of the scroll.
  const TPoint p = ClientToScreen({Rects[track].Row.Left, PlaylistTrackTable[track].Top - Scroll - 3});
  Menu->OpenAt(track, p.X, p.Y, performance ? Menu->PerfItem : nullptr);
}

void TAUTracksPanel::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (ResizeState) return;
  shift |= MouseMessageShift(0) & (ssPen | ssSecondary);  // a pen's press (its double tap)
  MouseMove(shift, x, y);
  const int32_t t = TrackAt(y);
  if (t < 1) return;
  TPLTrackInfo& info = PlaylistTrackTable[t];
  const double s = Scale();
  const bool wheelAway = Window->VZoomSelect && Window->VZoomSelect->Value() > Window->VZoomSelect->Min();
  const int32_t zone = TrackHeaderZone(t, x, y + Scroll, s, wheelAway);
  const bool middle = button == TMouseButton::mbMiddle;
  if ((!(shift & ssShift) && !middle) || (shift & (ssAlt | ssCtrl))) {
    if ((button == TMouseButton::mbLeft || button == TMouseButton::mbRight) && Inside(Rects[t].Enable, x, y)) {
      const bool collapsedHead = !info.Grouped && info.LockedHeight > 0;
      int32_t first, last;
      TrackGroupRange(t, first, last, (shift & ssAlt) || collapsedHead);
      if (button == TMouseButton::mbRight || (shift & ssCtrl)) SoloPlaylistTrack(first, (shift & ssAlt) || collapsedHead);
      else SetPlaylistTracksEnabled(first, last, !info.Enabled);
      Window->RepaintPanels(false);
      Invalidate();
      return;
    }
    // The select and zoom tools, Ctrl without Alt, and a double pen tap start the lanes'
    // rectangle over whole tracks at this row (Shift keeps the selection there was); a drag
    // spans more tracks.
    const bool penDoubleTap = (shift & ssPen) && (shift & ssDouble);
    if (!middle && (Window->Tool == etSelect || Window->Tool == etZoom || ((shift & ssCtrl) && !(shift & ssAlt)) ||
                    penDoubleTap)) {
      if (TEventPanel_AU* lanes = Window->ClipLanes) {
        const TPoint p = lanes->ScreenToClient(ClientToScreen({x, y}));
        lanes->BeginRectangle(shift | ssCtrl, 0, p.Y, true, button != TMouseButton::mbRight);
        // The right button keeps the mouse here: the moves and the release are handed on.
        if (button == TMouseButton::mbRight) SetMouseCapture(true);
      }
      return;
    }
    if (button != TMouseButton::mbLeft || zone == hzTrackNone) {
      // The second press of a double click launches nothing more (its first press did): it shows
      // what the track's clips play.
      if (button == TMouseButton::mbRight) OpenTrackMenu(t);
      else if (button == TMouseButton::mbLeft && (shift & ssDouble)) {
        if (Window->ClipLanes) Window->ClipLanes->ShowTrackSource(t);
      } else if (button == TMouseButton::mbLeft) {
        HeaderLaunch(t, shift);
      }
      return;
    }
    if (zone != hzTrackResizeBand || (shift & ssDouble)) {
      info.LockedHeight = info.LockedHeight == 0 ? -1 : -info.LockedHeight;
      ApplyTrackHeight();
      return;
    }
    if (!(shift & ssAlt)) {
      PressGrouped = info.Grouped;
      PressOffset = y + Scroll - info.Top;
      ResizeState = 1000 + t;
      SetMouseCapture(true);
      Invalidate();
      return;
    }
  } else if (!(middle && zone == hzTrackResizeBand)) {
    RenamePlaylistTrack(x, y, t, Inside(Rects[t].Name, x, y) ? 2 : 0);
    Invalidate();
    return;
  }
  // Back to following the wheel at the normal size.
  info.LockedHeight = -1;
  info.Size = 1.0f;
  ApplyTrackHeight();
}

void TAUTracksPanel::MouseMove(TShiftState, int32_t x, int32_t y) {
  // A right-button rectangle started here: its moves go on to the lanes.
  if (TEventPanel_AU* lanes = Window->ClipLanes; lanes && lanes->RectangleShown() && MouseCapture()) {
    lanes->DragRectangle(0, lanes->ScreenToClient(ClientToScreen({x, y})).Y);
    return;
  }
  if (ResizeState < 1000) {
    const int32_t t = TrackAt(y);
    if (t < 1) {
      SetCursor(crDefault);
      return;
    }
    if (Inside(Rects[t].Enable, x, y)) {
      SetCursor(kEnableCursor);
      PanelHint("^dMute / solo");
      return;
    }
    const bool wheelAway = Window->VZoomSelect && Window->VZoomSelect->Value() > Window->VZoomSelect->Min();
    const int32_t zone = TrackHeaderZone(t, x, y + Scroll, Scale(), wheelAway);
    SetCursor(zone == hzTrackNone ? crDefault : static_cast<TCursor>(zone));
    std::string name;
    GetTrackName(t, name);
    PanelHint("^^" + name);
    return;
  }
  const int32_t t = ResizeState - 1000;
  TPLTrackInfo& info = PlaylistTrackTable[t];
  const int32_t base = BaseTrackHeight(Scale());
  const int32_t e = y + Scroll - info.Top - base;
  if (e >= -128) {
    if (info.Grouped != PressGrouped) {
      info.Grouped = static_cast<uint8_t>(PressGrouped);
      info.Size = 1.0f;
    }
    const int32_t row = RowHeight();
    if (row > base) {
      const float factor = static_cast<float>(std::max(e, 0)) / static_cast<float>(row - base);
      if (factor != info.Size) {
        info.Size = factor;
        std::string name;
        GetTrackName(t, name);
        PanelHint("^^" + std::to_string(std::lround(factor * 100)) + "%^" + name);
      }
    }
  } else if (info.Grouped == PressGrouped) {
    // Far above its own top the drag groups the track with the one above (or ungroups it).
    info.Grouped = PressGrouped ? 0 : 1;
    info.Size = 1.0f;
  }
  ApplyTrackHeight();
}

void TAUTracksPanel::MouseUp(TMouseButton, TShiftState, int32_t, int32_t) {
  if (Window->ClipLanes) Window->ClipLanes->EndRectangle();
  if (ResizeState) Invalidate();
  ResizeState = 0;
  SetMouseCapture(false);
}

bool TAUTracksPanel::WheelAt(uint32_t shift, int32_t y, int32_t delta) {
  if (shift & (ssCtrl | ssAlt)) return false;
  if (!(shift & ssShift)) {
    // Without Shift the rows scroll.
    ScrollTracksTo(Scroll - delta / 120 * BaseTrackHeight(Scale()) * 2);
    return true;
  }
  const int32_t t = TrackAt(y);
  if (t < 1) return true;
  const int32_t moved = MovePlaylistTrack(t, delta > 0 ? -1 : 1);
  if (moved == t) return true;
  ApplyTrackHeight();
  Window->RepaintPanels(false);
  const TPLTrackInfo& info = PlaylistTrackTable[moved];
  const TPoint p = ClientToScreen({Width() / 2, info.Top - Scroll + info.Height / 2});
  SetCursorPos(p.X, p.Y);
  return true;
}

TAUTracksPanel* MakeTracksPanel(TEventEditForm* window) {
  auto* panel = new TAUTracksPanel(window);
  panel->SetParent(window);
  if (window->VZoomSelect) window->VZoomSelect->OnChange = MakeNotify<&TAUTracksPanel::WheelChange>(panel);
  return panel;
}

TAUTracksPanel* TracksPanelOf(TEventEditForm* window) { return window ? window->AUTracksPanel : nullptr; }

bool TracksPanelWheel(TEventEditForm* window, uint32_t shift, TPoint screen, int32_t delta) {
  TAUTracksPanel* panel = TracksPanelOf(window);
  if (!panel || !panel->Visible()) return false;
  const TPoint p = panel->ScreenToClient(screen);
  if (p.X < 0 || p.Y < 0 || p.X >= panel->Width() || p.Y >= panel->Height()) return false;
  return panel->WheelAt(shift, p.Y, delta);
}

}  // namespace kw
