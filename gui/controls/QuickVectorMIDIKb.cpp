/*
 * Draws a horizontal piano keyboard with fills, gradients and vector paths, and sizes the control
 * to the width of its key range. Key widths and the height below the gutter go into the shared key
 * list, whose GetKeyRect then places the keys for both fitting and painting. The colours for idle,
 * held and middle keys are worked out ahead into two small tables that painting only reads. A
 * paint does the gutter first, then hands over to an inherited Paint.
 */
#include "gui/controls/QuickVectorMIDIKb.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/VectorRenderer.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Graphics.h"

namespace kw {

namespace {

constexpr uint32_t kVkOpaque = 0xFF000000u;

// Takes the semitone within the octave (0 is C), not a note number, so callers reduce first: note
// 61 gives 61 % 12 = 1, a black key.
bool VkIsBlack(int key) { return key == 1 || key == 3 || key == 6 || key == 8 || key == 10; }

// The colour darkened by amount/256 of its own luma.
uint32_t VkDarkenByLuma(uint32_t colour, int amount) { return ColorAdd(colour, -(ColorLuma(colour) * amount / 256)); }

// Right and Bottom are exclusive, so rectangles that only share an edge do not meet.
bool VkMeets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

void TKbDIBmpList_Vector::DrawKeyboard(TDIB& paint, int offset, int gutter, const std::vector<uint32_t>& heldKeys) {
  if (Orientation == TTrackBarOrientation::trVertical || !fOwner) return;
  // The keyboard's colours are platform colours (red low); bitmap pixels keep blue low.
  TQuickVectorMIDIKb& kb = *fOwner;
  const TDispMetrics* metrics = GetControlDispMetrics(&kb);
  const int m = metrics ? metrics->ThinLineWidth : 1, t = metrics ? metrics->WholeScale : 1;
  const float s = metrics ? metrics->Scale : 1.f;
  const uint32_t control = ColorToRGB(kb.Color());
  const TRect clip = paint.GetClipRect();
  // The key range may be given in either order; both loops need it ascending.
  const int lo = std::min(kb.MinKey(), kb.MaxKey()), hi = std::max(kb.MinKey(), kb.MaxKey());
  auto held = [&](int note) {
    for (uint32_t e : heldKeys)
      if (int(e & 0xFFFFu) == note) return true;
    return false;
  };
  // Held wins over middle, so a pressed middle note shows the pressed colour. The result indexes
  // WhiteColors and BlackColors in the order UpdateKeyColors fills them.
  auto colourIndex = [&](int note) { return held(note) ? 1 : kb.IsMiddleNote(note) ? 2 : 0; };
  // White keys first, then the black ones over them.
  for (int note = lo; note <= hi; ++note) {
    if (VkIsBlack(note % 12)) continue;
    TRect r;
    GetKeyRect(note, offset, gutter, r);
    if (!VkMeets(r, clip)) continue;
    const bool inLayer = kb.IsInLayer(note);
    uint32_t upper = kb.WhiteColors[colourIndex(note)];
    // Only the Cs get a darker lower end, which marks the octaves: at a luma of 200, 200 * 26 /
    // 256 takes 20 off.
    uint32_t lower = note % 12 == 0 ? VkDarkenByLuma(upper, 26) : upper;
    if (!inLayer) {
      upper = ColorBlend(control, upper, 176);
      lower = ColorBlend(control, lower, 176);
    }
    TRect body = r;
    if (gutter > 0) {
      paint.FillRect({r.Left, r.Top, r.Right, r.Top + m}, SwapRBOpaque(VkDarkenByLuma(upper, 32)), 256);
      body.Top += m;
    }
    if (upper == lower)
      paint.FillRect(body, SwapRBOpaque(upper), 256);
    else
      paint.VerticalGradient(body, SwapRBOpaque(upper), SwapRBOpaque(lower), 256, 1);
    // These change pixels already there, so they must follow the body fill: the outermost column
    // on each side is darkened, the one next to it lightened.
    if ((kb.Options & kbSeparators) && inLayer) {
      paint.LightenRect({r.Left, body.Top, r.Left + 1, r.Bottom}, -12);
      paint.LightenRect({r.Right - 1, body.Top, r.Right, r.Bottom}, -12);
      paint.LightenRect({r.Left + 1, body.Top, r.Left + 2, r.Bottom}, 5);
      paint.LightenRect({r.Right - 2, body.Top, r.Right - 1, r.Bottom}, 5);
    }
    if (kb.Options & kbWhiteNoteLabel)
      paint.DrawTextAt(kb.QuickFont(), KeyLabel(note), (r.Left + r.Right) / 2, r.Bottom - (int(std::floor(4 * s)) + 1),
                       2 | 16, SwapRBOpaque(ColorAdd(lower, -112)), inLayer ? 256 : 176);
  }
  TVectorRenderer* rr = nullptr;
  for (int note = lo; note <= hi; ++note) {
    if (!VkIsBlack(note % 12)) continue;
    TRect r;
    GetKeyRect(note, offset, gutter, r);
    if (!VkMeets(r, clip)) continue;
    const bool down = held(note);
    const uint32_t c = kb.BlackColors[colourIndex(note)];
    // A raised key ends t pixels early and casts a shadow that fades downwards. With t = 2 and
    // Bottom = 60, row 58 gets strength 48 and row 59 gets 24. A held key fills its whole
    // rectangle instead.
    if (!down)
      for (int k = 1; k <= t; ++k) paint.FillRect({r.Left, r.Bottom - k, r.Right, r.Bottom - k + 1}, kVkOpaque, k * 48 / t);
    const TRect body{r.Left, r.Top, r.Right, down ? r.Bottom : r.Bottom - t};
    paint.FillRect(body, SwapRBOpaque(c), 256);
    if (down) {
      paint.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, kVkOpaque, 38);
      paint.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, kVkOpaque, 38);
      paint.FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, kVkOpaque, 38);
      paint.FillRect({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, kVkOpaque, 38);
    }
    const TRect inner{r.Left + t, r.Top + t, r.Right - 2 * t, r.Bottom - int(std::floor(3 * s))};
    if (inner.Right > inner.Left && inner.Bottom > inner.Top) {
      paint.VerticalGradient({inner.Left, inner.Top, inner.Left + m, inner.Bottom}, SwapRBOpaque(ColorAdd(c, 16)),
                             SwapRBOpaque(ColorAdd(c, 100)), 256, 1);
      paint.FillRect({inner.Left, inner.Bottom - m, inner.Right, inner.Bottom}, SwapRBOpaque(ColorAdd(c, 40)), 256);
      // The gloss: a slanted sheet of light fading along its diagonal.
      if (!rr) rr = paint.InitVectorRenderer();
      // The sheet's lower edge falls two pixels for each pixel leftwards. With an inner face 8
      // wide and 40 high, g is 34 and slant 34 - 2 * 7 = 20, so the gloss reaches 34 down on the
      // left and 20 on the right. On a wide, short face slant stops at 0 and the shape becomes a
      // triangle.
      const double g = std::round(0.85 * inner.Height());
      const double w = inner.Width(), slant = std::max(0.0, g - 2 * (w - 1));
      const double left = inner.Left + 1, top = inner.Top, right = inner.Right;
      paint.FillPathGradient(down ? 0x80FFFFFFu : 0x40FFFFFFu, 0x00FFFFFFu, -0.5f, 0, 1);
      rr->SetLinearGradient(right, top + g, left - slant, top, SourceFill);
      rr->NewPath();
      rr->MoveTo(left, top);
      rr->LineTo(left, top + g);
      rr->LineTo(right, top + slant);
      rr->LineTo(right, top);
      rr->ClosePath();
      rr->Render(RenderFill);
    }
    // Black keys are painted in full and then veiled, shadow included, whereas white keys had
    // their colours blended beforehand.
    if (!kb.IsInLayer(note)) paint.FillRect(r, SwapRBOpaque(control), 176);
  }
}

