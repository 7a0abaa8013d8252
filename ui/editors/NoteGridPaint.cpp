// The piano roll's note grid painting: the lane background, ghost notes, shadows and the note
// boxes with captions and property bars, then the marquee or the cut line the mouse tools ask
// for. Everything draws only what meets the clip rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "platform/shared/dsp_ipp/VectorRendererApi.h"
#include "gui/controls/KbDIBmpList.h"
#include "song/NoteRecChannel.h"
#include "gui/controls/QuickMIDIKb.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/KbDIBmpList_PRText.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"

namespace kw {

namespace {

constexpr uint32_t kGuideColour = 0xFF80DE;  // 0x00BBGGRR: an item on an alignment guide
constexpr uint32_t kHoverTint = 0xFCC484;
constexpr int32_t kNoteOpacity = 232;
constexpr int32_t kShadowSteps[3] = {12, 7, 2};
constexpr uint32_t kCutLeft = 0xFF72A3FF, kCutRight = 0xFFFF4040;  // pixel order

// The caption fonts at a scale: the smaller and the larger one.
struct TGridFonts {
  TQuickFont Small, Large;
  float Scale = 0;
  int32_t LineHeight = 13;
  void Prepare(float scale) {
    if (scale == Scale) return;
    Scale = scale;
    Small.SetName("P_Small");
    Large.SetName("P_Small");
    Small.SetHeight(9 * scale);
    Large.SetHeight(11 * scale);
    const int32_t advance = Small.GetLineAdvance();
    LineHeight = advance > 0 ? advance : int32_t(std::lround(13 * scale));
  }
};
TGridFonts& GridFonts() {
  static TGridFonts fonts;
  return fonts;
}

int64_t Luminance(uint32_t c) {
  return int64_t(c & 0xFF) * 19595 + int64_t((c >> 8) & 0xFF) * 38470 + int64_t((c >> 16) & 0xFF) * 7471;
}

uint32_t Opaque(uint32_t c) { return c | 0xFF000000u; }

// Pixel colour lightened by lum x amount / 2^24.
uint32_t LightenByLum(uint32_t c, int32_t amount) {
  return Opaque(ColorAdd(c, int32_t(Luminance(c) * amount / (int64_t(1) << 24))));
}

uint32_t Mix(uint32_t light, uint32_t b, int32_t amount) {
  uint32_t out = 0xFF000000u;
  for (int32_t i = 0; i < 24; i += 8) {
    const int32_t l = int32_t((light >> i) & 0xFF), v = int32_t((b >> i) & 0xFF);
    out |= uint32_t(std::clamp(l + (v - l) * amount / 256, 0, 255)) << i;
  }
  return out;
}

// The fill's blend of one 32-bit pixel, floor((c * a + d * (256 - a)) / 256) per byte, two
// bytes at once: rb and ga are the colour's bytes 0 and 2, and 1 and 3, each in 16 bits.
inline void BlendPixel(uint8_t* p, uint32_t rb, uint32_t ga, uint32_t a) {
  uint32_t d;
  std::memcpy(&d, p, 4);
  const uint32_t ia = 256 - a;
  d = (((rb * a + (d & 0xFF00FF) * ia) >> 8) & 0xFF00FF) | ((ga * a + ((d >> 8) & 0xFF00FF) * ia) & 0xFF00FF00);
  std::memcpy(p, &d, 4);
}

// The row colours of a gradient of at most 32 rows, kept in a small table: a grid's boxes
// share a handful of colour pairs and heights, and a row's blend costs more than its pixels.
const uint32_t* RowColours(uint32_t top, uint32_t bottom, int32_t rows) {
  struct TSlot {
    uint32_t Top = 0, Bottom = 0;
    int32_t Rows = -1;
    uint32_t Colour[32];
  };
  static TSlot slots[64];
  TSlot& s = slots[((top * 0x9E3779B1u) ^ (bottom * 0x85EBCA77u) ^ (uint32_t(rows) * 0xC2B2AE3Du)) >> 26];
  if (s.Rows != rows || s.Top != top || s.Bottom != bottom) {
    const int32_t n = std::max(rows - 1, 1);
    for (int32_t y = 0; y < rows; ++y) s.Colour[y] = ColorBlend(bottom, top, y * 256 / n) | 0xFF000000u;
    s.Top = top, s.Bottom = bottom, s.Rows = rows;
  }
  return s.Colour;
}

// A vertical gradient in whole rows: small boxes by the thousand, so no dithering. On 32-bit
// pixels in the blend mode the rows are written here, clipped once, with the fill's own
// rounding (set at 256, else floor((c * a + d * (256 - a)) / 256) per byte).
void GradientRows(TDIB& dib, const TRect& r, uint32_t top, uint32_t bottom, int32_t opacity) {
  const int32_t n = std::max(r.Height() - 1, 1);
  if (dib.BitCount() != 32 || dib.DrawMode() != DrawModeBlend) {
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      const int32_t k = (y - r.Top) * 256 / n;
      dib.FillRect({r.Left, y, r.Right, y + 1}, ColorBlend(bottom, top, k) | 0xFF000000u, opacity);
    }
    return;
  }
  if (opacity <= 0) return;
  const TRect c = dib.DrawableClip();
  const int32_t x0 = std::max(r.Left, c.Left), x1 = std::min(r.Right, c.Right);
  const int32_t y0 = std::max(r.Top, c.Top), y1 = std::min(r.Bottom, c.Bottom);
  if (x1 <= x0 || y1 <= y0) return;
  const uint32_t a = uint32_t(std::min(opacity, 256));
  uint8_t* const first = dib.PixelAddress(x0, y0);
  const int32_t stride = dib.Stride();
  const uint32_t* const kept = r.Height() <= 32 ? RowColours(top, bottom, r.Height()) : nullptr;
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t colour = kept ? kept[y - r.Top] : ColorBlend(bottom, top, (y - r.Top) * 256 / n) | 0xFF000000u;
    uint8_t* p = first + ptrdiff_t(y - y0) * stride;
    if (a == 256) {
      for (int32_t x = x0; x < x1; ++x, p += 4) std::memcpy(p, &colour, 4);
      continue;
    }
    const uint32_t rb = colour & 0xFF00FF, ga = (colour >> 8) & 0xFF00FF;
    for (int32_t x = x0; x < x1; ++x, p += 4) BlendPixel(p, rb, ga, a);
  }
}

