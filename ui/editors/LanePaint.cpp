// The editor lanes' backgrounds and overlays: time grid, row lines, scale rows, time segments,
// the time selection and the groove; the keyboard strip's key colours, the scale highlight
// and the lanes' shadow geometry.
#include "ui/editors/LanePaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "gui/controls/QuickMIDIKb.h"
#include "gui/controls/WAVScope.h"
#include "engine/Channel.h"
#include "engine/ClipChannel.h"
#include "engine/PlaylistTracks.h"
#include "engine/SongTransport.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/MainSettings.h"
#include "ui/main/SnapPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "song/PLTrackInfo.h"

namespace kw {

bool NoteGridHighlights = false;
bool DetectScoreScale = false;
int32_t RoundedNotes = 0;
std::string (*ChannelKeyName)(int32_t, int32_t, int32_t) = nullptr;

namespace {

// Shading colours of the blend against the neutral grey: above 0x80 lightens, below darkens.
constexpr uint32_t kNeutral = 0x80808080;
constexpr uint32_t kScaleShade = 0x807A7A7A, kMarkedShade = 0x80848484, kSegmentShade = 0x807A7A7A;
constexpr uint32_t kGrooveEnd = 0xFF600000, kGrooveStart = 0xFFD00000;
// The position's grid cell while playing and stopped; the alpha byte stays neutral.
constexpr uint32_t kPlayBlock = 0x80909090, kStoppedBlock = 0x808A8A8A;
// Columns of the fading trail behind the position line while playing, before scaling.
constexpr int32_t kPlayTrail = 8;
constexpr uint32_t kBeforeStartShade[2] = {0x80747474, 0x806E6E6E};
// The most frames one waveform column reads: a zoomed-out column picks them evenly.
constexpr int64_t kWaveReadsPerColumn = 256;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void Column(TDIB& dib, int32_t x, const TRect& clip, uint32_t colour, int32_t opacity) {
  if (x < clip.Left || x >= clip.Right || opacity <= 0) return;
  dib.FillRect({x, clip.Top, x + 1, clip.Bottom}, colour, opacity);
}

// A line with one-pixel halos on both sides.
void GlowColumn(TDIB& dib, int32_t x, const TRect& clip, uint32_t colour, int32_t opacity, int32_t glow) {
  Column(dib, x, clip, colour, opacity);
  if (glow > 0) {
    Column(dib, x - 1, clip, colour, glow);
    Column(dib, x + 1, clip, colour, glow);
  }
}

// The reference sample across the lane from tick 0: each column spans the peaks of its frames
// (filled at 160, the peak ends opaque), half the lane height at 0.9 as the full level; the
// sample's regions marked at their start and, unless open-ended, their end.
void PaintBackgroundWaveform(TDIB& dib, const TRect& clip, const TEditorTimeView& v, int32_t laneHeight,
                             uint32_t colour) {
  TChannel* c = ReferenceSampleChannel();
  const TWAVSample* s = c ? c->Sample.get() : nullptr;
  if (!s || s->Length <= 0 || !s->Data) return;
  const double ticksPerFrame = ClipTicksPerFrame(c);
  if (ticksPerFrame <= 0) return;
  const double mid = laneHeight * 0.5, amp = laneHeight * 0.5 * 0.9;
  const int channels = std::max<int>(s->Channels, 1);
  for (int32_t x = clip.Left; x < clip.Right; ++x) {
    int64_t f0 = int64_t(std::floor(v.TickAt(x) / ticksPerFrame));
    int64_t f1 = int64_t(std::floor(v.TickAt(x + 1) / ticksPerFrame));
    if (f1 <= f0) f1 = f0 + 1;
    if (f1 <= 0 || f0 >= s->Length) continue;
    f0 = std::max<int64_t>(f0, 0);
    f1 = std::min<int64_t>(f1, s->Length);
    const int64_t step = std::max<int64_t>(1, (f1 - f0) / kWaveReadsPerColumn);
    float lo = 1e9f, hi = -1e9f;
    for (int64_t f = f0; f < f1; f += step) {
      float m = 0;
      for (int ch = 0; ch < channels; ++ch) m += s->GetValue(int32_t(f), ch);
      m /= float(channels);
      lo = std::min(lo, m);
      hi = std::max(hi, m);
    }
    const int32_t top = int32_t(std::lround(mid - std::clamp(hi, -1.0f, 1.0f) * amp));
    const int32_t bottom = int32_t(std::lround(mid - std::clamp(lo, -1.0f, 1.0f) * amp));
    const int32_t a = std::max(top, clip.Top), b = std::min(bottom + 1, clip.Bottom);
    if (b > a) dib.FillRect({x, a, x + 1, b}, colour, 160);
    for (const int32_t y : {top, bottom})
      if (y >= clip.Top && y < clip.Bottom) dib.FillRect({x, y, x + 1, y + 1}, colour, 255);
  }
  auto mark = [&](int64_t frame, uint32_t c) {
    Column(dib, v.PixelOf(double(frame) * ticksPerFrame), clip, c | 0xFF000000u, 256);
  };
  for (const TWAVRegion& r : s->Regions) {
    if (r.RegionStart < 0) continue;
    const uint32_t c = RegionColors[r.RegionType & 7];
    mark(r.RegionStart, c);
    if (r.RegionEnd != kRegionNoEnd) mark(int64_t(r.RegionEnd) + 1, ColorAdd(c, -40));
  }
}

// The program's background picture centred in the lane, only where the repaint reaches.
void PaintBackgroundPicture(TDIB& dib, const TRect& clip, int32_t laneWidth, int32_t laneHeight) {
  const TDIB* pic = BackgroundPicture();
  if (!pic) return;
  const TRect at = BackgroundPictureRect(laneWidth, laneHeight);
  const int32_t x = at.Left, y = at.Top;
  const TRect r{std::max(clip.Left, x), std::max(clip.Top, y), std::min(clip.Right, at.Right),
                std::min(clip.Bottom, at.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const_cast<TDIB*>(pic)->DrawAlpha(dib, r.Left, r.Top, {r.Left - x, r.Top - y, r.Right - x, r.Bottom - y}, 256);
}

// Calls fn with the lane y of every track boundary (the top of the next track) from the track at
// the repaint's top to the first boundary 3 pixels below its bottom.
template <class F>
void ForEachTrackBoundary(const TEventPanel_AU& lanes, const TRect& clip, F&& fn) {
  const int32_t scroll = lanes.Scroll();
  // From the track holding the row above the repaint: its boundary's lower line may be the
  // repaint's first row.
  const int32_t first = clip.Top - 1 + scroll < 0 ? 1 : std::max(1, lanes.TrackAtY(clip.Top - 1));
  for (int32_t t = first; t <= kLastPlaylistTrack; ++t) {
    const TPLTrackInfo& info = PlaylistTrackTable[t];
    const int32_t y = info.Top - scroll + info.Height;
    fn(y);
    if (y > clip.Bottom + 3) break;
  }
}

void ShadeColumns(TDIB& dib, const TEditorTimeView& v, const TRect& clip, int64_t from, int64_t to, uint32_t shade) {
  const int32_t x0 = std::max(v.PixelOf(double(from)), clip.Left), x1 = std::min(v.PixelOf(double(to)), clip.Right);
  if (x1 > x0) dib.OffsetColor({x0, clip.Top, x1, clip.Bottom}, shade, kNeutral);
}

}  // namespace

TLaneGridColours LaneGridColours(uint32_t gridColour, bool invGrid) {
  static constexpr int32_t kNormal[4] = {8, 24, 52, 29}, kInverted[4] = {-8, -18, -36, -12};
  const int32_t* a = invGrid ? kInverted : kNormal;
  const uint32_t b = SwapRBOpaque(gridColour);
  return {b, ColorAdd(b, a[0]) | 0xFF000000u, ColorAdd(b, a[1]) | 0xFF000000u, ColorAdd(b, a[2]) | 0xFF000000u,
          ColorAdd(b, a[3]) | 0xFF000000u};
}

bool ScaleDegreeShaded(int32_t root, int32_t row) {
  if (root < 0) return false;
  const int32_t d = ((row + 24 - root) % 12 + 12) % 12;
  if (root < 12) return d == 1 || d == 3 || d == 6 || d == 8 || d == 10;
  return d == 1 || d == 4 || d == 6 || d == 9 || d == 10;
}

std::string ScaleKeyName(int32_t root) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  if (root < 0) return {};
  return std::string(kNames[root % 12]) + (root < 12 ? " Major" : " Minor");
}

void MakeKeyColours(TKeyColours& k, bool plainKeyboard) {
  constexpr uint32_t kTint = 0x70B8FF;
  auto tint = [&](uint32_t c) { return (ColorizeHSL(c, kTint, 1) & 0xFFFFFF) | 0xFF000000u; };
  auto opaque = [](uint32_t c) { return c | 0xFF000000u; };
  for (int32_t key = 0; key < 12; ++key) {
    const bool black = key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
    uint32_t fill, text, heldFill, heldText;
    if (black) {
      fill = plainKeyboard ? 0xFF615A56 : 0xFF504E4D;
      text = ColorAdd(fill, 136);
      heldFill = tint(ColorAdd(fill, plainKeyboard ? 8 : 48));
      heldText = ColorAdd(heldFill, 136);
    } else {
      fill = ColorAdd(0xFF615A56, 136);
      text = ColorAdd(fill, key == 0 ? -168 : -136);
      heldFill = tint(ColorAdd(fill, -32));
      heldText = tint(ColorAdd(fill, key == 0 ? -168 : -136));
    }
    if (key == 0) {
      // The C keys stand out a little darker.
      for (uint32_t* c : {&fill, &text, &heldFill, &heldText}) *c = ColorAdd(*c, -(ColorLuma(*c) * 36 / 256));
    }
    k.Fill[key][0] = opaque(ColorAdd(fill, -36));
    k.Fill[key][1] = opaque(ColorAdd(heldFill, -36));
    k.Text[key][0] = opaque(text);
    k.Text[key][1] = opaque(heldText);
  }
  const uint32_t base = 0xFF514C43;
  const uint32_t named = base, unnamed = ColorAdd(base, -24);
  k.NamedFill[0][0] = opaque(ColorAdd(named, -36));
  k.NamedText[0][0] = opaque(ColorAdd(named, 144));
  k.NamedFill[1][0] = opaque(ColorAdd(unnamed, -36));
  k.NamedText[1][0] = opaque(ColorAdd(unnamed, 72));
  k.NamedFill[0][1] = opaque(ColorAdd(tint(named), -36));
  k.NamedText[0][1] = opaque(ColorAdd(tint(named), 144));
  k.NamedFill[1][1] = opaque(ColorAdd(tint(unnamed), -36));
  k.NamedText[1][1] = opaque(ColorAdd(tint(unnamed), 72));
}

int32_t MarqueeFrameWidth(double scale) { return int32_t(std::lround(2.3333333 * scale + 0.5)); }

void PaintMarqueeBox(TDIB& dib, const TRect& box, const TRect& clip, double scale, uint32_t colour) {
  const int32_t width = box.Right - box.Left, height = box.Bottom - box.Top;
  if (width <= 0 || height <= 0) return;
  const int32_t d = MarqueeFrameWidth(scale);
  const int32_t e = std::max(d, int32_t(std::lround(std::min(width, height) * 0.25)));
  const uint32_t c = SwapRBOpaque(colour);
  const TRect inside{box.Left + d, box.Top + d, box.Right - d, box.Bottom - d};
  if (inside.Right > inside.Left && inside.Bottom > inside.Top && inside.Right > clip.Left && inside.Left < clip.Right &&
      inside.Bottom > clip.Top && inside.Top < clip.Bottom) {
    dib.SetDrawMode(DrawModeAdd);
    dib.VerticalGradient(inside, ColorScale(c, 26) & 0xFFFFFF, ColorScale(c, 18) & 0xFFFFFF, 256, 0);
    dib.SetDrawMode(DrawModeBlend);
  }
  dib.FrameRoundRectAA(box, std::min(int32_t(std::floor(6 * scale)), e), d, c, 256);
}

int32_t NoteCornerRadius(int32_t w, int32_t h, bool rounded) {
  if (!rounded) return -2;
  return 2 - int32_t(w < 6 || h < 8) - int32_t(w < 10 || h < 12) - int32_t(w < 18 || h < 16);
}

uint32_t VelocityShade(uint32_t colour, int32_t velocity) {
  const int64_t lum = int64_t(colour & 0xFF) * 19595 + int64_t((colour >> 8) & 0xFF) * 38470 +
                      int64_t((colour >> 16) & 0xFF) * 7471;
  const int64_t v = (velocity - 100) / 2;
  return ColorAdd(colour, int32_t(lum * v / (int64_t(1) << 24))) & 0xFFFFFF;
}

// ---- the window's lane painting ---------------------------------------------------------------

void TEventEditForm::PaintLaneBackground(TEventPanel& lane, TDIB& dib, const TRect& clip, bool noFineGrid,
                                         const std::vector<TRect>* covered) {
  if (clip.Right <= clip.Left || clip.Bottom <= clip.Top) return;
  const TLaneGridColours g = LaneGridColours(GridColor, InvGrid);
  const TEditorTimeView& v = View;
  const int32_t bar = std::max(v.BarTicks, 1), beatTicks = std::max(TicksPerBeat, 1);
  const int32_t gridTicks = std::max(v.GridTicks, 1);
  const int64_t start = v.SongStart;
  // Lines start at the last four-bar boundary left of the repaint rectangle.
  const int64_t leftTick = int64_t(std::floor(v.TickAt(clip.Left - 2)));
  int64_t p0 = start + FloorDiv(leftTick - start, int64_t(4) * bar) * 4 * bar;
  const int64_t rightTick = int64_t(std::ceil(v.TickAt(clip.Right + 1))) + 1;
  const int32_t beatStep = std::max(gridTicks, beatTicks), barStep = std::max(gridTicks, bar);

  // The beat and bar lines with their halos, over the rows of r.
  const double barSpacing = barStep * v.PixelsPerTick;
  const int32_t barOpacity = std::min(256, int32_t(std::lround((barSpacing - 4) * 12.8)));
  auto timeLines = [&](const TRect& r) {
    if (noFineGrid) return;
    for (int64_t p = p0; p <= rightTick; p += beatStep) {
      if ((p - start) % barStep == 0) continue;
      GlowColumn(dib, v.PixelOf(double(p)), r, g.Bt, 256, v.BeatGlow);
    }
    if (barSpacing >= 6)
      for (int64_t p = p0; p <= rightTick; p += barStep)
        GlowColumn(dib, v.PixelOf(double(p)), r, g.C, barOpacity, v.BarGlow);
  };
  // The song's start and the time segments shade whole columns over the rows of c.
  const TEditorMarkers& marks = Marks;
  const int64_t shadeP0 = std::max<int64_t>(p0, start);
  auto columnShades = [&](const TRect& c) {
    // Before the song's start marker the marker segments are shaded alternately.
    if (start > 0) {
      int64_t from = 0;
      int32_t k = 0;
      for (int32_t i = 0; i < marks.Count() && from < start; ++i) {
        const int64_t to = std::min<int64_t>(marks.At(i).Pos, start);
        if (to <= from) continue;
        ShadeColumns(dib, v, c, from, to, kBeforeStartShade[k++ & 1]);
        from = to;
      }
      if (from < start) ShadeColumns(dib, v, c, from, start, kBeforeStartShade[k & 1]);
    }

    // Time segments: every second one shaded, fading towards neutral while narrow; negative:
    // every second stretch between markers from the start.
    if (TimeSeg < 0) {
      int64_t from = start;
      int32_t k = 0;
      for (int32_t i = 0; i < marks.Count(); ++i) {
        const int64_t to = marks.At(i).Pos;
        if (to <= from) continue;
        if (k++ & 1) ShadeColumns(dib, v, c, from, to, kSegmentShade);
        from = to;
      }
      if (k & 1) ShadeColumns(dib, v, c, from, std::max<int64_t>(from, rightTick), kSegmentShade);
    } else if (TimeSeg > 0) {
      const int64_t seg = TimeSeg == 1 ? bar : TimeSeg == 2 ? int64_t(4) * bar : beatTicks;
      const double width = seg * v.PixelsPerTick;
      uint32_t shade = kSegmentShade;
      if (width < 8) {
        const int32_t i = std::max(0, int32_t(std::lround((width * 0.5 - 3) * 6)));
        const uint32_t grey = uint32_t(0x80 - std::min(i, 6));
        shade = 0x80000000u | grey | grey << 8 | grey << 16;
      }
      if (shade != kNeutral) {
        int64_t s = start + FloorDiv(shadeP0 - start, seg) * seg;
        for (; s <= rightTick; s += seg) {
          if (FloorDiv(s - start, seg) % 2 == 0) continue;
          const int32_t x0 = std::max(v.PixelOf(double(s)), c.Left);
          const int32_t x1 = std::min(v.PixelOf(double(s + seg)), c.Right);
          if (x1 > x0) dib.OffsetColor({x0, c.Top, x1, c.Bottom}, shade, kNeutral);
        }
      }
    }
  };
  // The fill and the time lines give every row the same pixels: they are drawn on the first
  // row and copied down. The row lines then go over them, the time lines laid again on each.
  const TRect& kept = dib.GetClipRect();
  const TRect inside{std::max({clip.Left, kept.Left, -dib.OriginX()}), std::max({clip.Top, kept.Top, -dib.OriginY()}),
                     std::min({clip.Right, kept.Right, dib.GetWidth() - dib.OriginX()}),
                     std::min({clip.Bottom, kept.Bottom, dib.GetHeight() - dib.OriginY()})};
  if (inside.Right <= inside.Left || inside.Bottom <= inside.Top) return;
  const bool copyRows = dib.BitCount() == 32;
  const TRect firstRow = copyRows ? TRect{clip.Left, inside.Top, clip.Right, inside.Top + 1} : clip;
  dib.FillRect(firstRow, g.B, 256);
  if (!noFineGrid && gridTicks < beatStep) {
    for (int64_t p = p0; p <= rightTick; p += gridTicks) {
      if (FloorDiv(p - start, 1) % bar % beatStep == 0) continue;
      Column(dib, v.PixelOf(double(p)), firstRow, g.A, 256);
    }
  }
  // In the clip lanes only subtractive shades lie between the time lines and the column
  // shades, and those commute: the shades go into the copied row too.
  const bool foldShades = copyRows && lane.LaneKind == lkClipLanes;
  if (copyRows) timeLines(firstRow);
  if (foldShades) columnShades(firstRow);
  if (copyRows) {
    const uint8_t* from = dib.PixelAddress(inside.Left, inside.Top);
    const size_t bytes = size_t(inside.Right - inside.Left) * 4;
    if (!covered || covered->empty()) {
      for (int32_t y = inside.Top + 1; y < inside.Bottom; ++y) std::memcpy(dib.PixelAddress(inside.Left, y), from, bytes);
    } else {
      // Each row takes the first row's pixels between the covered spans crossing it.
      const std::vector<TRect>& boxes = *covered;
      thread_local std::vector<std::pair<int32_t, int32_t>> spans;
      size_t begin = 0;
      for (int32_t y = inside.Top + 1; y < inside.Bottom; ++y) {
        while (begin < boxes.size() && boxes[begin].Bottom <= y) ++begin;
        spans.clear();
        for (size_t i = begin; i < boxes.size() && boxes[i].Top <= y; ++i) {
          const TRect& b = boxes[i];
          const int32_t l = std::max(b.Left, inside.Left), r = std::min(b.Right, inside.Right);
          if (b.Bottom > y && l < r) spans.emplace_back(l, r);
        }
        std::sort(spans.begin(), spans.end());
        int32_t x = inside.Left;
        for (const auto& [l, r] : spans) {
          if (l > x) std::memcpy(dib.PixelAddress(x, y), from + size_t(x - inside.Left) * 4, size_t(l - x) * 4);
          x = std::max(x, r);
        }
        if (x < inside.Right)
          std::memcpy(dib.PixelAddress(x, y), from + size_t(x - inside.Left) * 4, size_t(inside.Right - x) * 4);
      }
    }
  }
  // A row line over the rows y0 .. y1 - 1, the time lines again over it.
  auto rowLine = [&](int32_t y0, int32_t y1, uint32_t colour) {
    const TRect r{clip.Left, std::max(y0, clip.Top), clip.Right, std::min(y1, clip.Bottom)};
    if (r.Bottom <= r.Top) return;
    dib.FillRect(r, colour, 256);
    if (copyRows) timeLines(r);
    if (foldShades) columnShades(r);
  };

  // Row lines.
  TEventPanel_PR* grid = lane.LaneKind == lkNoteGrid ? dynamic_cast<TEventPanel_PR*>(&lane) : nullptr;
  TNoteGrid* rows = grid ? SyncNoteGrid() : nullptr;
  if (rows) {
    bool shadesBlack = false;
    for (uint8_t f : grid->Look.ScaleRows) shadesBlack |= f != 0;
    const int32_t rh = std::max(rows->RowHeight, 1);
    const int32_t first = std::min(rows->HighestRow, rows->YToRow(clip.Top) + 1);
    for (int32_t key = first; key >= 0; --key) {
      const int32_t y = rows->RowToY(key - 1) - 1;
      if (y >= clip.Bottom + rh) continue;
      if (y < clip.Top - rh) break;
      // The boundary below each C is the octave line.
      const uint32_t colour = key % 12 == 0 ? (shadesBlack ? g.D : g.Bt) : g.A;
      rowLine(y, y + 1, colour);
    }
  }
  // The clip tracks: a line above and below each track boundary.
  const TEventPanel_AU* tracks =
      lane.LaneKind == lkClipLanes ? dynamic_cast<const TEventPanel_AU*>(&lane) : nullptr;
  if (tracks && !tracks->TrackSeparators) tracks = nullptr;
  if (tracks) {
    const uint32_t colour = InvGrid ? g.A : ColorAdd(g.Bt, -10) | 0xFF000000u;
    ForEachTrackBoundary(*tracks, clip, [&](int32_t y) { rowLine(y - 1, y + 1, colour); });
  }
  if (lane.LaneKind == lkEventLane) {
    const TEventPanel_EE* ee = dynamic_cast<const TEventPanel_EE*>(&lane);
    int32_t h = (ee ? ee->LaneHeight() : lane.Height()) - 1;
    if (ee && ee->LaneBipolar && h % 2 == 0) --h;
    const int32_t n = std::max(lane.GridMinor, 1), m = std::max(lane.GridMajor, 1);
    const int32_t every = std::max(n / m, 1);
    auto line = [&](int32_t i, uint32_t colour) {
      const int32_t y = lane.ScrollOffset + int32_t(std::lround(double(h) * i / n));
      rowLine(y, y + 1, colour);
    };
    if (double(h) / n > 9)
      for (int32_t i = 1; i < n; ++i)
        if (i % every != 0) line(i, g.A);
    for (int32_t i = every; i < n; i += every) line(i, g.Bt);
  }

  if (!copyRows) timeLines(clip);

  if (BackgroundWaveform && lane.LaneKind != lkClipLanes)
    PaintBackgroundWaveform(dib, clip, v, lane.Height(), g.Bt);

  // The track boundaries darkened over the time grid: the last row of each track.
  if (tracks) {
    const uint32_t shade = InvGrid ? 0x80646464u : 0x80686868u;  // -28, -24
    ForEachTrackBoundary(*tracks, clip, [&](int32_t y) {
      if (y - 1 >= clip.Top && y - 1 < clip.Bottom) dib.OffsetColor({clip.Left, y - 1, clip.Right, y}, shade, kNeutral);
    });
  }

  // Shaded rows: the scale, the marked key range and the keys held on the strip.
  if (rows) {
    const TGridLook& look = grid->Look;
    for (int32_t key = 0; key <= rows->HighestRow; ++key) {
      const int32_t top = rows->RowToY(key), bottom = rows->RowToY(key - 1);
      if (bottom <= clip.Top || top >= clip.Bottom) continue;
      const TRect r{clip.Left, std::max(top, clip.Top), clip.Right, std::min(bottom, clip.Bottom)};
      const bool held = size_t(key) < look.HeldKeys.size() && look.HeldKeys[size_t(key)];
      const bool marked = look.MarkedLow >= 0 && key >= look.MarkedLow && key <= look.MarkedHigh;
      if (held || marked) dib.OffsetColor(r, kMarkedShade, kNeutral);
      else if (size_t(key) < look.ScaleRows.size() && look.ScaleRows[size_t(key)])
        dib.OffsetColor(r, kScaleShade, kNeutral);
    }
  }

  // Before the song's start marker the marker stretches are shaded alternately; then the
  // time segments (folded into the copied rows where nothing between reorders them).
  if (!foldShades) columnShades(clip);

  if (lane.LaneKind != lkEventLane) PaintBackgroundPicture(dib, clip, lane.Width(), lane.Height());

  if (Sel.Exists()) {
    const int32_t x0 = std::max(v.PixelOf(Sel.Start), clip.Left), x1 = std::min(v.PixelOf(Sel.End), clip.Right);
    if (x1 > x0) dib.OffsetColor({x0, clip.Top, x1, clip.Bottom}, SwapRB(TimeSelDisplayColor), kNeutral);
  }
  if (FocusDim != 1.0f) dib.FadeRect(clip, FocusDim);
}

void TEventEditForm::PaintNoteGridBackground(TEventPanel& lane, TDIB& dib, const TRect& clip) {
  const bool groove = lane.LaneKind == lkNoteGrid && GrooveShown && GrooveTemplate && GrooveTemplate->Count > 0;
  PaintLaneBackground(lane, dib, clip, groove);
  if (!groove) return;
  const int64_t period = std::max(GroovePeriod, 1);
  int64_t base = FloorDiv(int64_t(std::floor(View.TickAt(clip.Left))), period) * period;
  const int32_t n = GrooveTemplate->Count;
  for (int32_t i = 0;; ++i) {
    if (i == n) {
      i = 0;
      base += period;
    }
    const TNoteEvent* note = GrooveTemplate->Note(i);
    const int32_t xs = View.PixelOf(double(base + note->Pos));
    if (xs >= clip.Right) break;
    Column(dib, View.PixelOf(double(base + note->Pos + std::max(note->Length, 0))), clip, kGrooveEnd, 256);
    Column(dib, xs, clip, kGrooveStart, 256);
  }
}

bool TEventEditForm::PlayLineIsLine() const { return MainSwitches.TimeIndicatorVis != 0; }

int32_t TEventEditForm::PlayTrailColumns() const { return Metrics().ScaleInt(kPlayTrail); }

std::pair<int32_t, int32_t> TEventEditForm::PlayLineColumns(double tick) const {
  const int32_t x = View.PixelOf(tick);
  if (PlayLineIsLine()) return {x - PlayTrailColumns() - 1, x + 2};
  return {x, std::max(View.PixelOf(tick + std::max(View.GridTicks, 1)), x + 1) + 1};
}

void TEventEditForm::PaintPlayLine(TDIB& dib, const TRect& clip) {
  const double tick = View.PlayLine;
  if (tick < 0) return;
  const bool playing = PlayState != 0;
  const int32_t x = View.PixelOf(tick);
  if (PlayLineIsLine()) {
    // The precise line is not drawn at the song's very start.
    if (tick <= 0) return;
    if (!playing) {
      // Stopped: the grid colour lightened, with faint sides.
      GlowColumn(dib, x, clip, SwapRBOpaque(ColorAdd(GridColor, 49)), 256, 64);
      return;
    }
    // Playing: the transport's colour with a trail fading out to the left.
    const uint32_t colour = SwapRBOpaque(SongMode == 1 ? kSongModeColour : kPatternModeColour);
    const int32_t n = PlayTrailColumns();
    for (int32_t i = 1; i <= n; ++i) {
      const double e = double(n - i + 1) / (n + 1);
      Column(dib, x - i, clip, colour, int32_t(std::lround(e * e * 196)));
    }
    Column(dib, x, clip, colour, 256);
    return;
  }
  // Without the precise indicator: the grid cell the position is in, lightened.
  const int32_t left = x + (InvGrid && View.WidthOf(View.BarTicks) >= 6 ? 1 : 0);
  const TRect block{std::max(left, clip.Left), clip.Top,
                    std::min(View.PixelOf(tick + std::max(View.GridTicks, 1)), clip.Right), clip.Bottom};
  if (block.Right > block.Left) dib.OffsetColor(block, playing ? kPlayBlock : kStoppedBlock, kNeutral);
}

void TEventEditForm::PaintLaneOverlay(TEventPanel& lane, TDIB& dib, const TRect& clip) {
  if (lane.LaneKind == lkEventLane) return;
  const uint32_t line = SwapRBOpaque(ColorAdd(GridColor, 49));
  PaintPlayLine(dib, clip);
  // The playback tool's marker: while scrubbing a glow in the colour of the first note in view.
  if (ScrubMarker() < 0) return;
  const int32_t x = View.PixelOf(double(ScrubMarker()));
  if (!Gesture || Gesture->PlayFlag != 1) {
    GlowColumn(dib, x, clip, line, 256, 64);
    return;
  }
  const TVisibleNote* first = NoteGrid && !NoteGrid->Visible.empty() ? &NoteGrid->Visible.front() : nullptr;
  const uint32_t glow = first && first->Item && PianoPanel ? SwapRBOpaque(PianoPanel->GetItemColor(*first->Item))
                                             : SwapRBOpaque(ColorAdd(GridColor, 140));
  const double scale = first ? 196 : 132;
  const int32_t g = ScrubMarkerHalfWidth();
  for (int32_t i = 1; i <= g; ++i) {
    const double h = double(g - i + 3) / (g + 3);
    const int32_t opacity = int32_t(std::lround(h * h * h * scale));
    Column(dib, x - i, clip, glow, opacity);
    Column(dib, x + i, clip, glow, opacity);
  }
  Column(dib, x, clip, line, 256);
}

void TEventEditForm::SetScaleHighlight(int32_t root, bool force) {
  TEventPanel_PR* grid = PianoPanel;
  if (!grid || (!force && root == ScaleRoot)) return;
  ScaleRoot = root;
  ScaleName.clear();
  TGridLook& look = grid->Look;
  const int32_t rows = NoteGrid ? NoteGrid->HighestRow + 1 : 132;
  look.ScaleRows.assign(size_t(rows), 0);
  if (DetectScoreScale && root >= 0) ScaleName = ScaleKeyName(root);
  int32_t mode = NoteGridHighlights ? root : -1;
  if (NoteGridHighlights && look.HasKeyNames) mode = -2;
  if (mode >= 0) {
    for (int32_t i = 0; i < rows; ++i) look.ScaleRows[size_t(i)] = ScaleDegreeShaded(mode, i);
  } else if (mode == -2) {
    bool all = true;
    for (int32_t i = 0; i < rows; ++i) {
      const bool unnamed = size_t(i) >= look.KeyNames.size() || look.KeyNames[size_t(i)].empty();
      look.ScaleRows[size_t(i)] = unnamed;
      all &= unnamed;
    }
    if (all) look.ScaleRows.assign(size_t(rows), 0);
  }
  grid->Invalidate();
}

void TEventEditForm::UpdateKeyColors() {
  TEventPanel_PR* grid = PianoPanel;
  if (!grid) return;
  TGridLook& look = grid->Look;
  const bool hadNames = look.HasKeyNames;
  const int32_t rows = NoteGrid ? NoteGrid->HighestRow + 1 : 132;
  look.KeyNames.assign(size_t(rows), std::string());
  look.HasKeyNames = false;
  look.KeyNameLow = look.KeyNameHigh = -1;
  for (int32_t key = 0; key < rows; ++key) {
    if (ChannelKeyName) look.KeyNames[size_t(key)] = ChannelKeyName(ChannelIndex, ColorGroup, key);
    if (look.KeyNames[size_t(key)].empty()) continue;
    look.HasKeyNames = true;
    if (look.KeyNameLow < 0) look.KeyNameLow = key;
    look.KeyNameHigh = key;
  }
  look.PlainKeyboard = look.HasKeyNames;
  MakeKeyColours(look.Keys, look.PlainKeyboard);
  SetScaleHighlight(ScaleRoot, true);
  // Named keys take a wider strip: the lanes are laid out again; else the strip repaints.
  if (look.HasKeyNames != hadNames) LayoutPanels();
  else if (MIDIKb) MIDIKb->Invalidate();
}

void TEventEditForm::UpdateLaneShadows(TEventPanel& lane) {
  TLaneShadows& s = lane.Shadows;
  s.OffsetX = Shadow ? -3 : -1;
  s.OffsetY = Shadow ? 4 : 0;
  s.MarginLeft = s.MarginRight = 0;
  if (lane.LaneKind == lkNoteGrid) {
    const double scale = Metrics().Scale;
    s.MarginLeft = -int32_t(std::lround(3 * scale));
    s.MarginRight = int32_t(std::lround(3 * scale)) + 1;
  }
  s.Keep = Shadow;
}

void TEventEditForm::SetHoverGroup(TEventPanel& lane, int32_t group) {
  TEventPanel_PR* grid = dynamic_cast<TEventPanel_PR*>(&lane);
  if (!grid) return;
  // Groups show only while the tool bar's groups button enables them (the note's group word
  // is its colour group byte until note groups exist).
  if (NoteGroupsEnabled && group > 0) {
    if (group == grid->Look.HoverGroup) return;
    grid->Look.HoverGroup = group;
    grid->Invalidate();
  } else if (grid->Look.HoverGroup != -1) {
    grid->Look.HoverGroup = -1;
    grid->Invalidate();
  }
}

void TEventEditForm::InvalidateKeyRow(int32_t key) {
  TEventPanel_PR* grid = PianoPanel;
  TNoteGrid* g = SyncNoteGrid();
  if (!grid || !g) return;
  grid->InvalidateRect({0, g->RowToY(key) - 1, grid->Width(), g->RowToY(key - 1)});
}

void TEventEditForm::MarkEditorKey(int32_t key, bool on) {
  TEventPanel_PR* grid = PianoPanel;
  if (!grid || key < 0 || key > 131) return;
  auto& held = grid->Look.HeldKeys;
  if (held.size() <= size_t(key)) held.resize(size_t(key) + 1, 0);
  held[size_t(key)] = on ? 1 : 0;
  InvalidateKeyRow(key);
  if (MIDIKb) MIDIKb->InvalidateKey(key);
}

void TEventEditForm::SetMarkedKeyRange(int32_t low, int32_t high) {
  TEventPanel_PR* grid = PianoPanel;
  if (!grid) return;
  TGridLook& look = grid->Look;
  auto repaint = [&](int32_t a, int32_t b) {
    if (a < 0) return;
    for (int32_t k = a; k <= b; ++k) InvalidateKeyRow(k);
  };
  repaint(look.MarkedLow, look.MarkedHigh);
  look.MarkedLow = low;
  look.MarkedHigh = low < 0 ? -1 : high;
  repaint(look.MarkedLow, look.MarkedHigh);
}

}  // namespace kw
