// A mixer strip's body (header, slot list, meter box, level text) and the mouse gestures on
// it: selection (click, drags across strips), slot clicks and renaming.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/ColorTools.h"
#include "core/HintBar.h"
#include "engine/MixerGroups.h"
#include "engine/MixerSelection.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/DrawGlyph.h"
#include "gui/controls/VectorWheel.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "ui/mixer/MixerMeters.h"

namespace kw {

namespace {

constexpr uint32_t kMeterBoxFill = 0xFF1D262B, kSelectedOutline = 0xFFA8E44A;
// One clipped line without "&" prefixes: centred, or from the left with an ellipsis.
constexpr uint32_t kTextCentred = 0x1A | 0x8000 | 0x40000, kTextLeft = 0x18 | 0x40 | 0x8000 | 0x40000;

uint32_t Lerp(uint32_t a, uint32_t b, int32_t k, int32_t n) {
  // Channel-wise a + (b - a) * k / n, alpha from a.
  uint32_t out = a & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    const int32_t ca = int32_t((a >> sh) & 0xFF), cb = int32_t((b >> sh) & 0xFF);
    out |= uint32_t(std::clamp(ca + (cb - ca) * k / std::max(n, 1), 0, 255)) << sh;
  }
  return out;
}

void FillVGradient(TDIB& dib, const TRect& r, uint32_t top, uint32_t bottom) {
  const int32_t h = r.Bottom - r.Top;
  for (int32_t i = 0; i < h; ++i) dib.FillRect({r.Left, r.Top + i, r.Right, r.Top + i + 1}, Lerp(top, bottom, i, h - 1), 256);
}

}  // namespace

TMixerTrackBtn::TMixerTrackBtn(TComponent* owner) : TQuickGraphicControl(owner) {
  SetQuickControlFlags(this, QuickFlags() | 4);
  SetSolid(true);
  // Ctrl with a double click selects the strip's whole group.
  ControlStyle |= csDoubleClicks;
}

TRect TMixerTrackBtn::PanLineRect() const {
  if (!FXForm || FXForm->Geometry.Mode != mlExtraLarge) return {};
  const TStripGeometry& g = FXForm->Geometry;
  const int32_t unit = std::max(1, MixerScaled(1.f, g.Scale)), centre = g.ZoneLine - unit;
  return {GroupGap, centre - unit, Width(), centre + unit};
}

TRect TMixerTrackBtn::MeterBox() const {
  const TDispMetrics& m = ControlDispMetrics(this);
  const int32_t f = std::max(2, m.LineWidth + 1);
  return {MeterRect.Left - f, MeterRect.Top - f, MeterRect.Right + f, MeterRect.Bottom + f};
}

double TMixerTrackBtn::LevelAtY(int32_t y) const {
  const int32_t h = std::max(1, MeterRect.Bottom - MeterRect.Top);
  const double frac = std::clamp(double(MeterRect.Bottom - y) / h, 0.0, 1.0);
  return MeterLevelAtFraction(frac, FXForm && FXForm->AlternateMeterScale);
}

TPluginRack* TMixerTrackBtn::SlotAtPoint(TPoint p) const {
  if (RectIsEmpty(SlotListRect) || !RectContains(SlotListRect, p) || !FXForm) return nullptr;
  const int32_t rowH = std::max(1, FXForm->Geometry.SlotRowHeight);
  const int32_t row = std::clamp((p.Y - SlotListRect.Top) / rowH, 0, kMixerSlots - 1);
  return FXTracks[Track()].StripSlots[row];
}

TQuickFont& TMixerTrackBtn::NumberFont(TQuickFont& font, int32_t room) {
  double w = 0, h = 0;
  font.MeasureTextF(Caption(), w, h, 0);
  if (room <= 0 || w <= room) return font;
  // Narrowed, not cut nor shrunk: the digits keep the height of their neighbours'.
  const float aspect = font.Aspect() * float(room / w);
  if (!fNarrowFont || fNarrowFont->Name() != font.Name() || fNarrowFont->Height() != font.Height() ||
      std::fabs(fNarrowFont->Aspect() - aspect) > 1e-3f) {
    fNarrowFont = TQuickFont::CreateFrom(font);
    fNarrowFont->SetAspect(aspect);
  }
  return *fNarrowFont;
}