// The left and right columns of r as one gradient set in whole pixels (as GradientRows at 256
// on each column), sharing the rows' colours.
void GradientColumns(TDIB& dib, const TRect& r, uint32_t top, uint32_t bottom) {
  if (dib.BitCount() != 32 || dib.DrawMode() != DrawModeBlend) {
    GradientRows(dib, {r.Left, r.Top, r.Left + 1, r.Bottom}, top, bottom, 256);
    GradientRows(dib, {r.Right - 1, r.Top, r.Right, r.Bottom}, top, bottom, 256);
    return;
  }
  const int32_t n = std::max(r.Height() - 1, 1);
  const TRect c = dib.DrawableClip();
  const int32_t y0 = std::max(r.Top, c.Top), y1 = std::min(r.Bottom, c.Bottom);
  const bool left = r.Left >= c.Left && r.Left < c.Right, right = r.Right - 1 >= c.Left && r.Right - 1 < c.Right;
  if ((!left && !right) || y1 <= y0) return;
  // Addresses only inside the bitmap: from the first column drawn.
  uint8_t* const first = dib.PixelAddress(left ? r.Left : r.Right - 1, y0);
  const int32_t stride = dib.Stride(), across = left ? (r.Width() - 1) * 4 : 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t colour = ColorBlend(bottom, top, (y - r.Top) * 256 / n) | 0xFF000000u;
    uint8_t* const p = first + ptrdiff_t(y - y0) * stride;
    if (left) std::memcpy(p, &colour, 4);
    if (right) std::memcpy(p + across, &colour, 4);
  }
}

// A one-pixel rounded frame as a list of (x, y, opacity) blends, kept per size, radius and
// opacity: the boxes of a grid share a handful of sizes, and replaying the list costs a
// fraction of the frame's fills and corner discs. The list is read back from the frame drawn
// on two probes (opacity a leaves a - 1 on black under white, 255 at 256, and white under black
// below 255 when a is 1) and checked on a third before use; a frame whose pixels are not each
// drawn once fails the check and is drawn directly.
struct TFrameStamp {
  struct TOp {
    int16_t X, Y;
    uint16_t Opacity;
  };
  std::vector<TOp> Ops;
  std::vector<int32_t> Offsets;  // of each op from the frame's first pixel, for Stride
  int32_t Stride = 0;
  bool Exact = false;
};

TFrameStamp MakeFrameStamp(int32_t w, int32_t h, int32_t radius, int32_t opacity) {
  TFrameStamp s;
  TDIB black(w, h, 32), white(w, h, 32), check(w, h, 32);
  const TRect all{0, 0, w, h};
  black.FillRect(all, 0xFF000000u, 256);
  white.FillRect(all, 0xFFFFFFFFu, 256);
  check.FillRect(all, 0xFF305070u, 256);
  black.FrameRoundRectAA(all, radius, 1, 0xFFFFFFFFu, opacity);
  white.FrameRoundRectAA(all, radius, 1, 0xFF000000u, opacity);
  check.FrameRoundRectAA(all, radius, 1, 0xFFC08040u, opacity);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t up = black.PixelAddress(x, y)[0], down = white.PixelAddress(x, y)[0];
      if (up == 0 && down == 255) continue;
      s.Ops.push_back({int16_t(x), int16_t(y), uint16_t(up == 255 ? 256 : up + 1)});
    }
  s.Exact = true;
  for (int32_t y = 0; y < h && s.Exact; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t expected = 0xFF305070u, got = 0;
      for (const TFrameStamp::TOp& op : s.Ops)
        if (op.X == x && op.Y == y) {
          uint8_t px[4];
          std::memcpy(px, &expected, 4);
          for (int32_t i = 0; i < 4; ++i)
            px[i] = uint8_t((((0xFFC08040u >> (8 * i)) & 0xFF) * op.Opacity + px[i] * (256u - op.Opacity)) >> 8);
          std::memcpy(&expected, px, 4);
        }
      std::memcpy(&got, check.PixelAddress(x, y), 4);
      if (got != expected) {
        s.Exact = false;
        break;
      }
    }
  return s;
}

