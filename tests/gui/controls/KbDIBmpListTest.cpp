// The piano key list: layouts, the note and velocity under a point, key labels, and the tiled
// drawing of octaves with held keys, probed pixel by pixel from a strip whose columns carry
// their own position.
#include "gui/controls/KbDIBmpList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"

namespace kw {
namespace {

constexpr int kOctave = 91, kLength = 100;
constexpr uint32_t kPressedMark = 0x00AA0000u;

// Cell 0 (released) column x is 0x0000xx, cell 1 (pressed) the same with kPressedMark added.
TKbDIBmpList& MakeList(TKbDIBmpList& list, TTrackBarOrientation orientation) {
  const bool vertical = orientation == TTrackBarOrientation::trVertical;
  const int w = vertical ? kLength : kOctave, h = vertical ? kOctave : kLength;
  TDIBmp strip(2 * w, h, 32);
  for (int cell = 0; cell < 2; ++cell)
    for (int x = 0; x < w; ++x)
      strip.FillRect({cell * w + x, 0, cell * w + x + 1, h}, 0xFF000000u | uint32_t(x) | (cell ? kPressedMark : 0), 256);
  strip.SetILCount(2);
  list.SetGlyph(strip);
  list.Glyph()->SetILCount(2);
  list.Orientation = orientation;
  list.SetPianoKeys(13, 8, 69, 1, 1);
  return list;
}

TEST(KbDIBmpList, PianoLayoutPutsBlackKeysOnTheirPlaces) {
  TKbDIBmpList list;
  MakeList(list, TTrackBarOrientation::trHorizontal);
  ASSERT_EQ(list.OctaveWidth(), kOctave);
  ASSERT_EQ(list.KeyLength(), kLength);
  const int blacks[5] = {1, 3, 6, 8, 10}, blackX[5] = {8, 23, 47, 61, 75};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(list.KeyRects[blacks[i]], (TRect{blackX[i], 0, blackX[i] + 8, 69})) << "black " << i;
  const int whites[7] = {0, 2, 4, 5, 7, 9, 11};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(list.KeyRects[whites[i]], (TRect{13 * i, 0, 13 * i + 13, kLength})) << "white " << i;

  // Proportional keys: C, E, F, B one and a half units, D, G, A two; blacks centred on the edges.
  list.SetProportionalKeys(6, 6, 50, 0);
  EXPECT_EQ(list.KeyRects[0], (TRect{0, 0, 9, kLength}));
  EXPECT_EQ(list.KeyRects[1], (TRect{6, 0, 12, 50}));
  EXPECT_EQ(list.KeyRects[2], (TRect{9, 0, 21, kLength}));
  EXPECT_EQ(list.KeyRects[11], (TRect{63, 0, 72, kLength}));
  list.SetEqualKeys(7);
  EXPECT_EQ(list.KeyRects[11], (TRect{77, 0, 84, kLength}));
}

TEST(KbDIBmpList, PointsGiveNotesAndVelocities) {
  struct TCase {
    const char* what;
    int x, y, note, velocity;
  };
  const TCase horizontal[] = {
      {"white key between blacks, upper part", 19, 10, 2, 10 * 128 / 99},
      {"black key D#", 25, 10, 3, 10 * 128 / 68},
      {"lower part of a white key under a black one", 25, 80, 2, 80 * 128 / 99},
      {"bottom row of a white key", 0, 99, 0, 128},
      {"top row of a white key", 0, 0, 0, 0},
      {"below the keys clamps to the bottom", 0, 500, 0, 128},
      {"bottom of a black key", 9, 68, 1, 128},
      {"second octave", kOctave + 25, 10, 15, 10 * 128 / 68},
      {"last white key B", 90, 50, 11, 50 * 128 / 99},
      {"left of the keyboard", -1, 5, -1, 0},
  };
  TKbDIBmpList list;
  MakeList(list, TTrackBarOrientation::trHorizontal);
  for (const TCase& c : horizontal) {
    int velocity = -7;
    EXPECT_EQ(list.KeyAtPos(c.x, c.y, velocity), c.note) << c.what;
    EXPECT_EQ(velocity, c.velocity) << c.what;
  }
  // Upward keyboards: octaves count up from y = 0, depth runs along x.
  const TCase vertical[] = {
      {"bottom C", 99, 0, 0, 128},
      {"C at the key's root", 0, -3, 0, 0},
      {"C# counted from the octave's bottom", 5, -14, 1, 5 * 128 / 68},
      {"C# beyond its length is C#'s white neighbour", 80, -14, 2, 80 * 128 / 99},
      {"second octave", 50, -kOctave, 12, 50 * 128 / 99},
      {"below the keyboard", 5, 1, -1, 0},
  };
  TKbDIBmpList upward;
  MakeList(upward, TTrackBarOrientation::trVertical);
  EXPECT_EQ(upward.KeyRects[0], (TRect{0, kOctave - 13, kLength, kOctave}));
  for (const TCase& c : vertical) {
    int velocity = -7;
    EXPECT_EQ(upward.KeyAtPos(c.x, c.y, velocity), c.note) << c.what;
    EXPECT_EQ(velocity, c.velocity) << c.what;
  }
}

TEST(KbDIBmpList, KeyLabelsAndRectangles) {
  const std::pair<int, const char*> labels[] = {{60, "C5"}, {0, "C0"}, {61, "C#5"}, {11, "B0"}, {127, "G10"},
                                                {69, "A5"}};
  for (const auto& [note, text] : labels) EXPECT_EQ(TCustomKbDIBmpList::KeyLabel(note), text) << note;

  TKbDIBmpList list;
  MakeList(list, TTrackBarOrientation::trHorizontal);
  TRect r;
  list.GetKeyRect(61, 30, 2, r);
  EXPECT_EQ(r, (TRect{5 * kOctave + 8 - 30, 2, 5 * kOctave + 16 - 30, 71}));
  list.GetKeyRect(62, 0, 0, r);
  EXPECT_EQ(r, (TRect{5 * kOctave + 13, 0, 5 * kOctave + 26, kLength}));
}

// The octave position a paint column shows, or -1 for a column left unpainted.
int ColumnOf(TDIB& paint, int x, int y) {
  const uint32_t p = paint.GetPixel(x, y) & 0xFFFFFFu;
  return p == 0x00FFFFFFu ? -1 : int(p & 0xFFu);
}
bool Pressed(TDIB& paint, int x, int y) { return (paint.GetPixel(x, y) & 0xFF0000u) == kPressedMark; }

TEST(KbDIBmpList, DrawingTilesOctavesAndHeldKeysKeepTheirBlackNeighbours) {
  TKbDIBmpList list;
  MakeList(list, TTrackBarOrientation::trHorizontal);
  constexpr int offset = -50;  // the keyboard scrolled right: octave -1 shows left of x = 50
  TDIB paint(300, kLength, 32);
  paint.FillRect({0, 0, 300, kLength}, 0xFFFFFFFFu, 256);
  list.DrawKeyboard(paint, offset, 0, {2, 1u | 0x7F0000u});  // D, and C# with flags above the note
  for (int x = 0; x < 300; ++x)
    ASSERT_EQ(ColumnOf(paint, x, 90), ((x + offset) % kOctave + kOctave) % kOctave) << "column " << x;

  // Paint x = octave position + 50 for octave 0.
  struct TProbe {
    int octaveX, y;
    bool pressed;
  } const probes[] = {
      {13, 5, true},   // D's corner under C# shows C#, itself held
      {20, 5, true},   // D between the black keys
      {24, 5, false},  // under D#, which is not held
      {24, 80, true},  // D's lower part below D#
      {10, 80, false}, // C below C#: C is not held
      {10, 5, true},   // C# held
      {5, 5, false},   // C beside C#
      {30, 80, false}, // E
  };
  for (const TProbe& p : probes)
    EXPECT_EQ(Pressed(paint, p.octaveX + 50, p.y), p.pressed) << p.octaveX << "," << p.y;

  // Only D held: its corners under C# and D# show the released black keys.
  paint.FillRect({0, 0, 300, kLength}, 0xFFFFFFFFu, 256);
  list.DrawKeyboard(paint, offset, 0, {2});
  EXPECT_FALSE(Pressed(paint, 13 + 50, 5));
  EXPECT_FALSE(Pressed(paint, 24 + 50, 5));
  EXPECT_TRUE(Pressed(paint, 13 + 50, 80));
  EXPECT_TRUE(Pressed(paint, 20 + 50, 5));

  // A clip range limits the tiling: columns outside it stay as they were.
  paint.FillRect({0, 0, 300, kLength}, 0xFFFFFFFFu, 256);
  paint.SetClipRect({100, 0, 150, kLength});
  list.DrawKeyboard(paint, offset, 0, {});
  paint.ResetClipRect();
  EXPECT_EQ(ColumnOf(paint, 99, 50), -1);
  EXPECT_EQ(ColumnOf(paint, 100, 50), 50);
  EXPECT_EQ(ColumnOf(paint, 149, 50), 8);
  EXPECT_EQ(ColumnOf(paint, 150, 50), -1);
}

}  // namespace
}  // namespace kw