void TMixerTrackBtn::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib || !FXForm) return;
  const int32_t track = Track();
  const TFXTrack& r = FXTracks[track];
  const TStripGeometry& g = FXForm->Geometry;
  const TDispMetrics& m = ControlDispMetrics(this);
  const bool muted = !r.Enabled, selected = track == SelectedTrack, flagged = r.Selected != 0;
  TRect R{0, 0, Width(), Height()};
  // The window paints a strip in several clipped parts around its knobs and faders: text and
  // shapes whose rows lie clear of the part are left out (a margin covers glyphs and edges
  // reaching past their boxes).
  const TRect clip = dib->GetClipRect();
  const int32_t reach = int32_t(std::ceil(QuickFont().GetTextHeightF())) + 2;
  auto rowsMeet = [&](const TRect& box) {
    return box.Top - reach - box.Height() < clip.Bottom && box.Bottom + reach + box.Height() > clip.Top;
  };
  if (GroupGap > 0) {
    dib->FillRoundRectAA({0, 0, GroupGap, R.Bottom}, std::max(1, m.LineWidth * 2), 0xFF293237, 256);
    FillVGradient(*dib, {1, 1, GroupGap - 1, R.Bottom - 1}, ColorScale(0xFF313A3F, 271), ColorScale(0xFF313A3F, 242));
    R.Left = GroupGap;
  }
  // Body and header.
  const uint32_t body = StripColor | 0xFF000000u;
  dib->FillRect({R.Left, g.HeaderHeight, R.Right, R.Bottom}, body, 256);
  if (g.Mode >= mlWide3) {
    dib->FillRect({R.Left, g.HeaderHeight, R.Left + 1, R.Bottom}, ColorAdd(body, -6), 256);
    dib->FillRect({R.Right - 1, g.HeaderHeight, R.Right, R.Bottom}, ColorAdd(body, -6), 256);
  }
  const uint32_t E = SwapRBOpaque(uint32_t(Color()));
  // "Extra large": the pan line under the knob, from the strip's middle to the pan's side.
  const TRect panLine = PanLineRect();
  if (!RectIsEmpty(panLine)) {
    const int32_t unit = std::max(1, MixerScaled(1.f, g.Scale)), mid = (panLine.Left + panLine.Right) / 2;
    const int32_t reach = (panLine.Right - panLine.Left) / 2 - unit;
    PanLineValue = r.Pan;
    const int32_t to = mid + int32_t(std::lround(double(std::clamp(r.Pan, -6400, 6400)) / 6400.0 * reach));
    dib->FillRect({panLine.Left + unit, panLine.Top, panLine.Right - unit, panLine.Bottom}, ColorAdd(body, -12), 256);
    const TFXTrackControls& c = FXForm->Controls[size_t(track)];
    const uint32_t pan = c.PanKnob ? SwapRBOpaque(uint32_t(c.PanKnob->ColorByIndex(0))) : 0xFFFFBC40u;
    if (to != mid) dib->FillRect({std::min(mid, to), panLine.Top, std::max(mid, to), panLine.Bottom}, pan, 256);
  }
  uint32_t head = muted ? ColorBlend(E, body, 160) : E;
  const TRect header{R.Left, 0, R.Right, g.HeaderHeight};
  if (selected) FillVGradient(*dib, header, ColorAdd(head, -2), ColorAdd(head, -7));
  else dib->FillRect(header, head, 256);
  dib->FillRect({R.Left, g.HeaderHeight - 1, R.Right, g.HeaderHeight}, ColorScale(head, 272), 256);
  TQuickFont& font = QuickFont();
  const uint32_t text = selected ? ColorAdd(E, 104) : ColorScale(E, 96);
  if (r.Icon > 0 && !RectIsEmpty(HeaderIconRect) && rowsMeet(HeaderIconRect)) {
    DrawGlyph(*dib, HeaderIconRect, r.Icon, HeaderIconRect.Bottom - HeaderIconRect.Top, ColorAdd(E, muted ? 64 : 104));
  }
  if (r.Icon > 0 && !RectIsEmpty(IconRect) && rowsMeet(IconRect)) {
    // Wide 3 and Extra large set the icon in relief: a lighter shadow a pixel lower.
    const int32_t size = int32_t(std::lround(1.25 * g.IconFont));
    if (g.Mode >= mlWide3)
      DrawGlyph(*dib, {IconRect.Left, IconRect.Top + 1, IconRect.Right, IconRect.Bottom + 1}, r.Icon, size, ColorAdd(body, 5));
    DrawGlyph(*dib, IconRect, r.Icon, size, ColorAdd(body, -15));
  }
  TRect numberRect{R.Left, 0, R.Right, MixerScaled(18.f, g.Scale)};
  if (rowsMeet(numberRect)) {
    const int32_t room = numberRect.Width() - 2 * std::max(1, MixerScaled(1.f, g.Scale));
    dib->DrawText(NumberFont(font, room), Caption(), numberRect, kTextCentred, text | 0xFF000000u, 256);  // centred, one line
  }
  if (!RectIsEmpty(NameRect)) {
    const uint32_t nameColour = ColorAdd(body, g.Mode <= mlCompact2 ? 138 : 118);
    const int32_t opacity = muted || r.Name.empty() ? 100 : 256;
    if (g.Mode == mlExtraLarge) {
      TRect n = NameRect;
      dib->DrawText(font, GetMixerTrackName(track), n, kTextLeft, ColorAdd(E, muted ? 64 : 104), opacity);
    } else {
      // Read upwards: right-aligned in the turned frame puts the name at the top.
      const uint32_t flags = FXForm->NamesAtTop ? kTextLeft | 1u : kTextLeft;
      dib->DrawTextRotated(font, GetMixerTrackName(track), NameRect, flags, nameColour, opacity, &fNameCache);
    }
  }
  // The routed-in and current marks share the glyph zone, the strip's square above the pan knob.
  const TRect zone = GlyphZone();
  if (!RectIsEmpty(zone)) {
    const TFXTrackControls& c = FXForm->Controls[size_t(track)];
    TRect z = zone;
    RoutedMarkShown = r.Sources.size() > 1 && !c.SendKnob;
    if (RoutedMarkShown && rowsMeet(zone)) {
      const uint32_t pan = c.PanKnob ? SwapRBOpaque(uint32_t(c.PanKnob->ColorByIndex(0))) : 0xFFFFBC40u;
      dib->DrawText(SharedGlyphFont(float(std::max(1, zone.Bottom - zone.Top))), "\xEF\x82\x8E", z, kTextCentred,
                    ColorAdd(pan, -16) | 0xFF000000u, 256);  // U+F08E
    }
    if (selected && rowsMeet(zone)) {
      z = zone;
      dib->DrawText(SharedGlyphFont(float(std::max(1, zone.Bottom - zone.Top))), "\xEF\x82\x91", z, kTextCentred, kSelectedOutline,
                    256);  // U+F091
    }
  }
  // Level text.
  if (!LevelText.empty() && LevelTextRect[2] > LevelTextRect[0]) {
    TRect lr{int32_t(LevelTextRect[0]), int32_t(LevelTextRect[1]), int32_t(LevelTextRect[2]), int32_t(LevelTextRect[3])};
    if (rowsMeet(lr))
      dib->DrawText(font, LevelText, lr, kTextCentred, ColorAdd(body, -32), 256);
  }
  // Slot list.
  if (!RectIsEmpty(SlotListRect)) {
    const int32_t rowH = std::max(1, g.SlotRowHeight);
    for (int32_t i = 0; i < g.SlotRows; ++i) {
      const TPluginRack* slot = r.StripSlots[i];
      const bool on = slot && slot->Active && r.EffectsEnabled;
      const TRect row{SlotListRect.Left, SlotListRect.Top + i * rowH, SlotListRect.Right, SlotListRect.Top + (i + 1) * rowH};
      const uint32_t fill = ColorAdd(body, on ? -9 : -3);
      dib->FillRect(row, fill, 256);
      dib->FillRect({row.Left, row.Top, row.Right, row.Top + 1}, ColorAdd(fill, -2), 256);
      dib->FillRect({row.Left, row.Bottom - 1, row.Right, row.Bottom}, ColorAdd(fill, 2), 256);
      if (slot && slot->IsLoaded() && rowsMeet(row)) {
        TRect t{row.Left + 1, row.Top, row.Right - 1, row.Bottom};
        const uint32_t c = on ? (slot->DrawColor ? slot->DrawColor | 0xFF000000u : 0xFFD0D0D0u) : ColorAdd(body, 52);
        dib->DrawText(font, slot->GetName(1), t, kTextLeft, c, 256);
      }
    }
  }
  // Meter box: frame, the unlit meter, and the flagged strip's outline and tint.
  const TRect box = MeterBox();
  const int32_t radius = std::max(1, m.LineWidth * 2);
  if (flagged) {
    dib->FillRoundRectAA(box, radius, kSelectedOutline, 256);
    const TRect inner{box.Left + m.LineWidth + 1, box.Top + m.LineWidth + 1, box.Right - m.LineWidth - 1,
                      box.Bottom - m.LineWidth - 1};
    dib->FillRect(inner, ColorAddSat(kMeterBoxFill, 0x111900) | 0xFF000000u, 256);
  } else {
    dib->FillRoundRectAA(box, radius, kMeterBoxFill, 256);
  }
  PaintTrackMeter(*this, track, *dib, MeterRect.Left, MeterRect.Top);
  if (flagged) dib->FillRect(MeterRect, 0xFF919980, 64);
}