TQuickVectorMIDIKb::TQuickVectorMIDIKb(TComponent* owner) : TQuickMIDIKbEx(owner) {
  TQuickFont& font = QuickFont();
  font.SetName("arial");
  font.SetSize(9);
  font.SetAspect(0.85f);
  font.SetWeight(0.25f);
  fList = new TKbDIBmpList_Vector(this);
  SetKbBmpList(fList);
  UpdateKeyColors();
}

TQuickVectorMIDIKb::~TQuickVectorMIDIKb() {
  // The list belongs to this class, so the base is detached from it before it is deleted.
  SetKbBmpList(nullptr);
  delete fList;
}

void TQuickVectorMIDIKb::SetWhiteColor(uint32_t colour) {
  fWhiteColor = colour;
  UpdateKeyColors();
  Invalidate();
}

// The tables are copies: a change to a source colour shows only after this has run again.
void TQuickVectorMIDIKb::UpdateKeyColors() {
  WhiteColors[0] = fWhiteColor;
  WhiteColors[1] = ColorMatchLuma(fWhiteColor, PressedColor, 256);
  WhiteColors[2] = ColorMatchLuma(fWhiteColor, MiddleColor, 218);
  BlackColors[0] = BlackColor;
  BlackColors[1] = ColorMatchLuma(BlackColor, PressedColor, 691);
  BlackColors[2] = ColorMatchLuma(BlackColor, MiddleColor, 294);
}

