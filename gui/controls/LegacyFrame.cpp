// The older frame styles, pixel-exact: one solid fill per line or band, on a bitmap or on a
// device context. Colours come from a colour shade of the surface's platform colour (red in
// the low byte) and are turned into pixel colours where they are drawn.
#include <algorithm>
#include <cmath>
#include <functional>

#include "gui/base/DispMetrics.h"
#include "gui/controls/BtnFrame.h"
#include "gui/vcl/Canvas.h"
#include "platform/WinPaint.h"

namespace kw {

namespace {

constexpr uint32_t kBlack = 0;

// Where the pixel painters draw: one opaque solid fill of a platform colour.
using TFill = std::function<void(const TRect&, uint32_t)>;

// Joins a fill target to a shade, so the painters below draw the same pixels on a bitmap and on a
// device context. Shade is a reference, so the pen must not outlive the shade it was given.
struct TFramePen {
  TFill Fill;
  const TColorShade& Shade;
  uint32_t Base() const { return Shade.Base; }
  uint32_t S(float f) const { return ShadeColor(Shade, f); }
  // Skips empty and inverted rectangles, so painters can hand over bands that vanish on a very
  // small frame.
  void Rect(const TRect& r, uint32_t c) const {
    if (r.Right > r.Left && r.Bottom > r.Top) Fill(r, c);
  }
  // Has no empty test: it fills its pixel even when the rectangle the position came from has no
  // area. Corner pixels taken after an Inset therefore come after an Empty test.
  void Pixel(int x, int y, uint32_t c) const { Fill({x, y, x + 1, y + 1}, c); }
  void Top(const TRect& r, uint32_t c) const { Rect({r.Left, r.Top, r.Right, r.Top + 1}, c); }
  void Left(const TRect& r, uint32_t c) const { Rect({r.Left, r.Top, r.Left + 1, r.Bottom}, c); }
  void Bottom(const TRect& r, uint32_t c) const { Rect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, c); }
  void Right(const TRect& r, uint32_t c) const { Rect({r.Right - 1, r.Top, r.Right, r.Bottom}, c); }
  // Top and left in a, bottom and right in b (b owns the far corners).
  void Lines3D(const TRect& r, uint32_t a, uint32_t b) const {
    // Stops one pixel short so that b keeps both far corners: on a 10 by 10 rectangle a covers
    // columns and rows 0 to 8, b covers row 9 and column 9.
    Rect({r.Left, r.Top, r.Right - 1, r.Top + 1}, a);
    Rect({r.Left, r.Top, r.Left + 1, r.Bottom - 1}, a);
    Bottom(r, b);
    Right(r, b);
  }
  void Frame(const TRect& r, uint32_t c, int w = 1) const {
    // Top and bottom bands take the full width and the sides fit between them, so no pixel is
    // filled twice while the height is at least 2 * w.
    Rect({r.Left, r.Top, r.Right, r.Top + w}, c);
    Rect({r.Left, r.Bottom - w, r.Right, r.Bottom}, c);
    Rect({r.Left, r.Top + w, r.Left + w, r.Bottom - w}, c);
    Rect({r.Right - w, r.Top + w, r.Right, r.Bottom - w}, c);
  }
  void Gradient(const TRect& r, uint32_t top, uint32_t bottom) const {
    const int n = r.Height();
    // The weight below divides by n - 1, so fewer than two rows draw nothing.
    if (n < 2) return;
    // The weight runs from 0 in the first row to 256 in the last; five rows get 0, 64, 128, 192
    // and 256.
    for (int i = 0; i < n; ++i) Rect({r.Left, r.Top + i, r.Right, r.Top + i + 1}, ColorBlend(bottom, top, 256 * i / (n - 1)));
  }
};

bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
// Does not clamp: a rectangle narrower or lower than 2 * by comes out inverted, which Empty and
// TFramePen::Rect both treat as nothing to draw.
void Inset(TRect& r, int by = 1) { r = {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by}; }

// Draws the bevel, trimming r line by line, then fills what is left as a lighter upper band, one
// dividing row and a darker lower band.
void Body3D(const TFramePen& p, TRect r, bool down) {
  // Taken from the untrimmed height, since the released bevel uses up three rows: a height of 21
  // leaves 18 rows and a split of 9.
  int split = int(std::lround((r.Height() - 3) / 2.0));
  if (down) {
    p.Left(r, p.Shade.Dark);
    p.Top(r, p.Shade.Dark);
    r.Left++, r.Top++;
    p.Right(r, p.S(-0.72f));
    p.Bottom(r, p.S(-0.72f));
    r.Right--, r.Bottom--;
    // The pressed face starts one row higher than the released one, so it needs one more light row
    // to keep the dividing row in place: at a height of 21 that is row 11 both ways (1 + 10 and 2
    // + 9).
    ++split;
  } else {
    p.Lines3D(r, p.Shade.Light, p.Shade.Dark);
    p.Pixel(r.Left, r.Top, p.S(1.65f));
    Inset(r);
    if (Empty(r)) return;
    p.Bottom(r, p.S(0.25f));
    p.Right(r, p.S(0.25f));
    p.Pixel(r.Right - 1, r.Bottom - 1, p.S(0.55f));
    r.Right--, r.Bottom--;
  }
  if (Empty(r)) return;
  const int first = std::min(split, r.Height());
  p.Rect({r.Left, r.Top, r.Right, r.Top + first}, ColorAdd(p.Base(), down ? 4 : 5));
  // When the upper band already fills the face, as at a released height of 4, this band and the
  // next come out empty and Rect drops them.
  p.Rect({r.Left, r.Top + first, r.Right, std::min(r.Bottom, r.Top + first + 1)}, ColorAdd(p.Base(), -2));
  p.Rect({r.Left, r.Top + first + 1, r.Right, r.Bottom}, ColorAdd(p.Base(), -4));
}

// The released look shared by FS_PellFlat and FS_PellFlatOld: an outer and an inner bevel around a
// flat face.
void PellFlatUp(const TFramePen& p, TRect r) {
  p.Lines3D(r, p.Shade.Light, p.Shade.Dark);
  p.Pixel(r.Left, r.Top, p.S(1.75f));
  Inset(r);
  if (Empty(r)) return;
  p.Lines3D(r, p.S(-0.3f), p.S(0.25f));
  Inset(r);
  if (Empty(r)) return;
  p.Rect(r, p.Base());
  // r is the face by now and its Right and Bottom are exclusive, so this pixel lies just outside
  // it, on the far corner of the inner bevel.
  p.Pixel(r.Right, r.Bottom, p.S(0.55f));
}

// Takes r by value and trims it as lines are drawn, so the order of steps within a case decides
// what each line surrounds. A style without a case draws nothing.
void LegacyFrame(const TFramePen& p, int style, TRect r, bool down) {
  switch (style) {
    case FS_Pell3D:
    case FS_Pell3D2:
      p.Frame(r, kBlack);
      // The released body covers the black frame's top and left lines, leaving black at the right
      // and bottom; the pressed body starts one pixel further in and leaves black on all four
      // sides.
      r.Right--, r.Bottom--;
      if (down) r.Left++, r.Top++;
      Body3D(p, r, down);
      break;
    case FS_PellFlat2: Body3D(p, r, down); break;
    case FS_PellFlat:
      if (down) {
        p.Left(r, kBlack);
        p.Top(r, kBlack);
        r.Left++, r.Top++;
        p.Frame(r, p.Shade.Dark);
        Inset(r);
        p.Rect(r, p.Base());
      } else {
        PellFlatUp(p, r);
      }
      break;
    case FS_PellFlatOld:
      if (down) {
        p.Left(r, p.Shade.Dark);
        p.Top(r, p.Shade.Dark);
        r.Left++, r.Top++;
        p.Rect(r, p.Base());
      } else {
        PellFlatUp(p, r);
      }
      break;
    case FS_PellGradient:
      if (down) {
        p.Frame(r, kBlack);
        Inset(r);
        p.Left(r, p.Shade.Dark);
        p.Top(r, p.Shade.Dark);
        r.Left++, r.Top++;
        p.Gradient(r, p.S(0.5f), p.S(-0.5f));
      } else {
        p.Right(r, kBlack);
        p.Bottom(r, kBlack);
        r.Right--, r.Bottom--;
        p.Lines3D(r, p.Shade.Light, p.Shade.Dark);
        Inset(r);
        if (Empty(r)) return;
        p.Lines3D(r, p.S(-0.3f), p.S(0.25f));
        Inset(r);
        if (Empty(r)) return;
        p.Gradient(r, p.S(0.55f), p.S(-0.1f));
        p.Pixel(r.Right - 1, r.Bottom - 1, p.S(0.5f));
      }
      break;
    case FS_Raised:
      if (down) p.Lines3D(r, p.Shade.Dark, p.Shade.Light);
      else p.Lines3D(r, p.Shade.Light, p.Shade.Dark);
      Inset(r);
      p.Rect(r, p.Base());
      break;
    case FS_Engraved:
      // The outer groove is the same in both states. Released adds a raised bevel inside it;
      // pressed adds black at the left and top alone, so the face then reaches the groove at the
      // right and bottom.
      p.Lines3D(r, p.Shade.Dark, p.Shade.Light);
      Inset(r);
      if (down) {
        p.Left(r, kBlack);
        p.Top(r, kBlack);
        r.Left++, r.Top++;
      } else {
        p.Lines3D(r, p.Shade.Light, p.Shade.Dark);
        Inset(r);
      }
      p.Rect(r, p.Base());
      break;
    case FS_Plain: p.Rect(r, p.Base()); break;
    case FS_FlatBorder: {
      // The one style here whose lines follow the display metrics; the maximum keeps a line
      // visible when LineWidth is 0.
      const int w = std::max(1, (MainDispMetrics ? MainDispMetrics : DefaultDispMetrics)->LineWidth);
      p.Frame(r, kBlack, w);
      Inset(r, w);
      if (down) {
        // Keeps the area inside the black frame, because the face moves in by w at the left and
        // top and the shadow bands then fill the strip it leaves.
        const TRect inner = r;
        r.Left += w, r.Top += w;
        p.Rect(r, p.Base());
        p.Rect({inner.Left, inner.Top, inner.Right, inner.Top + w}, p.Shade.Dark);
        p.Rect({inner.Left, inner.Top + w, inner.Left + w, inner.Bottom}, p.Shade.Dark);
      } else {
        p.Frame(r, p.S(1.4f), w);
        Inset(r, w);
        p.Rect(r, p.Base());
      }
      break;
    }
    case FS_Glass: {
      const int n = r.Height() - 1;
      // n is the divisor below, so a rectangle of one row or less draws nothing.
      if (n <= 0) return;
      const int dn = down ? 1 : 0;
      for (int i = 0; i <= n; ++i) {
        // Falls from 1 in the top row to 0.375 in the bottom one, which takes c from -16 to -28.
        const double g = 1 - i / (1.6 * n);
        // Pressed adds 16 here and takes 6 off in the offsets below, a net 10 up on the released
        // look.
        const uint32_t base = ColorAdd(p.Base(), down ? 16 : 0);
        const int c = -(int(std::lround(14 * (1 - g * g))) + 16);
        const bool edgeRow = i == 0 || i == n;
        const int ends = c + (edgeRow ? 12 : 0) - 6 * dn + 16;
        // The edge rows get a strong lift and the rows next to them a small one. Released with n =
        // 20, mid is 2 in the top row, -23 in the second and -12 in the last.
        const int mid = c + (edgeRow ? 34 : 0) + ((i == 1 || i == n - 1) ? 10 : 0) + (i <= 2 ? 2 : 0) - 6 * dn - 18;
        const int y = r.Top + i;
        p.Rect({r.Left, y, r.Left + 1, y + 1}, ColorAdd(base, ends));
        p.Rect({r.Right - 1, y, r.Right, y + 1}, ColorAdd(base, ends));
        p.Rect({r.Left + 1, y, r.Right - 1, y + 1}, ColorAdd(base, mid));
      }
      break;
    }
    case FS_Glass2:
      p.Lines3D(r, p.S(0.7f), kBlack);
      p.Pixel(r.Left, r.Top, p.S(2));
      Inset(r);
      if (Empty(r)) return;
      p.Lines3D(r, kBlack, p.S(-0.7f));
      p.Pixel(r.Right - 1, r.Bottom - 1, p.Base());
      Inset(r);
      p.Rect(r, kBlack);
      break;
    default: break;
  }
}

// Draws lines alone and leaves the interior as it was. The double styles share the outer line of
// their single style and add a black one just inside it; bsBlack has no case and is handled after
// the switch.
void LegacyBorder(const TFramePen& p, TQuickBorderStyle style, const TRect& r) {
  switch (style) {
    case bsRaised:
      p.Lines3D(r, p.Shade.Light, p.Shade.Dark);
      p.Pixel(r.Left, r.Top, p.S(1.75f));
      break;
    case bsSingle:
    case bsDouble:
      p.Lines3D(r, p.Shade.Dark, p.Shade.Light);
      p.Pixel(r.Right - 1, r.Bottom - 1, p.S(1.75f));
      break;
    case bsFlatSingle:
    case bsFlatDouble: p.Frame(r, p.Shade.Light); break;
    default: break;
  }
  if (style == bsBlack) p.Frame(r, kBlack);
  if (style == bsDouble || style == bsFlatDouble) {
    TRect in = r;
    Inset(in);
    p.Frame(in, kBlack);
  }
}

// Captures the bitmap by reference, so the fill must not be used after the bitmap is gone.
TFill DIBFill(TDIB& dib) {
  return [&dib](const TRect& r, uint32_t c) { dib.FillRect(r, SwapRBOpaque(c), 256); };
}
// Passes the colour through the device context's background colour, which is left at the last
// colour filled.
TFill DCFill(HDC dc) {
  return [dc](const TRect& r, uint32_t c) {
    SetBkColor(dc, c);
    FillRectBkDC(dc, r);
  };
}

}  // namespace