void TMixerTrackBtn::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TFXForm* form = FXForm;
  const int32_t track = Track();
  if (!form) return TQuickGraphicControl::MouseDown(button, shift, x, y);
  if (TPluginRack* slot = SlotAtPoint({x, y})) {
    // A slot acts on the selected track: a strip not selected becomes it first.
    if (track != SelectedTrack) form->SelectTrack(track, kSelectScroll);
    if (button == TMouseButton::mbLeft && slot->IsLoaded()) {
      if (shift & ssShift) {
        form->SoloSlot(slot->Slot);
      } else {
        slot->SetEditorVisible(slot->EditorVisible() ? 0 : 1);
      }
    }
    return;
  }
  if (button == TMouseButton::mbLeft) {
    fDragState = 1;
    fDragStart = track;
    if (!(shift & (ssCtrl | ssDouble | ssShift))) form->SelectTrack(track, kSelectScroll);
    MouseMove(shift, x, y);
    // The press already made a range selection (or a group's): nothing more.
    if (fDragState != 2) return;
  }
  if (button == TMouseButton::mbRight) {
    // The track menu opens beside the strip for the track it now shows.
    form->SelectTrack(track, kSelectScroll);
    const TPoint at = ClientToScreen({Width(), y});
    form->EffectsMenu->Popup(at.X, at.Y);
    return;
  } else if ((button == TMouseButton::mbMiddle || (shift & ssShift)) && !(shift & ssCtrl) && track != kCurrentTrack) {
    // Shift or the middle button renames the track at the strip's centre.
    fDragState = 0;
    form->SelectTrack(track, 0);
    ReleaseMouseCaptureControl(this);
    const TPoint c = ClientToScreen({Width() / 2, Height() / 2});
    if (RenameMixerTrack(track, c.X, c.Y, 0)) form->UpdateTrackControls(track);
    return;
  }
  TQuickGraphicControl::MouseDown(button, shift, x, y);
}