void TQuickVectorMIDIKb::UpdateKeyLayout() {
  const int32_t length = std::max(1, Height() - GutterSize);
  fList->DefaultWidth = 7 * WhiteWidth;
  fList->DefaultHeight = length;
  // Black key length and spread are in thousandths: a length of 100 with BlackAspect 640 gives
  // black keys 64 long.
  fList->SetPianoKeys(WhiteWidth, BlackWidth, length * BlackAspect / 1000, 1, BlackWidth * BlackSpread / 1000);
  SetMinKey(MinKey());
}

void TQuickVectorMIDIKb::FitToRange() {
  if (fList->Orientation == TTrackBarOrientation::trVertical) return;
  fList->DefaultWidth = 7 * WhiteWidth;
  fList->SetPianoKeys(WhiteWidth, BlackWidth, fList->DefaultHeight * BlackAspect / 1000, 1,
                      BlackWidth * BlackSpread / 1000);
  TRect first, last;
  // Both rectangles are taken at scroll offset 0, so their distance is the full width of the range
  // wherever the view stands.
  fList->GetKeyRect(MinKey(), 0, 0, first);
  fList->GetKeyRect(MaxKey(), 0, 0, last);
  const int32_t width = last.Right - first.Left;
  if (width <= 0) return;
  // Anchored across a scrolling panel, the keyboard is the panel's content: the panel
  // scrolls over it instead of squeezing it.
  auto* panel = dynamic_cast<TCustomVectorPanel*>(Parent());
  // Adding HPos turns the scrolled Left into a content position: Left -100, HPos 100 and width 800
  // give a maximum of 800.
  if (panel && (Anchors() & (akLeft | akRight)) == (akLeft | akRight)) panel->SetHMax(Left() + panel->HPos() + width);
  // If SetBounds leads back into Resize, the second pass finds the width equal and stops there.
  if (width != Width()) SetBounds(Left(), Top(), width, Height());
}

void TQuickVectorMIDIKb::Refit() {
  FitToRange();
  Resize();
}

void TQuickVectorMIDIKb::Loaded() {
  TQuickMIDIKbEx::Loaded();
  // Goes before FitToRange, which reads the list's DefaultHeight set here.
  UpdateKeyLayout();
  UpdateKeyColors();
  FitToRange();
}

void TQuickVectorMIDIKb::Resize() {
  FitToRange();
  // Laid out after fitting, so the list ends up with key sizes for the current height.
  UpdateKeyLayout();
  TQuickMIDIKbEx::Resize();
}

void TQuickVectorMIDIKb::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  // Scaled before the base class runs, so a resize during its scaling already works with the new
  // key widths.
  WhiteWidth = WhiteWidth * m / d;
  BlackWidth = BlackWidth * m / d;
  TQuickMIDIKbEx::ChangeScale(m, d);
  FitToRange();
  UpdateKeyLayout();
}

