// The piano roll's note grid painting on the headless backend, opened as a user opens it (F7):
// the lane background's grid colours, bar lines by zoom, scale rows, the groove overlay, and
// the note boxes (thin boxes, the active note, velocity shading, captions, corners), the
// marquee, the cut line and the shadows, read from the grid's own picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/SongTransport.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/MainSettings.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/editors/PlainPianoRoll.h"

namespace kw {
namespace {

int Ch(uint32_t p, int i) { return int((p >> (16 - 8 * i)) & 0xFF); }  // 0 red, 1 green, 2 blue
::testing::AssertionResult Near(uint32_t pixel, int r, int g, int b, int tolerance = 1) {
  if (std::abs(Ch(pixel, 0) - r) <= tolerance && std::abs(Ch(pixel, 1) - g) <= tolerance &&
      std::abs(Ch(pixel, 2) - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << Ch(pixel, 0) << ", " << Ch(pixel, 1) << ", " << Ch(pixel, 2)
                                       << "), expected (" << r << ", " << g << ", " << b << ")";
}

class NoteGridPaint : public test::PlainPianoRollFixture {
 protected:
  void SetUp() override {
    PianoRollFixture::SetUp();
    if (HasFatalFailure()) return;
    Roll = OpenPlainPianoRoll();
    ASSERT_NE(Roll, nullptr);
    Grid = Roll->PianoPanel;
    // No labels' edge shade.
    Roll->KeepLabelsOnScreen = false;
    Roll->UpdateZoom(1);  // a pixel a tick
    Roll->View.SetScrollTicks(0);
    Roll->View.GridTicks = 24;
    Roll->View.BeatGlow = Roll->View.BarGlow = 0;
    Model = Roll->SyncNoteGrid();
    ASSERT_NE(Model, nullptr);
    // Rows of 16 pixels with the middle C octave in view.
    Roll->SetRowZoom(16, Grid->Height() / 2, 60);
    ASSERT_EQ(Model->RowHeight, 16);
  }
  void TearDown() override {
    NoteGridHighlights = false;
    RoundedNotes = 0;
    ChannelKeyName = nullptr;
    Pump();
    MainWindowFixture::TearDown();
  }
  std::unique_ptr<TDIB> Picture() {
    auto dib = std::make_unique<TDIB>(Grid->Width(), Grid->Height(), 32);
    dib->FillRect({0, 0, Grid->Width(), Grid->Height()}, 0xFF00FF00u, 256);
    Grid->PaintGrid(*dib, {0, 0, Grid->Width(), Grid->Height()});
    return dib;
  }
  // A y inside the row of a key, away from its line.
  int32_t RowMiddle(int32_t key) { return (Model->RowToY(key) + Model->RowToY(key - 1) - 1) / 2; }
  int AddNote(int32_t pos, int32_t length, int32_t key, int32_t velocity = 100) {
    const uint32_t b16 = 120u | (64u << 16);
    const uint32_t b20 = 64u | (uint32_t(velocity) << 8) | (128u << 16) | (128u << 24);
    return Roll->GridNotes->AddNoteFields(pos, Roll->EditorKey, length, key, b16, b20);
  }
  TEventEditForm* Roll = nullptr;
  TEventPanel_PR* Grid = nullptr;
  TNoteGrid* Model = nullptr;
};

// ---- Lanes ------------------------------------------------------------------------------------

TEST(LaneColours, TheFourLineColoursAddToTheGridColourAndInvertedSubtract) {
  struct {
    bool Inverted;
    int B, A, Bt, C, D;
  } const table[] = {{false, 64, 72, 88, 116, 93}, {true, 64, 56, 46, 28, 52}};
  for (const auto& row : table) {
    const TLaneGridColours c = LaneGridColours(0x404040, row.Inverted);
    SCOPED_TRACE(row.Inverted);
    EXPECT_TRUE(Near(c.B, row.B, row.B, row.B, 0));
    EXPECT_TRUE(Near(c.A, row.A, row.A, row.A, 0));
    EXPECT_TRUE(Near(c.Bt, row.Bt, row.Bt, row.Bt, 0));
    EXPECT_TRUE(Near(c.C, row.C, row.C, row.C, 0));
    EXPECT_TRUE(Near(c.D, row.D, row.D, row.D, 0));
  }
}

TEST(LaneColours, ScalesShadeTheNotesOutsideTheirKey) {
  struct {
    int32_t Root;
    std::vector<int32_t> Shaded;
    const char* Name;
  } const table[] = {{0, {1, 3, 6, 8, 10}, "C Major"}, {21, {1, 3, 6, 7, 10}, "A Minor"}, {7, {1, 3, 5, 8, 10}, "G Major"}};
  for (const auto& row : table) {
    std::vector<int32_t> shaded;
    for (int32_t i = 0; i < 12; ++i)
      if (ScaleDegreeShaded(row.Root, i + 60)) shaded.push_back(i);
    EXPECT_EQ(shaded, row.Shaded) << row.Name;
    EXPECT_EQ(ScaleKeyName(row.Root), row.Name);
  }
  EXPECT_FALSE(ScaleDegreeShaded(-1, 1));
}

TEST_F(NoteGridPaint, TheGridDrawsRowOctaveAndBarLinesInTheLineColours) {
  auto dib = Picture();
  const int32_t xBar = Roll->View.PixelOf(384), xBeat = Roll->View.PixelOf(96), xFine = Roll->View.PixelOf(24);
  const int32_t xPlain = Roll->View.PixelOf(36);
  ASSERT_LT(xBar, Grid->Width());
  // A row inside the view, its line one pixel above the next row.
  const int32_t key = 61, y = RowMiddle(key), yLine = Model->RowToY(key - 1) - 1, yOctave = Model->RowToY(59) - 1;
  ASSERT_GT(y, 0);
  ASSERT_LT(yOctave, Grid->Height());
  EXPECT_TRUE(Near(dib->GetPixel(xPlain, y), 64, 64, 64)) << "background";
  EXPECT_TRUE(Near(dib->GetPixel(xPlain, yLine), 72, 72, 72)) << "row line";
  EXPECT_TRUE(Near(dib->GetPixel(xPlain, yOctave), 88, 88, 88)) << "octave line below C";
  EXPECT_TRUE(Near(dib->GetPixel(xFine, y), 72, 72, 72)) << "fine line";
  EXPECT_TRUE(Near(dib->GetPixel(xBeat, y), 88, 88, 88)) << "beat line";
  EXPECT_TRUE(Near(dib->GetPixel(xBar, y), 116, 116, 116)) << "bar line";

  Roll->InvGrid = true;
  dib = Picture();
  EXPECT_TRUE(Near(dib->GetPixel(xPlain, yLine), 56, 56, 56)) << "inverted row line";
  EXPECT_TRUE(Near(dib->GetPixel(xBar, y), 28, 28, 28)) << "inverted bar line";
}

TEST_F(NoteGridPaint, BarLinesFadeInFromSixPixelsApart) {
  struct {
    double PixelsPerBar;
    int Level;  // the bar line's grey over the 64 background
  } const table[] = {{5, 64}, {6, 69}, {8, 74}, {40, 116}};
  for (const auto& row : table) {
    TEditorTimeView& v = Roll->View;
    v.TicksPerPixel = 384 / row.PixelsPerBar;
    v.PixelsPerTick = row.PixelsPerBar / 384;
    v.ScrollTicks = 0;
    v.ScrollPixels = 0;
    v.GridTicks = 384;
    auto dib = Picture();
    const int32_t x = v.PixelOf(384 * 10);
    SCOPED_TRACE(row.PixelsPerBar);
    EXPECT_TRUE(Near(dib->GetPixel(x, RowMiddle(61)), row.Level, row.Level, row.Level));
  }
}

TEST_F(NoteGridPaint, ScaleHighlightsShadeTheirRowsAndNamedKeysShadeTheOthers) {
  NoteGridHighlights = true;
  Roll->SetScaleHighlight(0, true);
  std::vector<int32_t> flagged;
  for (int32_t k = 60; k < 72; ++k)
    if (Grid->Look.ScaleRows[size_t(k)]) flagged.push_back(k - 60);
  EXPECT_EQ(flagged, (std::vector<int32_t>{1, 3, 6, 8, 10}));
  auto dib = Picture();
  const int32_t x = Roll->View.PixelOf(36);
  EXPECT_TRUE(Near(dib->GetPixel(x, RowMiddle(61)), 58, 58, 58)) << "C# shaded with 0x7A";
  EXPECT_TRUE(Near(dib->GetPixel(x, RowMiddle(62)), 64, 64, 64)) << "D plain";
  EXPECT_TRUE(Near(dib->GetPixel(x, Model->RowToY(59) - 1), 93, 93, 93)) << "octave line while rows are shaded";

  Roll->SetScaleHighlight(21, false);
  flagged.clear();
  for (int32_t k = 60; k < 72; ++k)
    if (Grid->Look.ScaleRows[size_t(k)]) flagged.push_back(k - 60);
  EXPECT_EQ(flagged, (std::vector<int32_t>{1, 3, 6, 7, 10})) << "A minor: A#, C#, D#, F#, G";

  // A drum channel naming keys 36 and 38: every other row is flagged.
  ChannelKeyName = [](int32_t, int32_t, int32_t key) {
    return key == 36 ? std::string("Kick") : key == 38 ? std::string("Snare") : std::string();
  };
  Roll->UpdateKeyColors();
  EXPECT_TRUE(Grid->Look.HasKeyNames);
  EXPECT_EQ(Roll->ScaleRoot, 21);
  EXPECT_FALSE(Grid->Look.ScaleRows[36]);
  EXPECT_FALSE(Grid->Look.ScaleRows[38]);
  EXPECT_TRUE(Grid->Look.ScaleRows[37]);
  EXPECT_TRUE(Grid->Look.ScaleRows[60]);
  // The unnamed rows asked for while no key has a name: nothing is flagged.
  ChannelKeyName = [](int32_t, int32_t, int32_t) { return std::string(); };
  Roll->UpdateKeyColors();
  Roll->SetScaleHighlight(-2, true);
  for (uint8_t f : Grid->Look.ScaleRows) ASSERT_EQ(f, 0);
  // Without the option nothing is shaded.
  NoteGridHighlights = false;
  Roll->SetScaleHighlight(0, true);
  for (uint8_t f : Grid->Look.ScaleRows) ASSERT_EQ(f, 0);
}

TEST_F(NoteGridPaint, TheGrooveDrawsItsNotesInRedWithoutFineLines) {
  TNoteRecChannel groove;
  groove.AddNoteFields(96, 0x4000, 24, 60, 0, 0);
  Roll->GrooveTemplate = &groove;
  Roll->GroovePeriod = 384;
  Roll->GrooveShown = true;
  auto dib = Picture();
  const int32_t y = RowMiddle(61);
  EXPECT_TRUE(Near(dib->GetPixel(Roll->View.PixelOf(96), y), 208, 0, 0)) << "the note's start";
  EXPECT_TRUE(Near(dib->GetPixel(Roll->View.PixelOf(120), y), 96, 0, 0)) << "its end";
  EXPECT_TRUE(Near(dib->GetPixel(Roll->View.PixelOf(96 + 384), y), 208, 0, 0)) << "the next period";
  EXPECT_TRUE(Near(dib->GetPixel(Roll->View.PixelOf(24), y), 64, 64, 64)) << "no fine line";
  Roll->GrooveShown = false;
  Roll->GrooveTemplate = nullptr;
}

// ---- Notes ------------------------------------------------------------------------------------

TEST(NoteLook, CornersAndVelocityShading) {
  struct {
    int32_t W, H, Radius;
  } const corners[] = {{20, 20, 2}, {8, 20, 0}, {4, 20, -1}, {20, 11, 0}, {20, 7, -1}};
  for (const auto& c : corners) EXPECT_EQ(NoteCornerRadius(c.W, c.H, true), c.Radius) << c.W << "x" << c.H;
  EXPECT_EQ(NoteCornerRadius(20, 20, false), -2);
  const uint32_t c = 0x6080A0;
  const int64_t lum = 0xA0 * 19595 + 0x80 * 38470 + 0x60 * 7471;  // red in the low byte
  struct {
    int32_t Velocity;
    int32_t Amount;
  } const velocities[] = {{100, 0}, {0, int32_t(lum * -50 / (int64_t(1) << 24))}, {127, int32_t(lum * 13 / (int64_t(1) << 24))}};
  for (const auto& v : velocities) EXPECT_EQ(VelocityShade(c, v.Velocity), ColorAdd(c, v.Amount) & 0xFFFFFF) << v.Velocity;
  EXPECT_EQ(MarqueeFrameWidth(1.0), 3);
  EXPECT_EQ(MarqueeFrameWidth(1.5), 4);
}

TEST_F(NoteGridPaint, NoteBoxesThinActiveAndCaptioned) {
  const uint32_t colour = 0x6080A0;  // 0x00BBGGRR
  const uint32_t b = SwapRBOpaque(colour);
  const uint32_t border = ColorScale(b, 182);
  TDIB dib(200, 100, 32);
  auto clear = [&] { dib.FillRect({0, 0, 200, 100}, 0xFF404040u, 256); };
  // Two pixels wide: border lines on the top and bottom rows, a plain border between.
  clear();
  Grid->PaintNote(dib, {10, 10, 12, 30}, nullptr, false, 232, colour);
  EXPECT_TRUE(Near(dib.GetPixel(10, 10), Ch(border, 0), Ch(border, 1), Ch(border, 2)));
  EXPECT_TRUE(Near(dib.GetPixel(11, 29), Ch(border, 0), Ch(border, 1), Ch(border, 2)));
  EXPECT_EQ(dib.GetPixel(10, 20), dib.GetPixel(11, 20)) << "no gradient across";

  // The active note: opacity 206 and colours times 288/256, brighter than the same note resting.
  TNoteEvent n{};
  n.Length = 96;
  n.Key = 60;
  clear();
  Grid->PaintNote(dib, {20, 10, 80, 30}, &n, false, 232, colour);
  const uint32_t resting = dib.GetPixel(50, 20);
  clear();
  Grid->PaintNote(dib, {20, 10, 80, 30}, &n, true, 232, colour);
  const uint32_t active = dib.GetPixel(50, 20);
  EXPECT_GT(Ch(active, 0), Ch(resting, 0));
  // Its gradient's top row: light + (b - light) x 28 / 256 at 206 over the grey.
  const uint32_t light = ColorScale(ColorAdd(b, ColorLuma(b) * 51 / 256), 288), bb = ColorScale(b, 288);
  const int top = Ch(light, 0) + (Ch(bb, 0) - Ch(light, 0)) * 28 / 256;
  EXPECT_NEAR(Ch(dib.GetPixel(50, 12), 0), 64 + (top - 64) * 206 / 256, 3);

  // Eleven pixels high: no caption; twenty: the key's name is written in the box.
  auto same = [&](int32_t h) {
    TDIB a(200, 100, 32), c(200, 100, 32);
    a.FillRect({0, 0, 200, 100}, 0xFF404040u, 256);
    c.FillRect({0, 0, 200, 100}, 0xFF404040u, 256);
    Grid->PaintNote(a, {20, 10, 120, 10 + h}, &n, false, 232, colour);
    Grid->PaintNote(c, {20, 10, 120, 10 + h}, nullptr, false, 232, colour);
    for (int32_t y = 10; y < 10 + h; ++y)
      for (int32_t x = 20; x < 120; ++x)
        if (a.GetPixel(x, y) != c.GetPixel(x, y)) return false;
    return true;
  };
  EXPECT_TRUE(same(11));
  EXPECT_FALSE(same(20));
}

TEST_F(NoteGridPaint, NotesInTheGridShowTheirShadowsMarqueeAndCutLines) {
  AddNote(96, 96, 61);
  Roll->Shadow = true;
  Roll->UpdateLaneShadows(*Grid);
  auto dib = Picture();
  const int32_t left = Roll->View.PixelOf(96), right = Roll->View.PixelOf(192);
  const int32_t top = Model->RowToY(61), bottom = Model->RowToY(60) - 1;
  EXPECT_NE(dib->GetPixel((left + right) / 2, (top + bottom) / 2) & 0xFFFFFF, 0x404040u) << "the note is drawn";
  // Below the note (moved 4 down, 3 left): rows darkened by 12, 7 and 2.
  const int32_t x = Roll->View.PixelOf(126), y0 = bottom + 4;  // off the grid's fine lines
  EXPECT_TRUE(Near(dib->GetPixel(x, y0), 52, 52, 52));
  EXPECT_TRUE(Near(dib->GetPixel(x, y0 + 1), 57, 57, 57));
  EXPECT_TRUE(Near(dib->GetPixel(x, y0 + 2), 62, 62, 62));
  EXPECT_TRUE(Near(dib->GetPixel(x, y0 + 3), 64, 64, 64));
  Roll->Shadow = false;
  Roll->UpdateLaneShadows(*Grid);

  // Hovering a group tints its notes only while note groups are enabled.
  Roll->SetHoverGroup(*Grid, 3);
  EXPECT_EQ(Grid->Look.HoverGroup, -1);
  NoteGroupsEnabled = true;
  Roll->SetHoverGroup(*Grid, 3);
  EXPECT_EQ(Grid->Look.HoverGroup, 3);
  Roll->SetHoverGroup(*Grid, 0);
  EXPECT_EQ(Grid->Look.HoverGroup, -1);
  NoteGroupsEnabled = false;

  // The marquee's frame in its gesture's colour, three pixels wide at 96 dpi.
  struct {
    uint32_t Stored;
    int R, G, B;
  } const marquees[] = {{0xE2A372, 114, 163, 226}, {0x83EE75, 117, 238, 131}, {0xF02020, 32, 32, 240}};
  Model->Marquee = {384, 768, 50, 70};
  const int32_t mx0 = Model->ScreenX(384), my = (Model->RowToY(70) + Model->RowToY(49)) / 2;
  for (const auto& m : marquees) {
    Grid->Look.MarqueeShown = true;
    Grid->Look.MarqueeColour = m.Stored;
    dib = Picture();
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Near(dib->GetPixel(mx0 + i, my), m.R, m.G, m.B)) << i;
    EXPECT_FALSE(Near(dib->GetPixel(mx0 + 3, my), m.R, m.G, m.B));
  }
  Grid->Look.MarqueeShown = false;

  // Cut lines: the left button's blue, the right button's red.
  Model->CutLine = {384, Model->RowToY(55) + Model->View.VScroll, 768, Model->RowToY(55) + Model->View.VScroll};
  const int32_t cx = Model->ScreenX(576), cy = Model->RowToY(55);
  for (bool right : {false, true}) {
    Grid->Look.CutLineShown = true;
    Grid->Look.CutLineRight = right;
    dib = Picture();
    // The line's 1.6 pixels cover its middle row at least 80 % over the grey background.
    const uint32_t p = dib->GetPixel(cx, cy);
    const int want[3] = {right ? 255 : 114, right ? 64 : 163, right ? 64 : 255};
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(Ch(p, i), 64 + (want[i] - 64) * 8 / 10 - 2) << right << " channel " << i;
      EXPECT_LE(Ch(p, i), std::max(want[i], 72) + 2) << right << " channel " << i;
    }
  }
  Grid->Look.CutLineShown = false;
}

// Notes of a second channel of the pattern, shown as ghosts while "&Ghost channels" is on.
void AddGhosts(TNoteRecChannel* notes, int32_t id, int32_t count, int32_t firstKey) {
  const uint32_t b16 = 120u | (64u << 16), b20 = 64u | (100u << 8) | (128u << 16) | (128u << 24);
  for (int32_t i = 0; i < count; ++i)
    notes->AddNoteFields(4 + i * 29, id, 1 + (i * 11) % 50, firstKey + i % 21, b16, b20);
}

// Pixels of two pictures that differ (colour only), and the first of them.
struct TDiff {
  int32_t Count = 0, X = -1, Y = -1;
};
TDiff Compare(TDIB& a, TDIB& b, const TRect& r) {
  TDiff d;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x)
      if ((a.GetPixel(x, y) & 0xFFFFFF) != (b.GetPixel(x, y) & 0xFFFFFF) && d.Count++ == 0) d.X = x, d.Y = y;
  return d;
}

// A repaint of any part draws exactly what the whole picture has there: boxes of many widths
// (thin, square, rounded, active, captioned), another channel's notes shown behind, shadows,
// time segments, the background waveform and picture, painted whole and then in strips that
// cut through every box, both ways.
TEST_F(NoteGridPaint, StripsOfTheGridRepaintExactlyAsTheWhole) {
  for (int32_t i = 0; i < 60; ++i) AddNote(8 + i * 19 + (i % 3) * 5, 1 + (i * 7) % 40, 52 + i % 17, 20 + i * 2);
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(other, nullptr);
  struct TRestore {
    ~TRestore() {
      GhostChannels = false;
      FreeLaneBackdrops();
    }
  } restore;
  GhostChannels = true;
  AddGhosts(Roll->GridNotes, other->PianoRollKey(), 40, 50);
  // A picture with a see-through part and a sample behind the grid.
  test::TTempDir dir;
  {
    TDIB pic(301, 157, 32);
    for (int32_t y = 0; y < 157; ++y)
      pic.FillRect({0, y, 301, y + 1}, 0xFF000000u | uint32_t(y) << 16 | uint32_t(255 - y), 256);
    pic.FillRect({100, 40, 180, 90}, 0x80402010u, 256);
    pic.SaveToFile(dir.File("pic.png"));
  }
  ASSERT_TRUE(SetBackgroundPicture(dir.File("pic.png")));
  const std::string wav = dir.File("wave.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "3",
                                    "sine", "330", "remix", "1,2"}));
  SetReferenceSampleFile(wav);
  ShowReferenceSample(true);
  ASSERT_NE(ReferenceSampleChannel(), nullptr);
  Roll->Shadow = true;
  Roll->TimeSeg = 2;
  Roll->KeepLabelsOnScreen = true;
  Roll->UpdateLaneShadows(*Grid);
  const int32_t w = Grid->Width(), h = Grid->Height(), hot = Model->HotIndex;
  for (int32_t rounded : {0, 1}) {
    RoundedNotes = rounded;
    Model->GestureMarker = 1;
    Model->HotIndex = 5;
    auto whole = Picture();
    ASSERT_FALSE(Model->Ghosts.empty());
    for (const bool across : {false, true}) {
      TDIB pieces(w, h, 32);
      pieces.FillRect({0, 0, w, h}, 0xFF00FF00u, 256);
      const int32_t step = across ? 7 : 37, end = across ? h : w;
      for (int32_t a = 0; a < end; a += step) {
        const TRect part = across ? TRect{0, a, w, std::min(a + step, h)} : TRect{a, 0, std::min(a + step, w), h};
        pieces.SetClipRect(part);
        Grid->PaintGrid(pieces, part);
        pieces.ResetClipRect();
      }
      const TDiff d = Compare(*whole, pieces, {0, 0, w, h});
      EXPECT_EQ(d.Count, 0) << "rounded " << rounded << (across ? " rows" : " columns") << ", first at (" << d.X
                            << ", " << d.Y << ")";
    }
  }
  Model->GestureMarker = kNoGesture;
  Model->HotIndex = hot;
}