void TMixerTrackBtn::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TFXForm* form = FXForm;
  if (!form) return;
  if (fDragState == 0) {
    std::string what;
    if (RectContains(MeterRect, {x, y})) {
      const double level = LevelAtY(y);
      char b[32];
      std::snprintf(b, sizeof b, "%.1f dB", level > 0 ? 20 * std::log10(level) : -INFINITY);
      what = b;
    } else if (const TPluginRack* slot = SlotAtPoint({x, y})) {
      what = slot->IsLoaded() ? slot->GetName(1) : "\xEE\x96\xA0" + slot->GetDefaultName(0) + "\xEE\x97\xBF";
    }
    if (!what.empty()) ShowHintBarText("^d^^" + what + "^" + GetMixerTrackName(Track()));
    return;
  }
  // The strip under the mouse in this panel, found by x.
  const TPoint screen = ClientToScreen({x, y});
  const int32_t i = form->FindTrackStripAt(screen);
  if (i < 0) return;
  if (fDragState == 1) {
    if (shift & (ssCtrl | ssDouble)) {
      if (shift & ssShift) {
        fDragState = 4 - FXTracks[i].Selected;
      } else {
        form->ClearTrackSelection();
        form->SetTrackSelected(i, true);
        fDragState = 4;
      }
      if ((shift & ssCtrl) && (shift & ssDouble) && !(shift & (ssTouch | ssPen)) && i != kCurrentTrack) {
        // Ctrl and a double click: the strip's group, and the gesture ends here.
        FindTrackGroup(i, true);
        for (int32_t t = 0; t < kMixerTrackCount; ++t) form->InvalidateStrip(t);
        form->UpdateAllTrackControls();
        fDragState = 0;
        ReleaseMouseCaptureControl(this);
        return;
      }
    } else {
      fDragState = 2;
    }
  }
  if (fDragState >= 3) {
    const int32_t a = std::min(fDragStart, i), b = std::max(fDragStart, i);
    for (int32_t t = a; t <= b; ++t)
      if (form->Controls[size_t(t)].Strip && form->Controls[size_t(t)].Strip->Parent() == Parent())
        form->SetTrackSelected(t, fDragState == 4);
  } else if (fDragState == 2 && i != SelectedTrack) {
    form->SelectTrack(i, 0);
  }
}