void TQuickVectorMIDIKb::Paint() {
  TDIB* dib = Canvas().DIB;
  if (dib && GutterSize > 0 && fList->Orientation == TTrackBarOrientation::trHorizontal &&
      dib->GetClipRect().Top < GutterSize)
    PaintGutter(*dib);
  TQuickMIDIKb::Paint();
}

void TQuickVectorMIDIKb::PaintGutter(TDIB& dib) {
  const int32_t g = GutterSize;
  const TDispMetrics* metrics = GetControlDispMetrics(this);
  const int32_t lw = metrics ? metrics->LineWidth : 1;
  TQuickFont& font = QuickFont();
  const uint32_t ink = font.GetARGBColor();
  constexpr uint32_t kLeft = 24, kRight = 25, kMeasure = 32800;  // vertically centred on the gutter
  dib.FillRect({0, 0, Width(), g}, SwapRBOpaque(VkDarkenByLuma(fWhiteColor, 26)), 256);
  TRect r;
  if ((Options & kbUseMiddleNote) && GetKeyRect(MiddleNote(), r))
    dib.FillRect({r.Left, 0, r.Right, g}, SwapRBOpaque(VkDarkenByLuma(WhiteColors[2], 26)), 256);
  // Spans of the labels drawn (x from, x to); the octave labels keep clear of them.
  std::vector<std::pair<int32_t, int32_t>> taken;
  // True only when the layer leaves out part of the key range; otherwise no layer labels or veils
  // are drawn.
  const bool layer = MinKey() < LayerMinKey() || LayerMaxKey() < MaxKey();
  TRect a, b;
  if (layer && GetKeyRect(LayerMinKey(), a) && GetKeyRect(LayerMaxKey(), b)) {
    const std::string low = TCustomKbDIBmpList::KeyLabel(LayerMinKey());
    const std::string high = TCustomKbDIBmpList::KeyLabel(LayerMaxKey());
    int32_t wl = 0, wh = 0, h = 0;
    font.MeasureText(low, wl, h, kMeasure);
    font.MeasureText(high, wh, h, kMeasure);
    const int32_t lx = a.Left + lw, hx = b.Right - lw;
    // Each label only inside the layer's span and clear of the other.
    const bool drawLow = lx + wl <= hx;
    // The low label has priority. With lx = 10, hx = 60 and wl = 30, a high label 20 wide starts
    // at 40 and just fits; one 25 wide would start at 35 and is dropped.
    const bool drawHigh = hx - wh >= (drawLow ? lx + wl : lx);
    if (drawLow) {
      dib.DrawTextAt(font, low, lx, g / 2, kLeft, ink, 256);
      taken.emplace_back(lx, lx + wl);
    }
    if (drawHigh) {
      dib.DrawTextAt(font, high, hx, g / 2, kRight, ink, 256);
      taken.emplace_back(hx - wh, hx);
    }
  }
  const int32_t w = fList->OctaveWidth();
  // A zero octave width would never advance x and the loop would not end.
  if (w > 0) {
    int32_t octave = KbBmpList()->OctaveAt(ScrollOffset);
    // Starts at the octave under the left edge, often partly outside: width 140, offset 300 and
    // octave 2 give x = -20, then 120 for the next.
    for (int32_t x = octave * w - ScrollOffset; x < Width(); x += w, ++octave) {
      const std::string text = "C" + std::to_string(octave);
      int32_t tw = 0, h = 0;
      font.MeasureText(text, tw, h, kMeasure);
      const int32_t tx = x + lw;
      bool clear = true;
      for (const auto& [from, to] : taken) clear = clear && (tx + tw <= from || tx >= to);
      if (clear) dib.DrawTextAt(font, text, tx, g / 2, kLeft, ink, 256);
    }
  }
  if (layer) {
    const uint32_t control = SwapRBOpaque(ColorToRGB(Color()));
    // Veiled last, so octave labels outside the layer are dimmed along with the gutter.
    dib.FillRect({0, 0, a.Left, g}, control, 176);
    dib.FillRect({b.Right, 0, Width(), g}, control, 176);
  }
}

}  // namespace kw