void DrawLegacyFrame(int style, TDIB& dib, const TRect& rect, int state, const TColorShade& shade) {
  // Relies on the legacy styles lying together in the enumeration, with these two as its ends.
  if (style < FS_Pell3D || style > FS_PellFlatOld) return;
  LegacyFrame(TFramePen{DIBFill(dib), shade}, style, rect, state == 1);
}

void DrawLegacyBorder(TQuickBorderStyle style, TDIB& dib, const TRect& rect, const TColorShade& shade) {
  LegacyBorder(TFramePen{DIBFill(dib), shade}, style, rect);
}

void DrawLegacyBorderDC(TQuickBorderStyle style, HDC dc, const TRect& rect, const TColorShade& shade) {
  LegacyBorder(TFramePen{DCFill(dc), shade}, style, rect);
}

// Lines3D never reads the shade, so an unset one will do; it is a named local because the pen
// refers to it.
void Frame3DLinesDC(HDC dc, const TRect& rect, uint32_t a, uint32_t b) {
  const TColorShade none;
  TFramePen{DCFill(dc), none}.Lines3D(rect, a, b);
}

void FillRectBkDC(HDC dc, const TRect& rect) {
  const uint32_t colour = GetBkColor(dc);
  // GetBkColor returns CLR_INVALID when it fails, and then nothing is filled.
  if (colour != CLR_INVALID) FillRectDC(dc, rect, SwapRBOpaque(colour));
}

