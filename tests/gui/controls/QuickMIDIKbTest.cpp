// The playable keyboard on a shown window: notes played by the injected mouse and by several
// touch fingers at once, the drag rules of each option, and the held keys painted pressed.
#include "gui/controls/QuickMIDIKb.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ColorTools.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/TouchInput.h"
#include "gui/base/TouchScreen.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/ShownControlFixture.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"

namespace kw {
namespace {

constexpr uint32_t kKbTestPressed = 0x00AA0000u;

class TNoteLog {
 public:
  void On(TObject*, int32_t note, int32_t velocity) { Log.push_back("on " + std::to_string(note) + " " + std::to_string(velocity)); }
  void Off(TObject*, int32_t note, int32_t velocity) { Log.push_back("off " + std::to_string(note) + " " + std::to_string(velocity)); }
  std::vector<std::string> Log;
};

class QuickMIDIKb : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    Saved = test::ScriptTouchScreen();
    TShownControlFixture::SetUp();
    // Released columns carry their octave position, pressed ones add a red mark.
    TDIBmp strip(182, 100, 32);
    for (int x = 0; x < 182; ++x)
      strip.FillRect({x, 0, x + 1, 100}, 0xFF000000u | uint32_t(x % 91) | (x >= 91 ? kKbTestPressed : 0), 256);
    strip.SetILCount(2);
    List.SetGlyph(strip);
    List.Glyph()->SetILCount(2);
    List.SetPianoKeys(13, 8, 69, 1, 1);
    K = Place<TQuickMIDIKb>(20, 20, 182, 100);
    K->SetMaxKey(83);
    K->SetMinKey(60);
    K->SetKbBmpList(&List);
    K->OnNoteOn = MakeEvent<&TNoteLog::On>(&Notes);
    K->OnNoteOff = MakeEvent<&TNoteLog::Off>(&Notes);
    EnableControlTouch(K, etOn);
    Settle();
  }
  void TearDown() override {
    TShownControlFixture::TearDown();
    SetScreenConfig(Saved);
    InitTouch();
  }
  // Control points to the screen (form at 100, control at 20 in it).
  void Point(int x, int y) { MoveTo(120 + x, 120 + y); }
  // One touch frame: each finger its id, control point and touch flags.
  struct TFinger {
    uint32_t id;
    int x, y;
    uint32_t flags;
  };
  void Frame(const std::vector<TFinger>& fingers) {
    std::vector<TTouchInput> contacts;
    for (const TFinger& f : fingers) {
      TTouchInput t;
      t.X = (120 + f.x) * 100;
      t.Y = (120 + f.y) * 100;
      t.Id = f.id;
      t.Flags = f.flags | (contacts.empty() ? TOUCHEVENTF_PRIMARY : 0);
      contacts.push_back(t);
    }
    DeviceTouch(contacts);
    Settle();
  }
  std::vector<std::string> Take() { return std::exchange(Notes.Log, {}); }

  TScreenConfig Saved;
  TKbDIBmpList List;
  TQuickMIDIKb* K = nullptr;
  TNoteLog Notes;
};

// Control x: C 0..13, C# 8..16, D 13..26, D# 23..31, E 26..39, F 39..52; y 80 is below the
// black keys, velocity 80 * 128 / 99 = 103.
TEST_F(QuickMIDIKb, MouseDragsFollowEachOption) {
  struct TCase {
    const char* what;
    uint32_t options;
    std::vector<std::string> notes;
  } const cases[] = {
      {"poly: off, then on", 0, {"on 62 103", "off 62 64", "on 64 103", "off 64 64", "on 65 103", "off 65 64"}},
      {"off after on", kbOffAfterOn, {"on 62 103", "on 64 103", "off 62 64", "on 65 103", "off 64 64", "off 65 64"}},
      {"mono keeps the first note", kbMono, {"on 62 103", "on 64 103", "off 64 64", "on 65 103", "off 62 64", "off 65 64"}},
      {"no slide note", kbNoSlideNote, {"on 62 103", "off 62 64"}},
      {"no velocity", kbNoVel, {"on 62 100", "off 62 64", "on 64 100", "off 64 64", "on 65 100", "off 65 64"}},
  };
  for (const TCase& c : cases) {
    K->Options = c.options;
    Point(19, 80);
    Button(true);
    Point(30, 90);  // E, deeper: the drag keeps its first velocity
    Point(45, 80);
    Button(false);
    EXPECT_EQ(Take(), c.notes) << c.what;
    EXPECT_TRUE(K->HeldKeys().empty()) << c.what;
  }
  // Velocity follows the pointer while sliding.
  K->Options = kbSlideVel;
  Point(19, 80);
  Button(true);
  Point(35, 0);
  Button(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"on 62 103", "off 62 64", "on 64 0", "off 64 64"}));
}