bool StampFits(const TDIB& dib, int32_t w, int32_t h, int32_t radius, int32_t opacity) {
  return dib.BitCount() == 32 && dib.DrawMode() == DrawModeBlend && w > 0 && h > 0 && w <= 64 && h <= 64 &&
         radius >= 0 && radius <= 8 && opacity > 0 && opacity <= 256;
}

TFrameStamp& KeptStamp(int32_t w, int32_t h, int32_t radius, int32_t opacity) {
  static std::unordered_map<uint32_t, TFrameStamp> stamps;
  const uint32_t key = uint32_t(w) | uint32_t(h) << 7 | uint32_t(radius) << 14 | uint32_t(opacity) << 18;
  auto found = stamps.find(key);
  if (found == stamps.end()) {
    // Full: further sizes are drawn directly (kept lists stay valid while in use).
    static TFrameStamp none;
    if (stamps.size() >= 4096) return none;
    found = stamps.emplace(key, MakeFrameStamp(w, h, radius, opacity)).first;
  }
  return found->second;
}

// Replays a kept list at rect in the colour.
void Replay(TDIB& dib, const TRect& rect, TFrameStamp& s, uint32_t colour) {
  const TRect c = dib.DrawableClip();
  const bool inside = rect.Left >= c.Left && rect.Top >= c.Top && rect.Right <= c.Right && rect.Bottom <= c.Bottom;
  const uint32_t rb = colour & 0xFF00FF, ga = (colour >> 8) & 0xFF00FF;
  auto blend = [rb, ga, colour](uint8_t* p, uint32_t a) {
    if (a == 256) std::memcpy(p, &colour, 4);
    else BlendPixel(p, rb, ga, a);
  };
  if (inside) {
    const int32_t stride = dib.Stride();
    if (s.Stride != stride) {
      s.Stride = stride;
      s.Offsets.clear();
      for (const TFrameStamp::TOp& op : s.Ops) s.Offsets.push_back(op.Y * stride + op.X * 4);
    }
    uint8_t* const origin = dib.PixelAddress(rect.Left, rect.Top);
    for (size_t i = 0; i < s.Ops.size(); ++i) blend(origin + s.Offsets[i], s.Ops[i].Opacity);
    return;
  }
  // Cut by the clip: the ops inside it, addressed from the clip's first pixel.
  if (c.Right <= c.Left || c.Bottom <= c.Top) return;
  const int32_t x0 = c.Left - rect.Left, x1 = c.Right - rect.Left, y0 = c.Top - rect.Top, y1 = c.Bottom - rect.Top;
  uint8_t* const corner = dib.PixelAddress(c.Left, c.Top);
  const ptrdiff_t stride = dib.Stride();
  for (const TFrameStamp::TOp& op : s.Ops)
    if (op.X >= x0 && op.X < x1 && op.Y >= y0 && op.Y < y1)
      blend(corner + (op.Y - y0) * stride + (op.X - x0) * 4, op.Opacity);
}

// FrameRoundRectAA(rect, radius, 1, colour, opacity) through the kept lists where it can.
void FrameBox(TDIB& dib, const TRect& rect, int32_t radius, uint32_t colour, int32_t opacity) {
  const int32_t w = rect.Width(), h = rect.Height();
  TFrameStamp* s = StampFits(dib, w, h, radius, opacity) ? &KeptStamp(w, h, radius, opacity) : nullptr;
  if (s && s->Exact) Replay(dib, rect, *s, colour);
  else dib.FrameRoundRectAA(rect, radius, 1, colour, opacity);
}

// A box's faint outline (one row taller above and below) and then its border: the outline's
// pixels the border covers opaquely are left out of its list, as the border replaces them.
void OutlineAndBorder(TDIB& dib, const TRect& box, int32_t outlineRadius, int32_t outlineOpacity, int32_t borderRadius,
                      uint32_t border) {
  const TRect outline{box.Left, box.Top - 1, box.Right, box.Bottom + 1};
  const int32_t w = box.Width(), h = box.Height();
  if (!StampFits(dib, w, h + 2, outlineRadius, outlineOpacity) || !StampFits(dib, w, h, borderRadius, 256)) {
    FrameBox(dib, outline, outlineRadius, 0xFF000000u, outlineOpacity);
    FrameBox(dib, box, borderRadius, border, 256);
    return;
  }
  const uint64_t key = uint64_t(w) | uint64_t(h) << 7 | uint64_t(outlineRadius) << 14 |
                       uint64_t(borderRadius) << 18 | uint64_t(outlineOpacity) << 22;
  // A grid's boxes come mostly in one size: the last pair is taken without a look-up.
  static uint64_t lastKey = ~uint64_t(0);
  static TFrameStamp *lastOutline = nullptr, *lastBorder = nullptr;
  if (key == lastKey) {
    Replay(dib, outline, *lastOutline, 0xFF000000u);
    Replay(dib, box, *lastBorder, border);
    return;
  }
  TFrameStamp& o = KeptStamp(w, h + 2, outlineRadius, outlineOpacity);
  TFrameStamp& b = KeptStamp(w, h, borderRadius, 256);
  if (!o.Exact || !b.Exact) {
    FrameBox(dib, outline, outlineRadius, 0xFF000000u, outlineOpacity);
    FrameBox(dib, box, borderRadius, border, 256);
    return;
  }
  static std::unordered_map<uint64_t, TFrameStamp> uncovered;
  auto found = uncovered.find(key);
  if (found == uncovered.end()) {
    if (uncovered.size() >= 4096) {
      Replay(dib, outline, o, 0xFF000000u);
      Replay(dib, box, b, border);
      return;
    }
    TFrameStamp u;
    u.Exact = true;
    for (const TFrameStamp::TOp& op : o.Ops) {
      const bool covered = std::any_of(b.Ops.begin(), b.Ops.end(), [&](const TFrameStamp::TOp& c) {
        return c.Opacity == 256 && c.X == op.X && c.Y == op.Y - 1;
      });
      if (!covered) u.Ops.push_back(op);
    }
    found = uncovered.emplace(key, std::move(u)).first;
  }
  // The kept lists are never dropped, so the pointers stay valid.
  lastKey = key, lastOutline = &found->second, lastBorder = &b;
  Replay(dib, outline, found->second, 0xFF000000u);
  Replay(dib, box, b, border);
}

bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

void TEventPanel_PR::Paint() {
  if (!PaintBegin()) return;
  // The keyboard strip follows the rows' scroll and height.
  SyncKeyboardStrip(Window);
  PaintGrid(*PaintDIB, PaintClip);
}

void TEventPanel_PR::PaintGrid(TDIB& dib, const TRect& clip) {
  TEventEditForm& w = *Window;
  TNoteGrid* g = w.SyncNoteGrid();
  if (!g || !g->Notes) {
    w.PaintNoteGridBackground(*this, dib, clip);
    PaintEdgeShade(dib, clip);
    return;
  }
  g->GhostChannels = GhostChannels;
  g->BuildVisibleNotes();
  const int32_t active = g->GestureMarker != kNoGesture ? g->HotIndex : -1;
  const int32_t vs = g->View.VScroll;

  // Shadows: three rows above and below each row's merged runs, darkest nearest the note.
  struct TRun {
    int32_t Key, Left, Right, Top, Bottom;
  };
  std::vector<TRun> runs;
  if (Shadows.Keep) {
    std::vector<TRun> parts;
    for (const TVisibleNote& v : g->Visible) {
      if (v.Item->FlagsByte & kNoteMuted) continue;
      const int32_t narrow = RoundedNotes == 1 ? 2 : 1;
      const int32_t l = v.Left + narrow + Shadows.OffsetX, r = v.Right - narrow + Shadows.OffsetX;
      if (r <= l) continue;
      parts.push_back({v.Item->Key, l, r, v.Top - vs + Shadows.OffsetY, v.Bottom - 1 - vs + Shadows.OffsetY});
    }
    // By key, then by left edge: the notes come in time order, so a stable count by key mostly
    // leaves each key's runs sorted already.
    if (!parts.empty()) {
      int32_t low = parts[0].Key, high = parts[0].Key;
      for (const TRun& p : parts) low = std::min(low, p.Key), high = std::max(high, p.Key);
      std::vector<size_t> start(size_t(high - low) + 2, 0);
      for (const TRun& p : parts) ++start[size_t(p.Key - low) + 1];
      for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
      std::vector<TRun> byKey(parts.size());
      std::vector<size_t> next(start.begin(), start.end() - 1);
      for (const TRun& p : parts) byKey[next[size_t(p.Key - low)]++] = p;
      const auto byLeft = [](const TRun& a, const TRun& b) { return a.Left < b.Left; };
      for (size_t k = 0; k + 1 < start.size(); ++k) {
        const auto a = byKey.begin() + ptrdiff_t(start[k]), b = byKey.begin() + ptrdiff_t(start[k + 1]);
        if (!std::is_sorted(a, b, byLeft)) std::sort(a, b, byLeft);
      }
      parts.swap(byKey);
    }
    for (size_t i = 0; i < parts.size();) {
      TRun run = parts[i++];
      while (i < parts.size() && parts[i].Key == run.Key && parts[i].Left <= run.Right)
        run.Right = std::max(run.Right, parts[i++].Right);
      if (run.Bottom + 3 < clip.Top || run.Top - 3 >= clip.Bottom) continue;
      runs.push_back(run);
    }
  }

  // The notes and runs each band of rows meets, in drawing order.
  constexpr int32_t kBandRows = 32;
  const int32_t bandCount = std::max((clip.Height() + kBandRows - 1) / kBandRows, 1);
  std::vector<std::vector<int32_t>> bandNotes(static_cast<size_t>(bandCount)), bandRuns(bandNotes.size());
  auto sortIntoBands = [&](std::vector<std::vector<int32_t>>& lists, int32_t index, int32_t top, int32_t bottom) {
    const int32_t first = std::max((top - clip.Top) / kBandRows, 0);
    const int32_t last = std::min((bottom - 1 - clip.Top) / kBandRows, bandCount - 1);
    for (int32_t b = first; b <= last; ++b) lists[size_t(b)].push_back(index);
  };
  for (size_t i = 0; i < g->Visible.size(); ++i) {
    const TVisibleNote& v = g->Visible[i];
    const TRect reach{v.Left - 4, v.Top - vs - 2, v.Right + 4, v.Bottom - 1 - vs + 2};
    if (Meets(reach, clip)) sortIntoBands(bandNotes, int32_t(i), std::max(reach.Top, clip.Top), reach.Bottom);
  }
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].Right > clip.Left && runs[i].Left < clip.Right)
      sortIntoBands(bandRuns, int32_t(i), std::max(runs[i].Top - 3, clip.Top), runs[i].Bottom + 4);

  // The layers of one band of rows, clipped to it.
  auto paintBand = [&](const TRect& band, size_t index) {
    w.PaintNoteGridBackground(*this, dib, band);
    // Ghost notes: drawn plainly, then the saved background laid back over them so they stay faint.
    if (GhostChannels && !g->Ghosts.empty()) {
      // The union reaches the outline's row under each box, so that row is laid back faint too.
      TRect u{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const TVisibleNote& v : g->Ghosts)
        u = {std::min(u.Left, v.Left), std::min(u.Top, v.Top - 1 - vs), std::max(u.Right, v.Right),
             std::max(u.Bottom, v.Bottom - vs)};
      u = {std::max(u.Left, band.Left), std::max(u.Top, band.Top), std::min(u.Right, band.Right),
           std::min(u.Bottom, band.Bottom)};
      if (u.Right > u.Left && u.Bottom > u.Top) {
        TDIB saved(u.Width(), u.Height(), 32);
        dib.CopyTo(saved, 0, 0, u);
        const uint32_t ghost = ColorAdd(w.GridColor, ColorLuma(w.GridColor) * 448 / 256) & 0xFFFFFF;
        for (const TVisibleNote& v : g->Ghosts) {
          const TRect box{v.Left, v.Top - vs, v.Right, v.Bottom - 1 - vs};
          const bool guided = w.Gesture && !IsEventSelected(v.Item) && w.Gesture->OnGuide(v.Item->Pos, v.Item->Length);
          // The outline takes a row above and below the box: a band holding only that row still draws it.
          if (Meets({box.Left, box.Top - 1, box.Right, box.Bottom + 1}, band))
            PaintNote(dib, box, nullptr, false, kNoteOpacity, guided ? kGuideColour : ghost);
        }
        saved.DrawAlpha(dib, u.Left, u.Top, {0, 0, u.Width(), u.Height()}, -191);
      }
    }

    w.PaintLaneOverlay(*this, dib, band);

    if (!bandRuns[index].empty()) {
      dib.SetDrawMode(DrawModeSubtract);
      for (const int32_t i : bandRuns[index]) {
        const TRun& run = runs[size_t(i)];
        for (int32_t k = 0; k < 3; ++k) {
          const uint32_t d = uint32_t(kShadowSteps[k]) * 0x010101u;
          dib.FillRect({run.Left, run.Top - 1 - k, run.Right, run.Top - k}, d, 256);
          dib.FillRect({run.Left, run.Bottom + k, run.Right, run.Bottom + k + 1}, d, 256);
        }
      }
      dib.SetDrawMode(DrawModeBlend);
    }

    PaintEdgeShade(dib, band);

    for (const int32_t i : bandNotes[index]) {
      const TVisibleNote& v = g->Visible[size_t(i)];
      const TRect box{v.Left, v.Top - vs, v.Right, v.Bottom - 1 - vs};
      const TNoteEvent& n = *v.Item;
      uint32_t c = GetItemColor(n);
      const bool isActive = v.Index == active;
      if (!isActive && w.Gesture && !g->DrawnSelected(&n) && w.Gesture->OnGuide(n.Pos, n.Length)) c = kGuideColour;
      if (Look.HoverGroup > 0 && int32_t(n.FlagsByte & 15) == Look.HoverGroup) c = ColorBlend(c, kHoverTint, 148);
      c = VelocityShade(c, n.Velocity);
      PaintNote(dib, box, &n, isActive, kNoteOpacity, c);
    }
  };

  // Painted in bands of rows, each band's layers laid while its pixels are still in the cache;
  // every layer is clipped to the band, so each pixel sees the same layers in the same order.
  const TRect saved = dib.GetClipRect();
  for (int32_t b = 0; b < bandCount; ++b) {
    const int32_t top = clip.Top + b * kBandRows;
    const TRect band{clip.Left, top, clip.Right, std::min(top + kBandRows, clip.Bottom)};
    if (dib.IntersectClipRect(band)) paintBand(band, size_t(b));
    dib.RestoreClipRect(saved);
  }

  if (!g->Flashes.empty()) PaintFlashes(dib, clip);
  if (Look.MarqueeShown && !Look.CutLineShown) PaintMarquee(dib, clip);
  else if (Look.CutLineShown) PaintCutLine(dib, clip);
}