// The grid paints in bands of rows; a repaint beginning at any row puts the band edges
// elsewhere, so ghost boxes that start or end on an edge keep their outline rows (above and
// below the box) in every case.
TEST_F(NoteGridPaint, GhostsOnABandEdgeKeepTheirOutlineRows) {
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(other, nullptr);
  struct TRestore {
    ~TRestore() { GhostChannels = false; }
  } restore;
  GhostChannels = true;
  AddGhosts(Roll->GridNotes, other->PianoRollKey(), 21, 50);
  auto whole = Picture();
  ASSERT_FALSE(Model->Ghosts.empty());
  const int32_t w = std::min(Grid->Width(), 640), h = Grid->Height();
  // The ghosts show: a faint box differs from the grid behind it.
  const auto wide = std::find_if(Model->Ghosts.begin(), Model->Ghosts.end(),
                                 [](const TVisibleNote& v) { return v.Right - v.Left > 4; });
  ASSERT_NE(wide, Model->Ghosts.end());
  const TVisibleNote& g = *wide;
  const int32_t vs = Model->View.VScroll;
  bool shown = false;
  for (int32_t x = g.Left + 1; x < g.Right - 1; ++x)
    shown |= (whole->GetPixel(x, g.Top - vs + 2) & 0xFFFFFF) != (whole->GetPixel(x, g.Top - vs - 6) & 0xFFFFFF);
  EXPECT_TRUE(shown);
  for (int32_t top = 1; top < 32; ++top) {
    TDIB part(Grid->Width(), h, 32);
    whole->CopyTo(part, 0, 0, {0, 0, Grid->Width(), h});
    part.FillRect({0, top, w, h}, 0xFF00FF00u, 256);
    const TRect r{0, top, w, h};
    part.SetClipRect(r);
    Grid->PaintGrid(part, r);
    part.ResetClipRect();
    const TDiff d = Compare(*whole, part, r);
    EXPECT_EQ(d.Count, 0) << "from row " << top << ", first at (" << d.X << ", " << d.Y << ")";
  }
}

}  // namespace
}  // namespace kw