void SetSolidBrush(TBrush& holder, TColor colour) {
  holder.SetStyle(TBrushStyle::bsSolid);
  holder.SetColor(colour);
}

// Leaves the canvas brush solid and in the fill colour.
void FrameFillRectDC(TCanvas& canvas, const TRect& rect, TColor frame, TColor fill) {
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  SetSolidBrush(canvas.Brush(), frame);
  canvas.FrameRect(rect);
  SetSolidBrush(canvas.Brush(), fill);
  canvas.FillRect({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
}

// Draws the arrow into a small 32-bit bitmap and blends that onto the device context. Directions 0
// to 3 point left, right, up and down; bit 2 of flags makes the arrow blunter by repeating its
// widest line.
void DrawSmallArrowDC(HDC dc, int cx, int cy, int size, int direction, uint32_t colour, int flags, int opacity,
                      int edgeAlpha) {
  const int g = (size + 1) / 2;
  const int t = (flags & 2) ? 1 : 0;
  // The length of the wide end. Size 7 gives g = 4 and base 7, with lines of 7, 5, 3 and 1 pixels;
  // with the flag, base is 5 and the lines are 5, 5, 3 and 1.
  const int base = 2 * (g - t - 1) - (size % 2) + 2;
  if (g <= 0 || base <= 0) return;
  const bool across = direction >= 2;  // up and down: rows instead of columns
  TDIB arrow(across ? base : g, across ? g : base, 32);
  arrow.FillRect({0, 0, arrow.GetWidth(), arrow.GetHeight()}, 0, 256);
  const uint32_t px = SwapRBOpaque(colour);
  const int edge = std::clamp(edgeAlpha, 0, 255);
  uint32_t soft = uint32_t(edge) << 24;
  // Scales the colour channels by the edge alpha, as alpha blending expects premultiplied pixels:
  // a channel of 200 at alpha 128 becomes 100.
  for (int sh = 0; sh < 24; sh += 8) soft |= ((((px >> sh) & 0xFF) * uint32_t(edge) + 127) / 255) << sh;
  // Step i runs from the wide end; the tip end is where the arrow points.
  auto put = [&](int step, int along, uint32_t c) {
    const bool tipFirst = direction == 0 || direction == 2;  // left and up: the tip at 0
    const int s = tipFirst ? g - 1 - step : step;
    if (along < 0 || along >= base) return;
    if (across) arrow.SetPixel(along, s, c);
    else arrow.SetPixel(s, along, c);
  };
  for (int i = 0; i < g; ++i) {
    const int shrink = std::max(0, i - t);
    const int from = shrink, to = base - 1 - shrink;
    if (from > to) break;
    for (int a = from; a <= to; ++a) put(i, a, px);
    // One soft pixel at each end of the line smooths the slope. On the widest line both fall
    // outside the bitmap and put drops them.
    put(i, from - 1, soft);
    put(i, to + 1, soft);
  }
  // Centres the arrow on cx, cy: at size 7 pointing up, x is cx - 3, so the middle of the seven
  // columns is cx.
  const int x = across ? cx - (g - t - 1) : cx - g / 2;
  const int y = across ? cy - g / 2 : cy - (g - t - 1);
  arrow.AlphaBlendDC(dc, x, y, {0, 0, arrow.GetWidth(), arrow.GetHeight()}, opacity);
}

}  // namespace kw