void TEventPanel_PR::PaintNote(TDIB& dib, const TRect& rect, const TNoteEvent* note, bool active, int32_t opacity,
                               uint32_t colour) {
  TEventEditForm& w = *Window;
  TRect box = rect;
  const int32_t width = box.Width(), height = box.Height();
  if (width <= 0 || height <= 0) return;
  uint32_t b = SwapRBOpaque(colour);
  const int32_t r = NoteCornerRadius(width, height, RoundedNotes != 0 || (note && note->Length <= 0));
  uint32_t light = LightenByLum(b, 51);
  const uint32_t border = Opaque(ColorScale(b, 182));
  if (width < 3) FrameBox(dib, {box.Left, box.Top - 1, box.Right, box.Bottom + 1}, std::max(r + 3, 0), 0xFF000000u, 32);
  if (width >= 3) {
    OutlineAndBorder(dib, box, std::max(r + 3, 0), 32, std::max(r + 4, 0), border);
    TRect inner{box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2};
    if (active) {
      opacity = int32_t(std::lround(opacity * 0.888));
      b = Opaque(ColorScale(b, 288));
      light = Opaque(ColorScale(light, 288));
    }
    if (inner.Right > inner.Left && inner.Bottom > inner.Top)
      GradientRows(dib, inner, Mix(light, b, 28), Mix(light, b, 168), opacity);
    const TRect edge{inner.Left - 1, inner.Top - 1, inner.Right + 1, inner.Bottom + 1};
    if (r + 1 > 0) {
      dib.FrameRoundRectGradAA(edge, r + 1, 1, b, light, 256);
    } else {
      // Square corners: the same shaded border in whole rows.
      dib.FillRect({edge.Left, edge.Top, edge.Right, edge.Top + 1}, b, 256);
      dib.FillRect({edge.Left, edge.Bottom - 1, edge.Right, edge.Bottom}, light, 256);
      GradientColumns(dib, edge, b, light);
    }
  } else {
    dib.FillRect({box.Left, box.Top, box.Right, box.Top + 1}, border, 256);
    dib.FillRect({box.Left, box.Bottom - 1, box.Right, box.Bottom}, border, 256);
    dib.FrameRoundRectGradAA({box.Left, box.Top + 1, box.Right, box.Bottom - 1}, 0, 1, b, light, 256);
  }

  // Boxes cut at the grid's edges keep their captions in view; the cut edge brightens.
  if (w.KeepLabelsOnScreen) {
    static constexpr int32_t kEdge[4] = {32, 18, 10, 5};
    const int32_t right = Width();
    dib.SetDrawMode(DrawModeAdd);
    if (box.Right >= right) {
      box.Right = right;
      for (int32_t i = 0; i < 4 && i < width; ++i) {
        const uint32_t a = uint32_t(kEdge[i] * 144 / 256) * 0x010101u;
        dib.FillRect({right - 1 - i, box.Top, right - i, box.Bottom}, a, 256);
      }
    }
    if (box.Left < 1) {
      box.Left = 1;
      for (int32_t i = 0; i < 4 && i < width; ++i) {
        const uint32_t a = uint32_t(kEdge[i] * 144 / 256) * 0x010101u;
        dib.FillRect({1 + i, box.Top, 2 + i, box.Bottom}, a, 256);
      }
    }
    dib.SetDrawMode(DrawModeBlend);
  }

  if (!note || height <= 11) return;
  const float scale = w.Metrics().Scale;
  TGridFonts& fonts = GridFonts();
  fonts.Prepare(scale);
  const int32_t line = fonts.LineHeight;
  TQuickFont& font = height > 1.4 * line ? fonts.Large : fonts.Small;
  const int32_t fontH = int32_t(std::lround(font.Height()));
  int32_t captionTop = box.Top + 1, captionBottom = box.Top + 1 + line;
  const int32_t topMargin = int32_t(std::lround(2 * scale));
  if (height > 2 * line + topMargin && box.Width() >= 15) {
    const int32_t inset = RoundedNotes + 1;
    TRect bars{box.Left + inset, box.Top + inset, box.Right - inset, box.Bottom - inset};
    dib.SetDrawMode(DrawModeSubtract);
    if (height < 6 * line) {
      const int32_t column = w.NoteColumn >= 0 ? w.NoteColumn : 1;
      PaintPropertyBar(dib, {bars.Left, captionBottom, bars.Right, bars.Bottom}, column, *note);
    } else {
      // All six columns in equal slices below the caption; the shown one a little taller.
      const int32_t top = captionBottom, total = bars.Bottom - top;
      const int32_t shown = w.NoteColumn >= 0 ? w.NoteColumn : 1;
      const int32_t slice = total / (kNoteColumns + 1);
      int32_t y = top;
      for (int32_t c = 0; c < kNoteColumns; ++c) {
        const int32_t h = c == shown ? total - slice * (kNoteColumns - 1) : slice;
        const TRect bar{bars.Left, y, bars.Right, y + h - 1};
        PaintPropertyBar(dib, bar, c, *note);
        y += h;
        dib.SetDrawMode(DrawModeBlend);
        const std::string label = NoteColumns[c].Name;
        int32_t lw = 0, lh = 0;
        fonts.Small.MeasureText(label, lw, lh, QF_NO_PREFIX);
        if (bar.Height() >= 1.2 * fonts.Small.Height() && box.Width() > 2 * lw)
          dib.DrawTextAt(fonts.Small, label, bar.Left + 2, bar.Top + bar.Height() / 2,
                         QF_NO_PREFIX | QF_VALIGN_CENTER, Opaque(ColorAdd(b, 40)), 256);
        dib.SetDrawMode(DrawModeSubtract);
      }
    }
    dib.SetDrawMode(DrawModeBlend);
  }
  // The caption: the row's name, with the portamento and slide marks at its right end.
  if (box.Right - box.Left < fontH / 4 || box.Left < -8192 || box.Left > 8192) return;
  const uint32_t text = Opaque(ColorAdd(b, -104));
  TRect area{box.Left + 3, captionTop, box.Right - 2, captionBottom};
  auto mark = [&](const char* glyph) {
    dib.DrawTextAt(fonts.Small, glyph, area.Right, (area.Top + area.Bottom) / 2, QF_NO_PREFIX | QF_VALIGN_CENTER | 1,
                   text, 256);
    area.Right -= std::max(fontH / 2, 1);
  };
  if (note->FlagsByte & 0x10) mark("p");
  if (IsSlideNote(note)) mark("s");
  if (area.Right <= area.Left) return;
  TRect t = area;
  dib.DrawText(font, TCustomKbDIBmpList::KeyLabel(note->Key), t, QF_NO_PREFIX | QF_VALIGN_CENTER | 0x40000, text, 256);
}

