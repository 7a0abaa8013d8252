/*
 * Paints small multi-cell pictures for step buttons, position markers, editor markers and check
 * boxes at the scale of the window each belongs to, and keeps them in globals. Building the step
 * buttons also builds the check boxes, and building the playlist markers also builds the editor
 * markers, so two calls make them all. A rebuild repaints the existing objects, and FreeIconStrips
 * releases them. The drawn cells are layered from the back forwards, so the order of the fills
 * matters. UpdateEditorMetrics separately refreshes the editor's scaled sizes.
 */
#include "gui/base/IconStrips.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/ColorTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/SysBtn.h"
#include "gui/base/VectorRenderer.h"

namespace kw {

// The strips and lists are owned here and are null until first built.
TDIBmp* StepButtonStrip = nullptr;
TDIBmpList* ChannelCheckBoxList = nullptr;
TDIBmpList* EditorCheckBoxList = nullptr;
TDIBmpList* MixerCheckBoxList = nullptr;
TDIBmpList* MixerSlotCheckBoxList = nullptr;
TDIBmpList* PLPosIL = nullptr;
TDIBmpList* EditorMarkerList = nullptr;
int32_t StepButtonHitWidth = 0;
int32_t PLPosWidth = 0, PLPosHalfWidth = 0, PLPosHeight = 0;
TEditorMetrics EditorMetrics;
void (*EditorMetricsChangedHook)() = nullptr;

namespace {

// A host without metrics of its own falls back to the default ones.
const TDispMetrics& StripMetricsOr(const TDispMetrics* m) { return m ? *m : *DefaultDispMetrics; }

TDIBmpList* StripList(TDIBmpList*& list) {
  // The list is made once and then kept, so a pointer to it held elsewhere survives a rebuild.
  if (!list) list = new TDIBmpList();
  return list;
}

// Step buttons: face colours of the six cells, rim colours (renderer order).
constexpr uint32_t kStepFaces[6] = {0xFF54504A, 0xFF4A495A, 0xFFACA292, 0xFF908EBB, 0xFFACA292, 0xFF908EBB};
// Corner radii as fractions of the shape's width, the two top corners first and then the two
// bottom ones.
constexpr float kStepCorner[4] = {0.378f, 0.378f, 0.45f, 0.45f};
// Position markers: body and highlight colours of the six cells.
constexpr uint32_t kPosBody[6] = {0xFF099A60, 0xFF249366, 0xFF2C74CF, 0xFF4178BF, 0xFF9E9990, 0xFF9E9990};
constexpr uint32_t kPosLight[6] = {0xFF5DFFBE, 0xFF74EEBD, 0xFF5DDFFF, 0xFF73D6ED, 0xFFD2CDC4, 0xFFD2CDC4};

TRoundRectPath StepShape(float l, float t, float r, float b) {
  TRoundRectPath p;
  p.Left = l, p.Top = t, p.Right = r, p.Bottom = b;
  for (int i = 0; i < 4; ++i) {
    p.Kind[i] = 1;
    p.Factor[i] = 0.1f;
    // Both radii come from the width alone: a shape 10 wide gets 3.78 at the top and 4.5 at the
    // bottom whatever its height.
    p.RadiusX[i] = p.RadiusY[i] = (r - l) * kStepCorner[i];
  }
  return p;
}

// Used when stepping inwards from one layer to the next; the radii stop at zero instead of turning
// negative.
void ShrinkRadii(TRoundRectPath& p, float by) {
  for (int i = 0; i < 4; ++i) {
    p.RadiusX[i] = std::max(0.f, p.RadiusX[i] - by);
    p.RadiusY[i] = std::max(0.f, p.RadiusY[i] - by);
  }
}


}  // namespace

// For a 16 x 30 cell the face is 9 x 16 at (3, 7), with one bevel ring and a hit width of 15.
TStepButtonLayout StepButtonLayoutOf(int32_t W, int32_t H) {
  TStepButtonLayout s;
  s.FaceWidth = int32_t(std::nearbyint(0.5625 * W));
  s.FaceHeight = int32_t(std::nearbyint(0.53333 * H));
  s.FaceLeft = (W - s.FaceWidth) / 2;
  s.FaceTop = int32_t(std::nearbyint((H - s.FaceHeight) / 2.0));
  s.BevelRings = int32_t(std::nearbyint(s.FaceHeight / 16.0));
  // The left margin is rounded down, so an odd remainder leaves one extra column on the right.
  // Dropping it makes the hit area even about the face: 3 + 9 + 3 = 15.
  s.HitWidth = W - ((W - s.FaceWidth) % 2);
  return s;
}

int32_t PositionMarkerRings(int32_t cellWidth) {
  // A cell 19 wide gives 1 ring, one 39 wide gives 3. Below half of 19 the result is 0 and the
  // ring loop is skipped, along with its divisions by the count.
  return int32_t(std::nearbyint(1.4f * std::nearbyint(cellWidth / 19.f)));
}

void BuildStepButtonStrip(const TIconStripHosts& hosts) {
  const TDispMetrics& m = StripMetricsOr(hosts.Rack);
  const int32_t W = m.ScaleInt(16), H = m.ScaleInt(30);
  if (!StepButtonStrip) StepButtonStrip = new TDIBmp();
  TDIBmp& strip = *StepButtonStrip;
  strip.SetSizeAndDepth(6 * W, H, 32);
  strip.SetILCount(6);
  const float L = m.LineWidthF, T = m.ThinLineWidthF;
  const TStepButtonLayout lay = StepButtonLayoutOf(W, H);
  StepButtonHitWidth = lay.HitWidth;
  const uint32_t panel = (uint32_t(hosts.RackColor) & 0xFFFFFFu) | 0xFF000000u;
  for (int32_t i = 0; i < 6; ++i) {
    const bool lit = i >= 2;
    const uint32_t c = kStepFaces[i];
    const float cellLeft = float(i * W);
    strip.FillRect({i * W, 0, (i + 1) * W, H}, SwapRBOpaque(panel), 256);
    TVectorRenderer* rr = strip.InitVectorRenderer();
    const float fl = cellLeft + lay.FaceLeft, ft = float(lay.FaceTop);
    const float fr = fl + lay.FaceWidth, fb = ft + lay.FaceHeight;
    // Margins between the face and the outer edge, filled by the bevel: 0.9 pixels sideways and 1
    // upright in a 16 x 30 cell.
    const float mx = 0.1f * lay.FaceWidth, my = float(lay.BevelRings);
    const float ol = fl - mx, ot = ft - my, orr = fr + mx, ob = fb + my;
    // Soft shadow, blurred with the whole cell.
    const float a = 0.04f * W;
    // The shadow starts a little below the outer top edge and ends beyond the bottom, so it falls
    // downwards. With W = 16 it reaches 1.64 pixels below, or 2.15 for a lit cell.
    const TRoundRectPath shadow = StepShape(ol - a, ot + a / 2, orr + a, ob + a * (lit ? 1.8f : 1.f) + 1);
    strip.PathRoundRect(shadow);
    rr->SetFillColor(ColorAdd(panel, lit ? -40 : -48) | 0xFF000000u);
    rr->Render(RenderFill);
    const float sw = shadow.Right - shadow.Left;
    // Limited to this cell so that its neighbours stay clean, and three times as strong upright as
    // sideways. It must come before the rim and face, which are to stay sharp.
    strip.EllipticBlur({i * W, 0, (i + 1) * W, H}, 0.040384615f * sw, 3 * 0.040384615f * sw);
    rr = strip.InitVectorRenderer();
    // Rim.
    TRoundRectPath ring = StepShape(ol - L, ot - T, orr + L, ob + L);
    strip.PathRoundRect(ring);
    rr->SetFillColor(i < 2 ? 0x30000000u : 0x18000000u);
    rr->Render(RenderFill);
    // Shading strength from the face's brightness, weighting red, green and blue by 0.299, 0.587
    // and 0.114, with red in the low byte. The first face gives about 1.02 and the third about
    // 2.06, so brighter faces get stronger shading.
    const float k = (0.00116796875f * (c & 0xFF) + 0.00229296875f * ((c >> 8) & 0xFF) +
                     0.0004453125f * ((c >> 16) & 0xFF)) * 3.3333333f;
    // Bevel rings, from the rim's radii inwards.
    ring.Left = ol, ring.Top = ot, ring.Right = orr, ring.Bottom = ob;
    const int32_t n = lay.BevelRings;
    for (int32_t j = 0; j < n; ++j) {
      // Depth of the ring's middle between 0 and 1: two rings give 0.25 and 0.75. The lightening
      // and darkening amounts both grow with it.
      const float z = (j + 0.5f) / n;
      ShrinkRadii(ring, 1.5f);
      strip.PathRoundRect(ring);
      strip.FillPathFade(c, 1, (35 * z + 5) * k, (-17 - 10 * z) * k, 0.5f, SourceFill);
      rr->SetLinearGradient(0, ring.Top + 0.5, 0, ring.Bottom - 0.5, SourceFill);
      rr->Render(RenderFill);
      // Sideways the n steps add up to mx, so the last one ends at the face's edge; upright each
      // step is one line width.
      ring.Left += mx / n, ring.Right -= mx / n, ring.Top += L, ring.Bottom -= L;
    }
    // Face and inner face.
    TRoundRectPath face = ring;
    face.Left = fl, face.Top = ft - L / 4, face.Right = fr, face.Bottom = fb;
    ShrinkRadii(face, 1);
    strip.PathRoundRect(face);
    strip.FillPathFade(c, 0, 45 * k, 0, 0.3f, SourceFill);
    rr->SetLinearGradient(0, face.Top, 0, face.Bottom, SourceFill);
    rr->Render(RenderFill);
    TRoundRectPath inner = face;
    inner.Left = fl + T, inner.Top = ft + T, inner.Right = fr - T, inner.Bottom = fb - T;
    ShrinkRadii(inner, 2 * T);
    strip.PathRoundRect(inner);
    strip.FillPathFade(c, 0, 25 * k, 0, 0.4f, SourceFill);
    rr->SetLinearGradient(0, inner.Top, 0, inner.Bottom, SourceFill);
    rr->Render(RenderFill);
    // The band, its glow and the light under it.
    const float V = inner.Bottom - inner.Top;
    // The band's lower edge lies about 28 percent down the inner face, on a whole-pixel step. With
    // V = 14 it is 4 pixels down and the band is 2 pixels high.
    const float e = inner.Top + std::nearbyint(0.278571f * V);
    TRoundRectPath band;
    band.Left = inner.Left, band.Top = e - V / 7, band.Right = inner.Right, band.Bottom = e;
    const float bw = band.Right - band.Left, bh = band.Bottom - band.Top;
    for (int q = 0; q < 4; ++q) {
      band.Kind[q] = 1;
      band.Factor[q] = 0;
      band.RadiusX[q] = 0.4f * bw;
      // Only the top corners are rounded; the lower edge stays straight and meets the light drawn
      // under it.
      band.RadiusY[q] = q < 2 ? 0.6f * bh : 0;
    }
    strip.PathRoundRect(band);
    strip.FillPathFade(c, 0, 10 * k, -45 * k, -0.2f, SourceFill);
    rr->SetLinearGradient(0, band.Bottom, 0, band.Top + 0.5, SourceFill);
    rr->Render(RenderFill);
    const uint32_t g = ColorAdd(c, int(std::nearbyint(40 * k)));
    const double gx = band.Left + bw / 2, gy = band.Bottom - 0.5 - std::nearbyint(0.18 * bh);
    // The last two cells get a second glow over the first, running from light yellow to red.
    for (int pass = 0; pass < (i >= 4 ? 2 : 1); ++pass) {
      strip.PathRoundRect(band);
      if (pass == 0) strip.FillPathGradient(g, g & 0xFFFFFFu, -1, 0, SourceFill);
      else strip.FillPathGradient(0xFF80FFFFu, 0xFF6E6EE1u, 0, 0, SourceFill);
      // The test on bw avoids a division by zero when the band has no width.
      rr->SetRadialGradient(gx, gy, bw / 2, std::numbers::pi / 2, bw > 0 ? 0.5 * bh / bw : 1, SourceFill);
      rr->Render(RenderFill);
    }
    strip.FillPathFade(c, 0, 25 * k, 50 * k, 0, SourceFill);
    rr->SetRadialGradient(band.Left + bw / 2, band.Bottom, bw, 0, 1, SourceFill);
    RenderRectPath(rr, band.Left, band.Bottom, band.Right, band.Bottom + L);
  }
  strip.FreeVectorRenderer();
  // The opaque check boxes are painted on the same rack colour, so they are renewed with the step
  // buttons.
  BuildCheckBoxStrips(hosts);
}

void BuildPlaylistPositionStrip(const TIconStripHosts& hosts) {
  const TDispMetrics& m = StripMetricsOr(hosts.Main);
  // The width is forced odd so that a marker has one middle column: 38 becomes 39, with a half
  // width of 19.
  const int32_t w = m.ScaleInt(19) | 1, h = m.ScaleInt(14);
  const float u = w / 19.f;
  // u is the exact unit, used for outlines; U is the same unit in whole pixels, used for the
  // body's top and insets.
  const float U = std::nearbyint(u);
  TDIBmp& strip = *StripList(PLPosIL)->Glyph();
  strip.SetSizeAndDepth(6 * w, h, 32);
  strip.SetILCount(6);
  strip.FillRect({0, 0, 6 * w, h}, 0, 256);
  PLPosWidth = w, PLPosHalfWidth = w / 2, PLPosHeight = h;
  TVectorRenderer* rr = strip.InitVectorRenderer();
  auto shape = [&](float l, float t, float r, float b, float factor) {
    TRoundRectPath p;
    p.Left = l, p.Top = t, p.Right = r, p.Bottom = b;
    for (int q = 0; q < 4; ++q) {
      const bool bottom = q >= 2;
      p.Kind[q] = bottom ? 3 : 0;
      // The top corners are square. The lower ones each span half the width and meet in the
      // middle, so the shape narrows towards its bottom over 85 percent of its height.
      p.RadiusX[q] = bottom ? (r - l) / 2 : 0;
      p.RadiusY[q] = bottom ? 0.85f * (b - t) : 0;
      p.Factor[q] = factor;
    }
    strip.PathRoundRect(p);
  };
  for (int32_t i = 0; i < 6; ++i) {
    // Odd cells are the shorter variant of the cell before: at 19 x 14 the body ends at 11 in an
    // even cell and at 10 in an odd one.
    const int v = i % 2;
    const float t0 = 0.125f + 0.025f * v;
    const float x0 = float(i * w), x1 = float((i + 1) * w), y1 = h - v * u, k = (1.5f - 2.f * v / 3) * u;
    // A wide faint shadow comes first, then a narrower and darker one; the body covers the middle
    // of both.
    shape(x0 + u / 2, 0, x1 - u / 2, y1 - 3 * u + 2 * k, 2 * t0);
    rr->SetFillColor(0x30000000u);
    rr->Render(RenderFill);
    shape(x0 + 1.5f * u, 2 * u / 3, x1 - 1.5f * u, y1 - 3 * u + k, 1.25f * t0);
    rr->SetFillColor(0xC0000000u);
    rr->Render(RenderFill);
    float l = x0 + 2 * u, t = U, r = x1 - 2 * u, b = y1 - 3 * u;
    const int32_t n = PositionMarkerRings(w);
    for (int32_t j = 0; j < n; ++j) {
      shape(l, t, r, b, 1.2f * t0);
      // The colour moves from highlight to body as the rings go inwards: with three rings the
      // weights are 0, 85 and 171. Only the left and right edges move in, by 1.4 U in all.
      rr->SetFillColor(ColorBlend(kPosLight[i], kPosBody[i], int(std::nearbyint(256.0 * j / n))) | 0xFF000000u);
      rr->Render(RenderFill);
      l += 1.4f * U / n;
      r -= 1.4f * U / n;
    }
    shape(l, t, r, b, t0);
    strip.FillPathFade(kPosLight[i], 0, 0, 144, 1.0f, SourceFill);
    rr->SetCircularGradient((l + r) / 2, b, std::sqrt(2.0) * (b - t), SourceFill);
    rr->Render(RenderFill);
    const float gl = l + 1.25f * u, gt = t + U, gr = r - 1.25f * u, gb = b - U;
    shape(gl, gt, gr, gb, 0.25f * t0);
    // The first four cells get a radial glow from the lower edge; the last two are filled with one
    // flat colour.
    if (i < 4) {
      strip.FillPathGradient(kPosLight[i], kPosBody[i], 1.0f, 0, SourceFill);
      rr->SetRadialGradient((gl + gr) / 2, gb, std::sqrt(2.0) * (gb - gt), 0, 0.85, SourceFill);
    } else {
      rr->SetFillColor(kPosLight[i]);
    }
    rr->Render(RenderFill);
  }
  strip.FreeVectorRenderer();
  BuildEditorMarkerStrip(hosts);
}

void BuildEditorMarkerStrip(const TIconStripHosts& hosts) {
  const TDispMetrics& m = StripMetricsOr(hosts.Editor);
  // A cell is a marker of size c plus one line width b. The cells start transparent, and the
  // fourth is left that way.
  const int32_t c = m.ScaleInt(7), b = m.LineWidth, w = b + c;
  TDIBmp& strip = *StripList(EditorMarkerList)->Glyph();
  strip.SetSizeAndDepth(4 * w, c, 32);
  strip.SetILCount(4);
  strip.FillRect({0, 0, 4 * w, c}, 0, 256);
  const uint32_t mark = (uint32_t(hosts.EditorMarkerColor) & 0xFFFFFFu) | 0xFF000000u;
  TVectorRenderer* rr = strip.InitVectorRenderer();
  // Closes the path built so far and paints it, so each use needs a fresh NewPath before it.
  auto fill = [&](uint32_t colour) {
    rr->ClosePath();
    rr->SetFillColor(colour);
    rr->Render(RenderFill);
  };
  {
    const float L = 0, T = 0, R = float(w), B = float(c);
    rr->NewPath();
    rr->MoveTo(R, B);
    rr->LineTo(L, B);
    rr->ArcTo(w - b, c, 0, false, false, R - b, T);
    rr->LineTo(R, T);
    // The half-transparent shape reaches b pixels further along the top than the opaque one
    // painted over it, which leaves a softer edge.
    fill((mark & 0xFFFFFFu) | 0x7F000000u);
    rr->NewPath();
    rr->MoveTo(R, B);
    rr->LineTo(L, B);
    rr->ArcTo(w, c, 0, false, false, R, T);
    fill(mark);
  }
  {
    // One pixel higher than the first.
    const float L = float(w), T = -1, R = float(2 * w), B = float(c - 1);
    rr->NewPath();
    rr->MoveTo(R, T);
    rr->LineTo(R, B);
    rr->LineTo(R - b, B);
    // The second cell is the first one mirrored, with its upright side on the right again but its
    // corner at the bottom.
    rr->ArcTo(w - b, c, 0, false, false, L, T);
    fill((mark & 0xFFFFFFu) | 0x7F000000u);
    rr->NewPath();
    rr->MoveTo(R, T);
    rr->LineTo(R, B);
    rr->ArcTo(w, c, 0, false, false, L, T);
    fill(mark);
  }
  {
    const int32_t L = 2 * w;
    const TRect saved = strip.GetClipRect();
    // The discs below are centred on this square's top right corner and reach beyond it, so the
    // clip keeps them out of the neighbouring cells.
    strip.SetClipRect({L, 0, L + c, c});
    // Shifts the pattern by the space a marker leaves in a 16-unit square: with sizes 16 and 7 the
    // offset is 9.
    strip.SetPatternOrigin(0, (m.ScaleInt(16) - c) % 256);
    const uint32_t dark = 0xFF1D262Bu;
    strip.FillPattern({L, 0, L + c, c}, ColorAdd(dark, 18), ColorAdd(dark, 10), ColorAdd(dark, 14), 0);
    strip.FillDiscAA(dark, L + c - 0.5f, -0.5f, 0, c + 1.f, 1);
    strip.FillDiscAA(0, L + c - 0.5f, -0.5f, 0, c + 0.5f, 1);
    strip.RestoreClipRect(saved);
    strip.ResetPatternOrigin();
  }
  strip.FreeVectorRenderer();
}

void BuildCheckBoxStrips(const TIconStripHosts& hosts) {
  // One box, painted unchecked and checked into each list at the scale of the list's window.
  TVectorCheckBox box(nullptr);
  box.SetFXType(TFXType::FX_Blend);
  box.SetSpacing(0);
  box.SetStyle(FS_Transparent);
  box.SetBorderStyle(bsNone);
  const uint32_t rack = (uint32_t(hosts.RackColor) & 0xFFFFFFu) | 0xFF000000u;
  const TDispMetrics& rackM = StripMetricsOr(hosts.Rack);
  const TDispMetrics& editorM = StripMetricsOr(hosts.Editor);
  const TDispMetrics& mixerM = StripMetricsOr(hosts.Mixer);
  // Two fifths of the row height, held between 10 and 12 scaled units and then made even: at scale
  // 1 a row of 28 gives 11, which becomes 10, and a row of 30 gives 12.
  const int32_t slot = std::clamp(int32_t(std::nearbyint(0.4 * hosts.MixerSlotRowHeight)), mixerM.ScaleInt(10),
                                  mixerM.ScaleInt(12)) & ~1;
  struct TCheckList {
    TDIBmpList* List;
    const TDispMetrics* Metrics;
    int32_t Size;
    bool Opaque;  // on the rack colour, else on transparency with a faded unchecked cell
  } lists[] = {
      {StripList(ChannelCheckBoxList), &rackM, rackM.ScaleInt(10) & ~1, true},
      {StripList(EditorCheckBoxList), &editorM, editorM.ScaleInt(11) | 1, false},
      {StripList(MixerCheckBoxList), &mixerM, mixerM.ScaleInt(hosts.MixerViewMode <= 1 ? 10 : 12) & ~1, false},
      {StripList(MixerSlotCheckBoxList), &mixerM, slot, true},
  };
  for (const TCheckList& l : lists) {
    TDIBmp& strip = *l.List->Glyph();
    // A size of zero is raised to one pixel so that the strip has an area.
    const int32_t c = std::max(1, l.Size);
    // The density is set on the emptied strip, so nothing is rescaled.
    strip.Clear();
    strip.SetPixelsPerInch(l.Metrics->PPI);
    strip.SetSizeAndDepth(2 * c, c, 32);
    strip.SetILCount(2);
    // The strip may be left from an earlier build in blend mode, so the mode is reset before
    // painting.
    strip.DrawMode = dmNormal;
    strip.FillRect({0, 0, 2 * c, c}, l.Opaque ? SwapRBOpaque(rack) : 0, 256);
    box.SetColor(l.Opaque ? TColor(rack & 0xFFFFFFu) : TColor(0));
    // The one box is moved to each list's metrics in turn, so it paints itself at that window's
    // scale.
    AttachDispMetrics(&box, const_cast<TDispMetrics*>(l.Metrics));
    box.SetBounds(0, 0, c, c);
    for (int32_t cell = 0; cell < 2; ++cell) {
      // The first cell is the unchecked state and the second the checked one.
      box.SetDownNow(cell == 1);
      PaintControlInto(&box, strip, cell * c, 0);
    }
    if (!l.Opaque) {
      // Only the unchecked cell is faded. These strips have no backing colour, so they are set to
      // blend with whatever lies under them.
      strip.FadeRect({0, 0, c, c}, 0.6666667f);
      strip.DrawMode = dmAlphaBlend;
    }
    strip.FreeVectorRenderer();
  }
}

// Deleting a null pointer does nothing, and the pointers are cleared afterwards, so this may be
// called twice and a later build starts anew.
void FreeIconStrips() {
  delete StepButtonStrip;
  StepButtonStrip = nullptr;
  for (TDIBmpList** l : {&ChannelCheckBoxList, &EditorCheckBoxList, &MixerCheckBoxList, &MixerSlotCheckBoxList,
                         &PLPosIL, &EditorMarkerList}) {
    delete *l;
    *l = nullptr;
  }
}

void UpdateEditorMetrics(const TDispMetrics& main) {
  EditorMetrics.Unit = main.ScaleInt(16);
  EditorMetrics.LineWidth = main.LineWidth;
  EditorMetrics.TimePanelHeight = main.ScaleInt(20);
  EditorMetrics.TimePanelHeight2 = main.ScaleInt(20);
  EditorMetrics.TimeMarkerRow = main.ScaleInt(18);
  // The sum is scaled in one go, so it may differ by a pixel from its two parts scaled separately.
  EditorMetrics.TimePanelMarked = main.ScaleInt(20 + 18);
  EditorMetrics.Unit10 = 10 * main.Scale;
  EditorMetrics.Size30 = main.ScaleInt(30);
  EditorMetrics.Size16 = main.ScaleInt(16);
  EditorMetrics.Size32 = main.ScaleInt(32);
  EditorMetrics.Size7 = main.ScaleInt(7);
  // Called last, so that the hook finds the whole set already renewed.
  if (EditorMetricsChangedHook) EditorMetricsChangedHook();
}

}  // namespace kw