TEST_F(QuickMIDIKb, TouchFingersEachPlayTheirOwnNote) {
  // Two fingers on D: held until both let go.
  Frame({{1, 15, 80, TOUCHEVENTF_DOWN}, {2, 22, 80, TOUCHEVENTF_DOWN}});
  EXPECT_EQ(Take(), (std::vector<std::string>{"on 62 103", "on 62 103"}));
  EXPECT_TRUE(K->IsKeyHeld(62));
  Frame({{1, 15, 80, TOUCHEVENTF_UP}, {2, 22, 80, TOUCHEVENTF_MOVE}});
  EXPECT_EQ(Take(), (std::vector<std::string>{"off 62 64"}));
  EXPECT_TRUE(K->IsKeyHeld(62)) << "the second finger still holds it";
  // A third finger plays a chord note while the second slides to E.
  Frame({{2, 30, 80, TOUCHEVENTF_MOVE}, {3, 45, 0, TOUCHEVENTF_DOWN}});
  EXPECT_EQ(Take(), (std::vector<std::string>{"off 62 64", "on 64 103", "on 65 0"}));
  EXPECT_FALSE(K->IsKeyHeld(62));
  Frame({{2, 30, 80, TOUCHEVENTF_UP}, {3, 45, 0, TOUCHEVENTF_UP}});
  EXPECT_EQ(Take(), (std::vector<std::string>{"off 64 64", "off 65 64"}));
  EXPECT_TRUE(K->HeldKeys().empty());
  // A frozen finger keeps its note off its key.
  K->Options = kbNoSlideNote;
  Frame({{4, 19, 80, TOUCHEVENTF_DOWN}});
  Frame({{4, 45, 80, TOUCHEVENTF_MOVE}});
  Frame({{4, 45, 80, TOUCHEVENTF_UP}});
  EXPECT_EQ(Take(), (std::vector<std::string>{"on 62 103", "off 62 64"}));
}

TEST_F(QuickMIDIKb, HeldKeysPaintPressedAndLatchWithStayDown) {
  K->Options = kbStayDown;
  Point(19, 80);
  Button(true);
  Button(false);
  Point(10, 10);  // C#
  Button(true);
  Button(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"on 62 103", "on 61 18"}));
  TDIB dib(182, 100, 32);
  PaintInto(K, dib);
  EXPECT_EQ(Pixel(dib, 19, 80) & 0xFFFFFFu, kKbTestPressed | 19u) << "D pressed";
  EXPECT_EQ(Pixel(dib, 10, 10) & 0xFFFFFFu, kKbTestPressed | 10u) << "C# pressed";
  EXPECT_EQ(Pixel(dib, 30, 80) & 0xFFFFFFu, 30u) << "E released";
  EXPECT_EQ(Pixel(dib, 91 + 19, 80) & 0xFFFFFFu, 19u) << "the next octave's D released";
  // A second click lets D go; the right button lets all go.
  Point(19, 80);
  Button(true);
  Button(false);
  Point(45, 80);
  Button(true, 1);
  Button(false, 1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"off 62 64", "off 61 64", "on 65 103"}));
}