void TEventPanel_PR::PaintPropertyBar(TDIB& dib, const TRect& rect, int32_t column, const TNoteEvent& note) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  const TNoteColumn& c = NoteColumns[std::clamp(column, 0, kNoteColumns - 1)];
  // Drawn subtractively: the slot darkens by 12, the value's part by 52 more.
  dib.FillRect(rect, 0x0C0C0C, 256);
  const int32_t range = (c.Maximum + 1) & ~1;
  const double v = const_cast<TNoteEvent&>(note).ParamBytes()[c.Offset];
  const double x = rect.Left + v * rect.Width() / range;
  double a = rect.Left, e = x;
  if (c.Bipolar) {
    a = rect.Left + rect.Width() * 0.5;
    if (e < a) std::swap(a, e);
  }
  if (e - a > 0) dib.FillRectAA({float(a), float(rect.Top), float(e), float(rect.Bottom)}, 0x343434, 256, 0);
}

// A marquee side open over all time (the keyboard strip's rows) ends 12288 pixels past the lane.
static int32_t MarqueeX(const TNoteGrid& g, int32_t tick, int32_t width) {
  return std::clamp(g.ScreenX(tick), -12288, width + 12288);
}

void TEventPanel_PR::PaintMarquee(TDIB& dib, const TRect& clip) {
  TNoteGrid* g = Window->NoteGrid;
  if (!g) return;
  const auto& m = g->Marquee;
  if (m.TickB < 0 || m.RowB < 0) return;  // no end yet
  // Dragged left or down, the corners swap.
  const int32_t x0 = MarqueeX(*g, std::min(m.TickA, m.TickB), Width());
  const int32_t x1 = MarqueeX(*g, std::max(m.TickA, m.TickB), Width());
  const int32_t y0 = g->RowToY(std::max(m.RowA, m.RowB)), y1 = g->RowToY(std::min(m.RowA, m.RowB) - 1);
  PaintMarqueeBox(dib, {x0, y0, x1, y1}, clip, Window->Metrics().Scale, Look.MarqueeColour);
}

