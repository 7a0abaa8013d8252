/*
 * Lays out the twelve keys of one octave as rectangles, finds the key under a point and draws a
 * keyboard from a bitmap strip. The Set... methods fill KeyRects, which the drawing and
 * hit-testing share; DefaultWidth and DefaultHeight are the size of an octave tile and must be set
 * before them. Cell 0 of the strip is tiled as the released keyboard, and held keys are copied
 * over it from another cell.
 */
#include "gui/controls/KbDIBmpList.h"

#include <algorithm>

#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"

namespace kw {

namespace {

// Black keys are tested first: they lie on top of the white ones.
constexpr int kKbHitOrder[12] = {1, 3, 6, 8, 10, 0, 2, 4, 5, 7, 9, 11};
// Octaves added before dividing a tile position, so positions left of 0 divide downward.
constexpr int kKbTileBias = 256;

bool KbIsBlack(int key) { return key == 1 || key == 3 || key == 6 || key == 8 || key == 10; }

bool KbRectHolds(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// The parts of each rectangle of the list that lie outside the cut.
std::vector<TRect> KbSubtractRect(const std::vector<TRect>& parts, const TRect& cut) {
  std::vector<TRect> out;
  for (const TRect& p : parts) {
    // The overlap o splits the rectangle into full-width bands above and below it and side pieces
    // of its own height, so the parts don't overlap. Cutting {16,0,32,60} from {0,0,24,100} leaves
    // {0,60,24,100} and {0,0,16,60}.
    const TRect o{std::max(p.Left, cut.Left), std::max(p.Top, cut.Top), std::min(p.Right, cut.Right),
                  std::min(p.Bottom, cut.Bottom)};
    if (o.Left >= o.Right || o.Top >= o.Bottom) {
      out.push_back(p);
      continue;
    }
    if (p.Top < o.Top) out.push_back({p.Left, p.Top, p.Right, o.Top});
    if (o.Bottom < p.Bottom) out.push_back({p.Left, o.Bottom, p.Right, p.Bottom});
    if (p.Left < o.Left) out.push_back({p.Left, o.Top, o.Left, o.Bottom});
    if (o.Right < p.Right) out.push_back({o.Right, o.Top, p.Right, o.Bottom});
  }
  return out;
}

}  // namespace

const char* const TCustomKbDIBmpList::NoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                       "F#", "G",  "G#", "A",  "A#", "B"};

std::string TCustomKbDIBmpList::KeyLabel(int note) {
  const int key = ((note % 12) + 12) % 12;
  // Adding 1200 before dividing rounds negative notes down: 60 gives "C5", and -1 gives 1199 / 12
  // - 100 = -1, so "B-1".
  return std::string(NoteNames[key]) + std::to_string((note + 1200) / 12 - 100);
}

// Takes the rectangle as on a horizontal keyboard, where a Bottom of -1 means the full key length.
// For a vertical one it is turned so that low keys lie at the bottom: with a tile 60 wide and 84
// high, {0,0,12,-1} becomes {0,72,60,84}.
void TCustomKbDIBmpList::SetKeyRect(int index, const TRect& rect) {
  if (index < 0 || index >= 12) return;
  TRect r = rect;
  if (Orientation == TTrackBarOrientation::trVertical) {
    if (r.Bottom == -1) r.Bottom = DefaultWidth;
    const int h = DefaultHeight;
    r = TRect{rect.Top, h - rect.Right, r.Bottom, h - rect.Left};
  } else if (r.Bottom == -1) {
    r.Bottom = DefaultHeight;
  }
  KeyRects[index] = r;
}

// Edges are scaled one by one, so keys that share an edge still meet after rounding. Only the
// rectangles change, not the tile size, and a zero divisor leaves them as they are.
void TCustomKbDIBmpList::ScaleKeyRects(int m, int d) {
  if (d == 0) return;
  auto scaled = [&](int v) { return int(int64_t(v) * m / d); };
  for (TRect& r : KeyRects) r = {scaled(r.Left), scaled(r.Top), scaled(r.Right), scaled(r.Bottom)};
}

void TCustomKbDIBmpList::SetEqualKeys(int width) {
  for (int i = 0; i < 12; ++i) SetKeyRect(i, TRect{width * i, 0, width * (i + 1), -1});
}

void TCustomKbDIBmpList::SetPianoKeys(int whiteWidth, int blackWidth, int blackLength, int shift, int spread) {
  const int a = whiteWidth, c = spread;
  // How far a black key starts left of the white boundary it covers. Widths 12 and 7 with shift 0
  // and spread 1 give d = 5 and left edges 6, 20, 42, 55 and 68; spread moves the outer keys of
  // each group apart.
  const int d = (blackWidth + 3) / 2 - shift;
  const int xs[5] = {a - d - c, 2 * a + c - d, 4 * a - d - c, 5 * a - d, 6 * a + c - d};
  SetKeysWithBlacks(whiteWidth, blackWidth, blackLength, xs);
}

void TCustomKbDIBmpList::SetKeysWithBlacks(int whiteWidth, int blackWidth, int blackLength,
                                           const int (&blackXs)[5]) {
  int white = 0, black = 0;
  for (int key = 0; key < 12; ++key) {
    if (KbIsBlack(key)) {
      const int x = blackXs[black++];
      SetKeyRect(key, TRect{x, 0, x + blackWidth, blackLength});
    } else {
      SetKeyRect(key, TRect{white * whiteWidth, 0, (white + 1) * whiteWidth, -1});
      ++white;
    }
  }
}

void TCustomKbDIBmpList::SetProportionalKeys(int unit, int blackWidth, int blackLength, int offset) {
  int boundary = 0;
  for (int key = 0; key < 12; ++key) {
    if (KbIsBlack(key)) {
      const int x = boundary + offset - blackWidth / 2;
      SetKeyRect(key, TRect{x, 0, x + blackWidth, blackLength});
      continue;
    }
    const bool narrow = key == 0 || key == 4 || key == 5 || key == 11;
    // C, E, F and B get one and a half units and D, G and A two, so with a unit of 10 the octave
    // is 4 * 15 + 3 * 20 = 120 wide, twelve equal semitones. A black key is centred on the
    // boundary reached so far, moved by offset.
    const int width = narrow ? 3 * unit / 2 : 2 * unit;
    SetKeyRect(key, TRect{boundary, 0, boundary + width, -1});
    boundary += width;
  }
}

// Expects a note of 0 or more, as the division is unsigned. On a vertical keyboard octaves stack
// upward, so octave 0 ends at offset and each higher one lies a tile further up.
void TKbDIBmpList::GetKeyRect(int note, int offset, int gutter, TRect& rect) const {
  const unsigned octave = unsigned(note) / 12u;
  const TRect& k = KeyRects[unsigned(note) % 12u];
  int x, y;
  if (Orientation == TTrackBarOrientation::trVertical) {
    x = k.Left + gutter;
    y = k.Top + offset - int(octave + 1) * DefaultHeight;
  } else {
    x = int(octave) * DefaultWidth + k.Left - offset;
    y = k.Top + gutter;
  }
  rect = TRect{x, y, x + k.Width(), y + k.Height()};
}

// Positions run from the start of note 0, upward as negative y on a vertical keyboard. Across the
// keys the point is clamped into the tile, so a drag past the edge still hits a key. Returns -1
// before the first key or without a tile size.
int TKbDIBmpList::KeyAtPos(int x, int y, int& velocity) const {
  velocity = 0;
  const int w = DefaultWidth, h = DefaultHeight;
  if (w <= 0 || h <= 0) return -1;
  const bool vertical = Orientation == TTrackBarOrientation::trVertical;
  int octave, px, py, depth;
  if (vertical) {
    if (y > 0) return -1;
    octave = (-y) / h;
    py = h - 1 - (-y) % h;  // counted from the octave's bottom
    px = std::clamp(x, 0, w - 1);
    depth = px;
  } else {
    if (x < 0) return -1;
    octave = x / w;
    px = x % w;
    py = std::clamp(y, 0, h - 1);
    depth = py;
  }
  for (int key : kKbHitOrder) {
    if (!KbRectHolds(KeyRects[key], px, py)) continue;
    // C# and C stand for all black and white keys in measuring the length. On a key 101 pixels
    // long, depth 50 gives 50 * 128 / 100 = 64.
    const TRect& ref = KeyRects[KbIsBlack(key) ? 1 : 0];
    const int length = vertical ? ref.Right : ref.Bottom;
    // A key one pixel long has no depth to give a velocity by.
    velocity = length > 1 ? std::min(depth, length - 1) * 128 / (length - 1) : 0;
    return octave * 12 + key;
  }
  // A point in a gap between the rectangles counts as the octave's C, with velocity 0.
  return octave * 12;
}

void TKbDIBmpList::DrawKeyboard(TDIB& paint, int offset, int gutter, const std::vector<uint32_t>& heldKeys) {
  TDIBmp* strip = Glyph();
  const int w = DefaultWidth, h = DefaultHeight;
  if (!strip || strip->GetEmpty() || w <= 0 || h <= 0) return;
  const TRect clip = paint.GetClipRect();
  const TRect released = strip->GetCellRect(0);
  if (Orientation == TTrackBarOrientation::trVertical) {
    // The bias turns truncation into rounding down: with a tile of 84 and a position of -10, (-10
    // + 21504) / 84 - 256 = -1, where plain division would give 0 and leave the left or top part
    // undrawn.
    const int first = (clip.Top - offset + kKbTileBias * h) / h - kKbTileBias;
    const int last = (clip.Bottom - 1 - offset + kKbTileBias * h) / h - kKbTileBias;
    for (int k = first; k <= last; ++k) strip->CopyTo(paint, gutter, k * h + offset, released);
  } else {
    const int first = (clip.Left + offset + kKbTileBias * w) / w - kKbTileBias;
    const int last = (clip.Right - 1 + offset + kKbTileBias * w) / w - kKbTileBias;
    for (int k = first; k <= last; ++k) strip->CopyTo(paint, k * w - offset, gutter, released);
  }
  // Drawn after the tiles, which would otherwise cover them. The low 16 bits of an entry are the
  // note.
  for (uint32_t entry : heldKeys) DrawHeldKey(paint, int(entry & 0xFFFFu), 1, gutter, offset);
}

void TKbDIBmpList::DrawHeldKey(TDIB& paint, int note, int cell, int gutter, int offset) {
  TDIBmp* strip = Glyph();
  if (!strip || strip->GetEmpty()) return;
  const int key = note % 12;
  TRect place;
  GetKeyRect(note, offset, gutter, place);
  const TRect& k = KeyRects[key];
  // A pressed white key is copied less its black neighbours, which stay drawn over it.
  std::vector<TRect> parts{k};
  if (!KbIsBlack(key)) {
    if (key > 0 && KbIsBlack(key - 1)) parts = KbSubtractRect(parts, KeyRects[key - 1]);
    if (key < 10 && KbIsBlack(key + 1)) parts = KbSubtractRect(parts, KeyRects[key + 1]);
  }
  const TRect source = strip->GetCellRect(cell);
  // Each part keeps its distance from the key's corner, so the pieces join up at the place
  // GetKeyRect gave.
  for (const TRect& p : parts) {
    const TRect from{p.Left + source.Left, p.Top + source.Top, p.Right + source.Left, p.Bottom + source.Top};
    strip->CopyTo(paint, place.Left + p.Left - k.Left, place.Top + p.Top - k.Top, from);
  }
}

}  // namespace kw