TEST_F(QuickMIDIKb, RangeAndScrollBoundTheNotes) {
  int32_t velocity = 0;
  EXPECT_EQ(K->ScrollOffset, 5 * 91);
  EXPECT_EQ(K->KeyAtPos(-5, 50, velocity), 60) << "left of the keyboard clamps to MinKey";
  EXPECT_EQ(K->KeyAtPos(181, 50, velocity), 83);
  K->SetMaxKey(65);
  EXPECT_EQ(K->KeyAtPos(181, 50, velocity), 65);
  K->PressKey(70);
  EXPECT_FALSE(K->IsKeyHeld(70)) << "outside the range";
  K->PressKey(64);
  K->PressKey(64);
  K->ReleaseKey(64);
  EXPECT_TRUE(K->IsKeyHeld(64));
  K->ReleaseAllKeys();
  EXPECT_FALSE(K->IsKeyHeld(64));
}

TEST_F(QuickMIDIKb, ADensityChangeRescalesTheSharedStripAndItsKeysOnce) {
  // A second keyboard shares the strip: the first one the root's scaling reaches rescales it.
  auto* other = Place<TQuickMIDIKb>(20, 150, 182, 100);
  other->SetKbBmpList(&List);
  struct TRestore {
    ~TRestore() { ApplyDispMetrics(0, 0, 0, 0, 0); }
  } restore;
  ApplyDispMetrics(192, 0, 0, 192, 0);
  ApplyMainDispMetrics(Root);
  Settle();
  ASSERT_EQ(K->BoundsRect(), (TRect{40, 40, 40 + 364, 40 + 200}));
  EXPECT_EQ(K->ScrollOffset, 2 * 5 * 91);
  EXPECT_EQ(List.Glyph()->PixelsPerInch(), 192);
  EXPECT_EQ(List.OctaveWidth(), 182);
  EXPECT_EQ(List.KeyLength(), 200);
  EXPECT_EQ(List.KeyRects[1], (TRect{16, 0, 32, 138})) << "C# doubled once";
  EXPECT_EQ(List.KeyRects[2], (TRect{26, 0, 52, 200})) << "D the full key length";
  // D below the black keys at twice the distances, its velocity from the depth.
  MoveTo(140 + 38, 140 + 160);
  Button(true);
  Button(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"on 62 102", "off 62 64"}));
}

// The extended keyboard below the plain one: a 20-pixel gutter over the same keys.
class QuickMIDIKbEx : public QuickMIDIKb {
 protected:
  void SetUp() override {
    QuickMIDIKb::SetUp();
    X = Place<TQuickMIDIKbEx>(20, 150, 182, 120);
    X->GutterSize = 20;
    X->SetMaxKey(83);
    X->SetMinKey(60);
    X->SetKbBmpList(&List);
    X->OnNoteOn = MakeEvent<&TNoteLog::On>(&Notes);
    X->OnNoteOff = MakeEvent<&TNoteLog::Off>(&Notes);
    X->OnLayerChange = MakeNotify<&QuickMIDIKbEx::LayerChanged>(this);
    Settle();
  }
  void LayerChanged(TObject*) { ++Changes; }
  void PointX(int x, int y) { MoveTo(120 + x, 250 + y); }
  void DragX(int x0, int y0, int x1, int y1) {
    PointX(x0, y0);
    Button(true);
    PointX(x1, y1);
    Button(false);
  }
  std::pair<int, int> Layer() const { return {X->LayerMinKey(), X->LayerMaxKey()}; }
  TQuickMIDIKbEx* X = nullptr;
  int Changes = 0;
};