void TEventPanel_PR::PaintCutLine(TDIB& dib, const TRect&) {
  TNoteGrid* g = Window->NoteGrid;
  if (!g) return;
  const auto& l = g->CutLine;
  const float x1 = float(g->ScreenX(l.StartTick)), y1 = float(l.StartY - g->View.VScroll);
  const float x2 = float(g->ScreenX(l.EndTick)), y2 = float(l.EndY - g->View.VScroll);
  if (x1 == x2 && y1 == y2) return;
  const uint32_t c = Look.CutLineRight ? kCutRight : kCutLeft;
  dib.DrawThickLineAA(c, 0, x1, y1, x2, y2, 0.8f, 1);
  const float len = float(std::floor(7 * Window->Metrics().Scale));
  const float angle = std::atan2(y2 - y1, x2 - x1);
  // Arrowheads at both ends pointing away from the line.
  for (auto [px, py, dir] : {std::tuple{x2, y2, angle}, std::tuple{x1, y1, angle + float(M_PI)}})
    for (float turn : {float(M_PI) * 0.75f, -float(M_PI) * 0.75f})
      dib.DrawThickLineAA(c, 0, px, py, px + len * std::cos(dir + turn), py + len * std::sin(dir + turn), 0.96875f,
                          1);
}

void TEventPanel_PR::InvalidateMarquee() {
  TNoteGrid* g = Window->NoteGrid;
  if (!g) return;
  const auto& m = g->Marquee;
  const int32_t a = MarqueeX(*g, std::min(m.TickA, m.TickB), Width()), b = MarqueeX(*g, std::max(m.TickA, m.TickB), Width());
  const int32_t t = g->RowToY(std::max(m.RowA, m.RowB)), u = g->RowToY(std::min(m.RowA, m.RowB) - 1);
  InvalidateRect({a - 1, t - 1, b + 1, u + 1});
}

void TEventPanel_PR::InvalidateCutLine() {
  TNoteGrid* g = Window->NoteGrid;
  if (!g) return;
  const auto& l = g->CutLine;
  const int32_t wide = 3 + int32_t(std::floor(7 * Window->Metrics().Scale));
  const int32_t x1 = g->ScreenX(l.StartTick), x2 = g->ScreenX(l.EndTick);
  const int32_t y1 = l.StartY - g->View.VScroll, y2 = l.EndY - g->View.VScroll;
  InvalidateRect({std::min(x1, x2) - wide, std::min(y1, y2) - wide, std::max(x1, x2) + wide, std::max(y1, y2) + wide});
}