void TMixerTrackBtn::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  fDragState = 0;
  TQuickGraphicControl::MouseUp(button, shift, x, y);
}

// ---- the inspector's slot name button ----------------------------------------------------------

TPlugNameBtn::TPlugNameBtn(TComponent* owner) : TQuickBtn(owner) {}

uint32_t TPlugNameBtn::StateFill() const {
  // The button colour shifted by its luma: darker for a loaded slot, darker still while the
  // plugin's editor shows.
  const uint32_t C = SwapRBOpaque(uint32_t(const_cast<TPlugNameBtn*>(this)->Color()));
  const int64_t Y = 7471 * int64_t(C & 0xFF) + 38470 * int64_t((C >> 8) & 0xFF) + 19595 * int64_t((C >> 16) & 0xFF);
  const bool loaded = Holder && Holder->IsLoaded();
  const int32_t k = loaded ? -52 : -24;
  return ColorAdd(C, int32_t(Y * k / 0x1000000));
}

void TPlugNameBtn::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const TDispMetrics& m = ControlDispMetrics(this);
  const TRect r{0, 0, Width(), Height()};
  const int32_t corner = std::max(1, m.LineWidth * 2);
  const uint32_t fill = StateFill();
  const bool loaded = Holder && Holder->IsLoaded();
  if (loaded && Holder->EditorVisible()) {
    dib->FillRect(r, fill, 256);
  } else {
    dib->FillRoundRectAA(r, corner, fill, 256);
    if (loaded) {
      const uint32_t C = SwapRBOpaque(uint32_t(Color()));
      const int64_t Y = 7471 * int64_t(C & 0xFF) + 38470 * int64_t((C >> 8) & 0xFF) + 19595 * int64_t((C >> 16) & 0xFF);
      const TRect in{r.Left + corner, r.Top + corner, r.Right - corner, r.Bottom - corner};
      if (!RectIsEmpty(in)) FillVGradient(*dib, in, ColorAdd(C, int32_t(Y * -16 / 0x1000000)), C);
    }
  }
  TRect t{MixerScaled(17.f, m.Scale), 0, r.Right - MixerScaled(2.f, m.Scale), r.Bottom};
  dib->DrawText(QuickFont(), Caption(), t, kTextLeft, QuickFont().GetARGBColor(), 256);
}

}  // namespace kw