TEST_F(QuickMIDIKbEx, GutterDragsSetTheLayerAndTheWholeRangeIsNone) {
  using TLayer = std::pair<int, int>;
  EXPECT_EQ(Layer(), TLayer(0, 256));
  // From C5 to F#5 across the gutter (the keys' first row decides: x 50 is F#).
  DragX(5, 10, 50, 10);
  EXPECT_EQ(Layer(), TLayer(60, 66));
  EXPECT_EQ(Changes, 2);
  EXPECT_TRUE(Take().empty()) << "the gutter plays nothing";
  // A drag near the upper end moves that end.
  DragX(60, 5, 100, 5);  // to the next octave's C#
  EXPECT_EQ(Layer(), TLayer(60, 73));
  // Dragged over the whole range, the layer becomes none.
  DragX(100, 5, 181, 5);
  EXPECT_EQ(Layer(), TLayer(0, 256));
  EXPECT_TRUE(X->IsInLayer(83));
  // In the key area the keyboard plays.
  PointX(19, 100);
  Button(true);
  Button(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"on 62 103", "off 62 64"}));
}

TEST_F(QuickMIDIKbEx, RightClickPicksTheMiddleNoteClampedToTheRange) {
  EXPECT_EQ(X->MiddleNote(), 60);
  PointX(30, 90);
  Button(true, 1);
  Button(false, 1);
  EXPECT_EQ(X->MiddleNote(), 64);
  EXPECT_TRUE(X->IsMiddleNote(64));
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(Take().empty());
  X->SetMiddleNote(200);
  EXPECT_EQ(X->MiddleNote(), 83);
  X->SetMaxKey(127);
  X->SetMiddleNote(200);
  EXPECT_EQ(X->MiddleNote(), 127);
  // Layer ends are clamped to the range too; Alt in the gutter clears the layer.
  X->SetLayerKey(0, 10);
  X->SetLayerKey(1, 70);
  EXPECT_EQ(X->LayerMinKey(), 0) << "from MinKey to 70 covers the lower range: still a layer";
  EXPECT_EQ(X->LayerMaxKey(), 70);
  X->SetLayerKey(1, 300);
  EXPECT_EQ(X->LayerMaxKey(), 256);
}

TEST_F(QuickMIDIKbEx, TheGutterShowsTheLayerTheMiddleNoteAndTheOctaves) {
  const uint32_t grey = 0x808080, orange = 4036863;  // platform colours, red low
  X->SetColor(TColor(grey));
  X->SetMiddleNote(64);     // E: x 26..39
  X->SetLayerKey(0, 67);    // G..B: x 52..91
  X->SetLayerKey(1, 71);
  TDIB dib(182, 120, 32);
  PaintInto(X, dib);
  struct TProbe {
    const char* what;
    int x, y;
    uint32_t rgb;  // blue low, as the bitmap keeps it
  } const probes[] = {
      {"gutter", 170, 3, SwapRB(grey)},
      {"middle note's column", 32, 10, SwapRB(orange)},
      {"its frame", 26, 10, 0},
      {"layer", 80, 10, SwapRB(ColorBlend(grey, orange, 128))},
      {"layer frame at the lower key's left - 1", 51, 10, 0},
      {"octave mark before C6", 90, 5, 0},
      {"gutter's bottom line", 170, 19, 0},
      {"released D below the gutter", 19, 100, 19},
  };
  for (const TProbe& p : probes) EXPECT_EQ(Pixel(dib, p.x, p.y) & 0xFFFFFFu, p.rgb) << p.what;
}