// ---- flashes -----------------------------------------------------------------------------------

namespace {
void RunFlashStep(void* lane) { static_cast<TEventPanel_PR*>(lane)->FlashStepOf(); }
}  // namespace

TEventPanel_PR::~TEventPanel_PR() {
  if (fFlashTimer) AnimTimerRemove(TObjectProc{RunFlashStep, this});
}

void TEventPanel_PR::FlashNote(int32_t index, int32_t kind, bool invalidate) {
  TNoteGrid* g = Window->SyncNoteGrid();
  if (FancyAnimationsLevel < 2 || !g || !g->Notes || index < 0 || index >= g->Notes->Count) return;
  if (!g->AddFlash(index, kind, GetItemColor(*g->Notes->Note(index)))) return;
  if (!fFlashTimer) fFlashTimer = AnimTimerAdd(false, TObjectProc{RunFlashStep, this});
  if (invalidate) InvalidateRect(g->FlashRect(g->Flashes.back()));
}

void TEventPanel_PR::FlashRange(int32_t kind) {
  TNoteGrid* g = Window->SyncNoteGrid();
  if (!g || !g->Notes) return;
  for (int32_t i = 0; i < g->Notes->Count; ++i)
    if (IsBetween(g->Notes->Note(i)->Id(), g->IdLow, g->IdHigh) && g->DrawnSelected(g->Notes->Note(i)))
      FlashNote(i, kind, false);
  InvalidateFlashes();
}

void TEventPanel_PR::InvalidateFlashes() {
  TNoteGrid* g = Window->SyncNoteGrid();
  if (!g) return;
  for (const TNoteGrid::TFlash& f : g->Flashes) InvalidateRect(g->FlashRect(f));
}

void TEventPanel_PR::FlashStepOf() {
  TNoteGrid* g = Window->SyncNoteGrid();
  InvalidateFlashes();
  const double factor = std::pow(AnimDecayFactor(LaneKind == lkClipLanes ? 1000 : 500),
                                 std::max(AnimTimerPendingSteps(), 1));
  if (g && g->FadeFlashes(factor)) return;
  if (g) g->Flashes.clear();
  AnimTimerRemove(TObjectProc{RunFlashStep, this});
  fFlashTimer = false;
}

// Rounded outlines that widen and thin out as they fade, filled while still strong.
static void PaintFlashOutline(TVectorRenderer& rr, const TRect& box, float fade, uint32_t colour, double scale) {
  const double e = std::floor(4 * scale);
  const double d = fade * e;
  const double l = box.Left + d, t = box.Top + d, r = box.Right - d, b = box.Bottom - d;
  if (r <= l || b <= t) return;
  const double radius = std::min(8 * scale, std::min(r - l, b - t) / 2);
  const double width = std::min(radius, (3 * fade + 0.5) * scale);
  const int32_t alpha = int32_t(std::lround(224 * fade));
  const uint32_t rgb = SwapRB(colour) & 0xFFFFFF;
  rr.NewPath();
  rr.MoveTo(l + radius, t);
  rr.LineTo(r - radius, t);
  rr.ArcTo(radius, radius, 0, false, true, r, t + radius);
  rr.LineTo(r, b - radius);
  rr.ArcTo(radius, radius, 0, false, true, r - radius, b);
  rr.LineTo(l + radius, b);
  rr.ArcTo(radius, radius, 0, false, true, l, b - radius);
  rr.LineTo(l, t + radius);
  rr.ArcTo(radius, radius, 0, false, true, l + radius, t);
  rr.ClosePath();
  if (alpha >= 97) {
    rr.SetFillColor(uint32_t(alpha - 96) << 24 | rgb);
    rr.Render(RenderFill);
  }
  rr.SetLineColor(uint32_t(alpha) << 24 | rgb);
  rr.SetLineWidth(width);
  rr.Render(RenderStroke);
}

void PaintFlashOutlines(TDIB& dib, const TRect& clip, double scale, const std::vector<TFlashBox>& flashes) {
  TVectorRenderer* rr = nullptr;
  for (const TFlashBox& f : flashes) {
    if (!Meets(f.Box, clip)) continue;
    if (!rr) {
      rr = dib.GetVectorRenderer();
      rr->SetClipBox(clip.Left + dib.OriginX(), clip.Top + dib.OriginY(), clip.Right + dib.OriginX(),
                     clip.Bottom + dib.OriginY());
    }
    PaintFlashOutline(*rr, f.Box, f.Fade, f.Colour, scale);
  }
  if (rr) {
    const TRect c = dib.GetClipRect();
    rr->SetClipBox(c.Left + dib.OriginX(), c.Top + dib.OriginY(), c.Right + dib.OriginX(), c.Bottom + dib.OriginY());
  }
}

void TEventPanel_PR::PaintFlashes(TDIB& dib, const TRect& clip) {
  TNoteGrid* g = Window->SyncNoteGrid();
  if (!g || g->Flashes.empty()) return;
  std::vector<TFlashBox> boxes;
  boxes.reserve(g->Flashes.size());
  for (const TNoteGrid::TFlash& f : g->Flashes) boxes.push_back({g->FlashRect(f), f.Fade, f.Colour});
  PaintFlashOutlines(dib, clip, g->View.Scale, boxes);
}

}  // namespace kw