TEST_F(QuickMIDIKbEx, AnUpwardKeyboardsGutterRunsAlongItsLeft) {
  // The same strip turned: octaves 91 high, keys 100 long, from the bottom up.
  TKbDIBmpList upward;
  TDIBmp strip(200, 91, 32);
  strip.FillRect({0, 0, 200, 91}, 0xFF000000u | 0x40, 256);
  strip.SetILCount(2);
  upward.SetGlyph(strip);
  upward.Glyph()->SetILCount(2);
  upward.Orientation = TTrackBarOrientation::trVertical;
  upward.SetPianoKeys(13, 8, 69, 1, 1);
  auto* v = Place<TQuickMIDIKbEx>(250, 10, 120, 182);
  v->GutterSize = 20;
  v->SetMaxKey(83);
  v->SetMinKey(60);
  v->SetKbBmpList(&upward);
  const uint32_t grey = 0x808080, orange = 4036863;
  v->SetColor(TColor(grey));
  v->SetMiddleNote(64);
  v->SetLayerKey(0, 72);
  v->SetLayerKey(1, 76);
  TRect c5, e5, c6, e6;
  v->GetKeyRect(60, c5);
  v->GetKeyRect(64, e5);
  v->GetKeyRect(72, c6);
  v->GetKeyRect(76, e6);
  ASSERT_EQ(c5.Bottom, 182) << "MinKey at the bottom";
  ASSERT_EQ(c5.Left, 20) << "the keys right of the gutter";
  TDIB dib(120, 182, 32);
  PaintInto(v, dib);
  const int mid = (e5.Top + e5.Bottom) / 2;
  struct TProbe {
    const char* what;
    int x, y;
    uint32_t rgb;  // blue low, as the bitmap keeps it
  } const probes[] = {
      {"gutter", 3, (e5.Top + c6.Bottom) / 2, SwapRB(grey)},
      {"middle note's row", 10, mid, SwapRB(orange)},
      {"its frame", 10, e5.Top, 0},
      {"layer", 16, (c6.Bottom + e6.Top) / 2, SwapRB(ColorBlend(grey, orange, 128))},
      {"layer frame below the lower key", 16, c6.Bottom, 0},
      {"octave mark under C6", 18, c6.Bottom, 0},
      {"the gutter's right column", 19, 5, 0},
      {"keys right of it", 60, 5, 0x40},
  };
  for (const TProbe& p : probes) EXPECT_EQ(Pixel(dib, p.x, p.y) & 0xFFFFFFu, p.rgb) << p.what;
  // The gutter picks the layer across it: the column of E6 at the gutter's left.
  v->ClearLayer();
  MoveTo(100 + 250 + 5, 100 + 10 + (e6.Top + e6.Bottom) / 2);
  Button(true);
  MoveTo(100 + 250 + 5, 100 + 10 + (c6.Top + c6.Bottom) / 2 + 3);
  Button(false);
  EXPECT_EQ(std::make_pair(v->LayerMinKey(), v->LayerMaxKey()), std::make_pair(72, 76));
}

// The vector keyboard at 96 dpi: notes 60..71 on 91 x 60, white keys 13 wide, black ones 41 long.
TEST_F(QuickMIDIKb, VectorKeysShowHeldAndOutOfLayerColours) {
  auto* v = new TQuickVectorMIDIKb(Form);
  v->SetMaxKey(71);
  v->SetMinKey(60);
  v->SetColor(TColor(0x808080));
  v->SetBounds(20, 130, 200, 60);
  v->SetParent(Root);
  Settle();
  ASSERT_EQ(v->Width(), 91) << "fitted to the range";
  EXPECT_EQ(v->KbBmpList()->KeyRects[1], (TRect{8, 0, 16, 41}));
  v->PressKey(62);
  TDIB dib(91, 60, 32);
  PaintInto(v, dib);
  const uint32_t white = v->WhiteColor();
  EXPECT_EQ(Pixel(dib, 19, 50) & 0xFFFFFFu, SwapRB(ColorMatchLuma(white, v->PressedColor, 256))) << "held D";
  EXPECT_EQ(Pixel(dib, 30, 50) & 0xFFFFFFu, SwapRB(white)) << "E";
  EXPECT_EQ(Pixel(dib, 12, 35) & 0xFFFFFFu, SwapRB(v->BlackColor)) << "C# below its gloss";
  // Keys outside the layer fade towards the control's colour.
  v->SetLayerKey(0, 64);
  v->SetLayerKey(1, 71);
  PaintInto(v, dib);
  EXPECT_EQ(Pixel(dib, 19, 50) & 0xFFFFFFu, SwapRB(ColorBlend(0x808080, ColorMatchLuma(white, v->PressedColor, 256), 176)))
      << "held D outside the layer";
  EXPECT_EQ(Pixel(dib, 30, 50) & 0xFFFFFFu, SwapRB(white)) << "E inside it";
  // Labels sit at the white keys' bottoms, 5 pixels above it.
  const std::vector<uint32_t> plain = Pixels(dib);
  v->Options |= kbWhiteNoteLabel;
  PaintInto(v, dib);
  const TRect labels = Difference(plain, Pixels(dib), 91);
  EXPECT_GT(labels.Top, 30) << "in the keys' lower half";
  EXPECT_LE(labels.Bottom, 60 - 5);
  EXPECT_GT(labels.Width(), 40) << "a label on each white key";
}

// The vector keyboard's own gutter: 20 pixels over keys 40 long; a layer D..G (x 13..65) and
// the middle note E (x 26..39).
TEST_F(QuickMIDIKb, TheVectorKeyboardsGutterShowsTheLayerLabelsAndTheMiddleNote) {
  auto* v = new TQuickVectorMIDIKb(Form);
  v->SetMaxKey(71);
  v->SetMinKey(60);
  v->SetColor(TColor(0x808080));
  v->GutterSize = 20;
  v->SetBounds(20, 130, 200, 60);
  v->SetParent(Root);
  Settle();
  EXPECT_EQ(v->QuickFont().Name(), "arial");
  EXPECT_EQ(v->QuickFont().Size(), 9.0f);
  EXPECT_FALSE(v->ParentFont()) << "its own font, not its parent's";
  v->SetMiddleNote(64);
  v->SetLayerKey(0, 62);
  v->SetLayerKey(1, 67);
  TDIB dib(91, 60, 32);
  PaintInto(v, dib);
  auto darker = [](uint32_t c) { return ColorAdd(c, -(ColorLuma(c) * 26 / 256)); };
  const uint32_t gutter = darker(v->WhiteColor()), faded = ColorBlend(0x808080, gutter, 176);
  struct TProbe {
    const char* what;
    int x, y;
    uint32_t rgb;  // platform colour
  } const probes[] = {
      {"gutter in the layer", 45, 1, gutter},
      {"the middle note's column", 30, 1, darker(v->WhiteColors[2])},
      {"left of the layer, faded", 5, 1, faded},
      {"right of the layer, faded", 80, 1, faded},
      {"between the labels", 45, 10, gutter},
      {"the keys below", 45, 50, v->WhiteColor()},
  };
  for (const TProbe& p : probes) EXPECT_EQ(Pixel(dib, p.x, p.y) & 0xFFFFFFu, SwapRB(p.rgb)) << p.what;
  // "D5" from the lower end's key, "G5" up to the upper end's key, each within its key.
  auto inked = [&](int from, int to) {
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = from; x < to; ++x) n += (Pixel(dib, x, y) & 0xFFFFFFu) != SwapRB(gutter);
    return n;
  };
  EXPECT_GT(inked(14, 26), 10) << "D5";
  EXPECT_GT(inked(52, 64), 10) << "G5";
}

TEST_F(QuickMIDIKb, InAScrollingPanelTheKeyboardIsTheContentAndALayerDragScrollsIt) {
  auto* panel = new TVectorPanel(Form);
  panel->SetBorderStyle(bsNone);
  panel->SetBounds(20, 130, 60, 60);
  panel->SetHMax(0);
  panel->SetParent(Root);
  auto* v = new TQuickVectorMIDIKb(Form);
  v->SetMaxKey(71);
  v->SetMinKey(60);
  v->GutterSize = 20;
  v->SetBounds(0, 0, 60, 60);
  v->SetAnchors(akLeft | akTop | akRight);
  v->SetParent(panel);
  v->Refit();
  Settle();
  EXPECT_EQ(v->Width(), 91);
  EXPECT_EQ(panel->HMax(), 91) << "the panel scrolls over the keys";
  // A layer dragged in the gutter from C past the panel's right edge brings B into view.
  MoveTo(120 + 5, 230 + 5);
  Button(true);
  MoveTo(120 + 75, 230 + 5);
  Ticks(200);
  Button(false);
  EXPECT_EQ(panel->HPos(), 91 - 60);
  EXPECT_EQ(v->LayerMaxKey(), 256) << "C..B is the whole range: no layer";
}

}  // namespace
}  // namespace kw
