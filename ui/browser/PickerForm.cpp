/*
 * Runs the full-screen tile picker, from which the user takes a plugin of the database or a
 * channel or pattern of the project. ShowPickerList creates the form and Open scans the items into
 * Model, draws their tile bitmaps once, lays them out and starts the shared animation timer. After
 * that, input only changes Model (the hovered tile, the current category, the typed text), while
 * AnimateStep moves the tiles towards their targets, sets the Bounds that both painting and hit
 * testing read, and paints a frame. Hovering in project mode really changes the project, so Open
 * saves its state and ClosePicker puts it back before a pick is carried out. ClosingTime is
 * negative while the picker is open and counts milliseconds once it fades; the form outlives its
 * place in PlugListForm until FreeNow.
 */
#include "ui/browser/PickerForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "audio/AudioMeter.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/ThreadJobs.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/HolderPresets.h"
#include "engine/HolderThumbnails.h"
#include "engine/MixVoice.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginHostHooks.h"
#include "engine/PluginRack.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/WAVScope.h"
#include "gui/vcl/Messages.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "ui/browser/BrowserTree.h"
#include "ui/main/PickerChannel.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

// The picker that is open, or null. ClosePicker clears it when the fade begins, not when the form
// is freed, so a new picker can open while the old one is still fading.
TPlugListForm* PlugListForm = nullptr;
// Set by ShowPickerList from the 0x80 bit of the mode. A close without a pick clears it at once; a
// pick clears it only after the picked item has been handled.
bool PickerOpenedByPlugin = false;

namespace {

// Answers 0 until the main form has a window handle, so callers test the result before they
// enable, disable or post to it.
HWND MainWindow() { return MainForm && MainForm->HandleAllocated() ? HWND(MainForm->Handle()) : HWND(0); }

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kTileFill = 0xFF3A4650u;

std::unique_ptr<TQuickFont> PickerFont(float height) {
  auto f = std::make_unique<TQuickFont>();
  f->SetName("Cuprum.ttf");
  f->SetHeight(height);
  return f;
}

// A straight colour premultiplied by its alpha (0xAARRGGBB).
uint32_t Premultiply(uint32_t c) {
  const uint32_t a = c >> 24;
  // Adding 127 before the division rounds to the nearest value: 0x80FF0000 has alpha 128, its red
  // becomes (255 * 128 + 127) / 255 = 128, and the result is 0x80800000.
  auto ch = [&](int shift) { return (((c >> shift) & 0xFF) * a + 127) / 255 << shift; };
  return a << 24 | ch(16) | ch(8) | ch(0);
}

// Measures by drawing into a throwaway bitmap: r goes in as a generous limit and is read back as
// the extent of the text.
int32_t TextWidth(TDIB& scratch, TQuickFont& font, const std::string& text) {
  TRect r{0, 0, 4000, 400};
  scratch.DrawText(font, text, r, 0x100000, kWhite, 256);
  return r.Width();
}

// A new tile bitmap, never smaller than 1 x 1 and filled with zero, so whatever a tile does not
// paint stays transparent.
std::unique_ptr<TDIB> NewTile(int32_t w, int32_t h) {
  auto b = std::make_unique<TDIB>(std::max(w, 1), std::max(h, 1), 32);
  b->FillRect(b->GetBoundsRect(), 0, 256);
  return b;
}

// Level 1 is enough for fades and gliding; the spread from the middle, the pulse, the blur and the
// streak test for a level above 1 themselves.
bool AnimationsOn() { return FancyAnimationsLevel >= 1; }

}  // namespace

TPlugListForm::TPlugListForm(TComponent* owner) : TLayeredFormEx(owner) {
  SetCaption("PlugList");
  // The picker takes the keyboard: typing filters the tiles.
  NoActivate = false;
  ExternallyStepped = true;
  ApplyMainDispMetrics(this);
  // Read after the main window's metrics are applied, since the fonts here and all later tile
  // sizes are multiplied by it. Sizes are cut to whole pixels: 23 at a scale of 1.5 gives 34.
  fScale = ControlDispMetrics(this).Scale;
  const double s = fScale;
  fFont1 = PickerFont(float(int32_t(23 * s)));
  fFont2 = PickerFont(float(int32_t(21 * s)));
  fFont3 = PickerFont(float(int32_t(17 * s)));
  fFont4 = PickerFont(float(int32_t(11 * s)));
  fGlyphFont = std::make_unique<TQuickFont>();
  fGlyphFont->SetName("P_QmGlyphs");
  fGlyphFont->SetHeight(float(int32_t(40 * s)));
  fWork = std::make_unique<TDIB>(1, 1, 32);
  fBank = AcquireThreadJobs(kThreadBankGUI, fJobs, 0, &TPlugListForm::BlurBand, this, 0);
}

TPlugListForm::~TPlugListForm() {
  // FreeNow has already left the timer on the usual way out and cleared the flag; this covers a
  // form destroyed without it.
  if (fOwnTimer) AnimTimerRemove(MakeProc<&TPlugListForm::TimerTick>(this));
  // However the picker goes, the main window takes input again.
  if (const HWND main = MainWindow()) EnableWindow(main, true);
  ReleaseThreadJobs(fBank, fJobs);
  // By now the global may be null or hold a newer picker, which must not be forgotten here.
  if (PlugListForm == this) PlugListForm = nullptr;
}

void TPlugListForm::Open(int32_t mode, int32_t scope) {
  const bool shift = GetKeyState(VK_SHIFT) < 0 || PluginHostHooks().ShiftHeld();
  // Previews are on by default and Shift turns them off. While the song is playing in song mode it
  // is the other way round: hovering stays silent unless Shift is held.
  PreviewEnabled = shift != !(SongMode == 1 && PlayState != 0);
  // Without animations: opaque at once, and hovering is taken from the start.
  Elapsed = AnimationsOn() ? 0 : 1000.0 / 3;
  // The picker covers the work area of the monitor under the pointer (2 asks for the nearest one),
  // with the primary monitor's as the fallback. PointerX is kept relative to that area, as in
  // MouseMove.
  TPoint mouse;
  GetCursorPos(mouse);
  TMonitorInfo info;
  TRect area = GetPrimaryWorkArea();
  if (GetMonitorInfo(MonitorFromPoint(mouse, 2), info)) area = info.Work;
  PointerX = mouse.X - area.Left;
  {
    TWaitCursorScope wait;
    if (mode == kPickerProject) {
      PluginHostHooks().SetHintBarTextNow("Scanning patterns...");
    } else {
      PluginHostHooks().SetHintBarTextNow(scope == 1 ? "Scanning plugin database (effects)..."
                                                     : "Scanning plugin database (generators)...");
    }
    // The order matters: the scan fills the items that MakeBitmaps walks through, and the content
    // rectangle must be set because tag titles and pattern tiles take their size from it.
    Model.ScanAll(mode, scope);
    SetContentRect(area, false);
    MakeBitmaps();
    PluginHostHooks().SetHintBarTextNow("");
  }
  // Ties the hover pulse to the song's tempo; AnimateStep multiplies it by the elapsed
  // milliseconds.
  PulseRate = PickerPulseRate(SongTempo);
  // What is left of a distance after one tick; none without animations.
  Smoothing = AnimationsOn() ? std::clamp(1.0 - SmoothingCoefficient, 0.0, 0.99) : 0;
  Relayout(true);
  if (mode == kPickerProject) {
    // Saved before any tile can be hovered, because SetHoverItem changes the pattern, the
    // transport, the filter group and the channel selection. RestoreProject reads these fields,
    // and only in project mode.
    fOldPattern = CurrentPattern;
    fOldSongMode = SongMode;
    fOldPlayState = PlayState;
    fOldSongPos = GetSongPos();
    fOldFilterGroup = ShownFilterGroup;
    fOldSelection.clear();
    for (int32_t i = 0; i < ChanList().Count(); ++i) fOldSelection.push_back(ChanList().GetChannel(i)->Selected);
  }
  // The main window takes no input while the picker is open. ClosePicker, FreeNow and the
  // destructor all enable it again, so that no way out leaves it locked.
  if (const HWND main = MainWindow()) EnableWindow(main, false);
  fOwnTimer = AnimTimerAdd(false, MakeProc<&TPlugListForm::TimerTick>(this));
  Show();
  if (HandleAllocated()) {
    SetForegroundWindow(Handle());
    kw::SetFocus(Handle());
  }
  // Paints the first frame right away instead of waiting for a timer tick.
  RenderNow();
}

// ---- Tile bitmaps --------------------------------------------------------------------------

void TPlugListForm::MakeBitmaps() {
  const double s = fScale;
  TDIB scratch(4, 4, 32);
  // Tag titles shrink until a strip fits across its share of the window.
  double tagScale = 1;
  // Tries font sizes from 19 downwards until all tag titles, each with twice the font size as
  // spacing, are narrower than the share. If none fits, the loop ends at 12. A stop at 16 gives
  // tagScale 16 / 19, about 0.84, which MakeCategoryBitmap applies to its base size.
  if (Model.Mode == kPickerDatabase) {
    const int32_t share = ContentRect().Width() / std::max(1, Model.GroupCount - 1);
    int32_t size = 19;
    for (; size > 12; --size) {
      auto f = PickerFont(float(int32_t(size * s)));
      int32_t sum = 0;
      for (auto& item : Model.Items)
        if (item->Kind == ptGeneratorTag || item->Kind == ptEffectTag)
          sum += TextWidth(scratch, *f, item->Title) + 2 * int32_t(size * s);
      if (sum < share) break;
    }
    tagScale = size / 19.0;
  }
  // Patterns are counted before any tile is drawn, because their common height depends on how many
  // have to fit.
  int32_t patterns = 0;
  for (auto& item : Model.Items) patterns += item->Kind == ptPattern;
  const int32_t patternHeight = PatternTileHeight(ContentRect().Width(), ContentRect().Height(), patterns, s);
  for (auto& item : Model.Items) {
    if (item->IsCategory()) MakeCategoryBitmap(*item, tagScale);
    else if (item->Kind == ptChannel) MakeChannelBitmap(*item);
    else if (item->Kind == ptPattern) MakePatternBitmap(*item, patternHeight);
    else MakeDatabaseBitmap(*item);
  }
}

// The title is measured first, then drawn into a tile with a margin of 2 pixels on every side.
// "All" starts from size 29, the other categories from 19.
void TPlugListForm::MakeCategoryBitmap(TPlugItem& item, double tagScale) {
  const double size = (item.Kind == ptAll ? 29 : 19) * tagScale * fScale;
  auto font = PickerFont(float(int32_t(size)));
  TDIB scratch(4, 4, 32);
  TRect r{0, 0, 4000, 400};
  scratch.DrawText(*font, item.Title, r, 0x100000, kWhite, 256);
  auto b = NewTile(r.Width() + 4, r.Height() + 4);
  TRect at{2, 2, r.Width() + 2, r.Height() + 2};
  b->DrawText(*font, item.Title, at, 0, kWhite, 256);
  item.SetBitmap(std::move(b));
}

// Works out the size first, from title, waveform and plugin thumbnail, then paints shadow, body,
// title, picture and selection bar in that order. The channel may be null when the index no longer
// names one; the tile then has just a title on the default colour.
void TPlugListForm::MakeChannelBitmap(TPlugItem& item) {
  const double s = fScale;
  TPublicChannel* c = ChanList().GetChannel(item.Index);
  TDIB scratch(4, 4, 32);
  const bool icon = c && c->IconIndex > 0;
  const int32_t w0 = TextWidth(scratch, *fFont2, item.Title) + int32_t(9 * s) + (icon ? int32_t(20 * s) : 0);
  const bool wave = c && c->Sample && c->Sample->Length > 0;
  int32_t v = 0;
  // The waveform asks for one pixel per 24 ms before scaling, and at least 48: a sample of 2400 ms
  // gets 100 pixels at scale 1. The width below is capped at 192, so long samples are squeezed
  // rather than widening the tile.
  if (wave) v = int32_t(std::max<double>(48, std::lround(c->Sample->SamplesToMs(c->Sample->Length) / 24)) * s);
  // Only plugin channels have a thumbnail, and it is used only when it really is a TDIB; the cast
  // of a null or other thumbnail gives null and the tile does without.
  TThumbnailBitmap* thumb = c && c->Kind == ckPlugin ? GetThumbnail(*c) : nullptr;
  const auto* thumbDib = dynamic_cast<TDIB*>(thumb);
  const int32_t w = std::min(int32_t(192 * s), std::max(w0, v));
  // At scale 1 the title row takes 22 pixels. A waveform adds 17 (the "| 1" makes the row odd, so
  // it has a middle line), a thumbnail adds its own height up to 48, and a tile with neither gets
  // 11 of padding.
  int32_t h = int32_t(20 * s) + 2;
  if (wave) h += int32_t(16 * s) | 1;
  else if (!thumbDib) h += int32_t(11 * s);
  int32_t thumbH = 0;
  if (thumbDib) thumbH = std::min(int32_t(48 * s), thumbDib->GetHeight()), h += thumbH;
  const int32_t shadow = int32_t(3 * s);
  auto b = NewTile(w + shadow, h + shadow);
  const uint32_t colour = c ? c->Color : kTileFill;
  // Platform colours keep red in the low byte.
  const uint32_t rgb = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  b->FillRoundRectAA({shadow, shadow, w + shadow, h + shadow}, int32_t(6 * s), 0xFF000000u, 90);
  // The lower colour is the upper one halved. The mask drops the bits that the shift carries from
  // one channel into the next: 0xFF8040 becomes 0x7F4020.
  b->VerticalGradient({0, 0, w, h}, rgb, (rgb >> 1 & 0x7F7F7F) | 0xFF000000u, 256, 0);
  b->FrameRoundRectAA({0, 0, w, h}, int32_t(6 * s), std::max(1, int32_t(s)), rgb | 0xFF000000u, 256);
  TRect title{int32_t(5 * s) + (icon ? int32_t(20 * s) : 0), int32_t(2 * s), w - 2, int32_t(22 * s)};
  b->DrawText(*fFont2, item.Title, title, 0x40000, kWhite, 256);
  if (wave) {
    // The sample's waveform in the row below the title.
    const int32_t top = int32_t(20 * s) + 2, rowH = int32_t(16 * s) | 1;
    THQWAVScope scope(nullptr);
    scope.Sample = c->Sample.get();
    scope.DrawPeaks(*b, 0xFFFFFFFFu, 2, double(c->Sample->Length) / std::max(1, w - 4), top + rowH / 2.0,
                    std::max(1.0, rowH / 2.0 - 1), 200, 255);
    // The scope only borrowed the sample, which the channel goes on owning, so the pointer is
    // taken back before the scope goes away.
    scope.Sample = nullptr;
  }
  if (thumbDib) {
    // The thumbnail is not scaled: it is centred when narrower than the tile, and otherwise cut
    // off at the right and at thumbH.
    TDIB& t = const_cast<TDIB&>(*thumbDib);
    t.AlphaBlendTo(*b, std::max(0, (w - t.GetWidth()) / 2), int32_t(20 * s) + 2, {0, 0, std::min(t.GetWidth(), w), thumbH}, 255);
  }
  if (c && c->Selected) b->FillRect({0, int32_t(4 * s), std::max(2, int32_t(3 * s)), h - int32_t(4 * s)}, 0xFFE64363u, 256);
  item.SetBitmap(std::move(b));
}

void TPlugListForm::MakePatternBitmap(TPlugItem& item, int32_t height) {
  const double s = fScale;
  // Pattern tiles are 16:9, so a height of 90 gives a width of 160.
  const int32_t h = height, w = h * 16 / 9;
  const int32_t shadow = int32_t(3 * s);
  auto b = NewTile(w + shadow, h + shadow);
  const uint32_t colour = uint32_t(item.Index < kPatternSlots ? PatternTable[item.Index].Colour : 0x565148);
  // Takes 24 off a channel, stopping at 0, while the line below also swaps red and blue. The
  // fallback 0x565148 becomes 0xFF30393E.
  auto darken = [](uint32_t v, int shift) { return uint32_t(std::max(0, int32_t(v >> shift & 0xFF) - 24)); };
  const uint32_t rgb = 0xFF000000u | darken(colour, 0) << 16 | darken(colour, 8) << 8 | darken(colour, 16);
  b->FillRect({shadow, shadow, w + shadow, h + shadow}, 0xFF000000u, 90);
  b->FillRect({0, 0, w, h}, rgb, 256);
  b->FillRect({0, 0, w, int32_t(14 * s)}, 0xFF000000u, 256);
  TRect title{int32_t(3 * s), 0, w - 2, int32_t(14 * s)};
  b->DrawText(*fFont4, item.Title, title, 0x40000, kWhite, 256);
  // The pattern's notes over its length, higher keys higher up, below the strip.
  const TNoteRecChannel* notes = item.Index > 0 && item.Index < kPatternSlots ? PatternTable[item.Index].Notes.get() : nullptr;
  // At least 1, because the note positions are divided by it.
  const int32_t length = item.Index > 0 && item.Index < kPatternSlots ? std::max(1, PatternLengthInSteps(item.Index) * TicksPerStep) : 1;
  if (notes && notes->Count > 0) {
    // The limits start crossed over, so that the first note sets both of them.
    int32_t low = 131, high = 0;
    for (int32_t n = 0; n < notes->Count; ++n) {
      low = std::min<int32_t>(low, notes->Note(n)->Key);
      high = std::max<int32_t>(high, notes->Note(n)->Key);
    }
    const int32_t top = int32_t(14 * s) + 2, bottom = h - 2;
    // The key range shares the height, but a row is at most 4 scaled pixels, and the block is
    // centred. With h = 90, scale 1 and keys 60 to 71, the room is 16..88: 12 rows of 4 make 48
    // and base is 76, so key 60 is drawn at 72 and key 71 at 28.
    const double step = std::min(double(bottom - top) / (high - low + 1), 4 * s);
    const double base = (top + bottom + step * (high - low + 1)) / 2;
    const double perTick = double(w - 4) / length;
    for (int32_t n = 0; n < notes->Count; ++n) {
      const TNoteEvent& note = *notes->Note(n);
      // Even a note of no length, or of a negative one, is drawn one pixel wide.
      const double x = 2 + note.Pos * perTick, nw = std::max(1.0, std::max(note.Length, 0) * perTick);
      const double y = base - (note.Key - low + 1) * step;
      // The right edge stops 2 pixels before the tile's end. A note that starts beyond it ends up
      // with Right at or before Left and is skipped below.
      const TRect r{int32_t(std::floor(x)), int32_t(std::floor(y)), std::min(w - 2, int32_t(std::ceil(x + nw))),
                    int32_t(std::ceil(y + std::max(1.0, step - 1)))};
      if (r.Right > r.Left) b->FillRect(r, 0xFFFFFFFFu, note.FlagsByte & 0x20 ? 90 : 220);
    }
  } else if (item.Subtitle == "Find first empty") {
    // The new-pattern tile: a plus below the strip.
    const int32_t cx = w / 2, cy = (int32_t(14 * s) + h) / 2, arm = std::max(3, h / 6), t = std::max(1, int32_t(2 * s));
    // Three rectangles that do not overlap: the fill is translucent, so two crossing bars would
    // show a brighter square in the middle.
    b->FillRect({cx - arm, cy - t, cx + arm, cy + t}, 0xFFFFFFFFu, 200);
    b->FillRect({cx - t, cy - arm, cx + t, cy - t}, 0xFFFFFFFFu, 200);
    b->FillRect({cx - t, cy + t, cx + t, cy + arm}, 0xFFFFFFFFu, 200);
  }
  if (item.Index == CurrentPattern)
    b->FillRect({0, int32_t(16 * s), std::max(2, int32_t(3 * s)), h - int32_t(2 * s)}, 0xFFE64363u, 256);
  item.SetBitmap(std::move(b));
}

// Tries three looks in turn: the plugin's picture, a title with a large initial, and a plain
// title. A picture that fails to load, or has no width, falls through to the titles.
void TPlugListForm::MakeDatabaseBitmap(TPlugItem& item) {
  const double s = fScale;
  const int32_t shadow = int32_t(3 * s);
  if (!item.PictureFile.empty()) {
    try {
      TDIB picture;
      picture.LoadPNG(item.PictureFile);
      picture.SetBitCount(32);
      if (picture.GetWidth() > 0) {
        // The browser's thumbnails are made at 192 ppi.
        const double f = fScale * 96 / 192;
        // At scale 1 the factor is 0.5, so a picture of 300 x 200 becomes 150 x 100; a tiny one
        // keeps at least one pixel each way.
        const int32_t w = std::max(1, int32_t(picture.GetWidth() * f)), h = std::max(1, int32_t(picture.GetHeight() * f));
        auto b = NewTile(w + shadow, h + shadow);
        b->FillRect({shadow, shadow, w + shadow, h + shadow}, 0xFF000000u, 90);
        TDIB scaled(w, h, 32);
        picture.ResizeTo(scaled, picture.GetBoundsRect(), {0, 0, w, h}, 1);
        scaled.LightenRect(scaled.GetBoundsRect(), 10);
        scaled.MakeOpaque(scaled.GetBoundsRect());
        scaled.CopyTo(*b, 0, 0, scaled.GetBoundsRect());
        item.SetBitmap(std::move(b));
        return;
      }
    } catch (...) {
      // An unreadable picture: the tile shows its title instead.
    }
  }
  const int32_t w = int32_t(300 * s);
  auto f = PickerFont(float(int32_t(17 * s)));
  TDIB scratch(4, 4, 32);
  // Without a picture the title shows with its first letter or digit as a large initial.
  const auto initial = std::find_if(item.Title.begin(), item.Title.end(), [](char ch) {
    return uint8_t(ch) < 0x80 && std::isalnum(uint8_t(ch));
  });
  // The initial is a plain ASCII character, so cutting the title around one byte cannot split a
  // UTF-8 sequence. "[Bass]" gives "[", "B" and "ass]".
  if (initial != item.Title.end()) {
    const size_t at = size_t(initial - item.Title.begin());
    const std::string before = item.Title.substr(0, at), letter = item.Title.substr(at, 1), after = item.Title.substr(at + 1);
    auto big = PickerFont(float(int32_t(34 * s)));
    TRect rb{0, 0, 4000, 400}, rs{0, 0, 4000, 400};
    scratch.DrawText(*big, letter, rb, 0x100000, kWhite, 256);
    scratch.DrawText(*f, item.Title, rs, 0x100000, kWhite, 256);
    // The height allows for the taller of the large letter and the whole title. All three pieces
    // are then drawn at the same base, with x moved on by the measured width of each piece.
    const int32_t pad = int32_t(6 * s), h = std::max(rb.Height(), rs.Height()) + 2 * pad, base = h - pad;
    auto b = NewTile(w + shadow, h + shadow);
    b->FillRoundRectAA({shadow, shadow, w + shadow, h + shadow}, int32_t(4 * s), 0xFF000000u, 90);
    b->FillRoundRectAA({0, 0, w, h}, int32_t(4 * s), kTileFill, 256);
    int32_t x = pad;
    if (!before.empty()) {
      b->DrawTextAt(*f, before, x, base, 16, kWhite, 256);
      x += TextWidth(scratch, *f, before);
    }
    b->DrawTextAt(*big, letter, x, base, 16, 0xFFFFC05Au, 256);
    x += rb.Width() + 1;
    if (!after.empty()) b->DrawTextAt(*f, after, x, base, 16, kWhite, 256);
    item.SetBitmap(std::move(b));
    return;
  }
  // Reached when the title has no ASCII letter or digit. The tile's width is fixed and its height
  // follows the measured text.
  TRect r{0, 0, w - int32_t(12 * s), 400};
  scratch.DrawText(*f, item.Title, r, 0x100000, kWhite, 256);
  const int32_t h = r.Height() + int32_t(12 * s);
  auto b = NewTile(w + shadow, h + shadow);
  b->FillRoundRectAA({shadow, shadow, w + shadow, h + shadow}, int32_t(4 * s), 0xFF000000u, 90);
  b->FillRoundRectAA({0, 0, w, h}, int32_t(4 * s), kTileFill, 256);
  TRect at{int32_t(6 * s), int32_t(6 * s), w - int32_t(6 * s), h};
  b->DrawText(*f, item.Title, at, 0, kWhite, 256);
  item.SetBitmap(std::move(b));
}

void TPlugListForm::UpdateTypedTextBitmap() {
  // No bitmap means that nothing is typed; PaintPicker tells the two looks of the search line
  // apart by it. Has to be called after every change of Model.Typed.
  if (Model.Typed.empty()) {
    fTypedBitmap.reset();
    return;
  }
  TDIB scratch(4, 4, 32);
  TRect r{0, 0, 4000, 400};
  scratch.DrawText(*fFont1, Model.Typed, r, 0x100000, kWhite, 256);
  fTypedBitmap = NewTile(r.Width() + 4, r.Height() + 4);
  TRect at{2, 2, r.Width() + 2, r.Height() + 2};
  fTypedBitmap->DrawText(*fFont1, Model.Typed, at, 0, kWhite, 256);
}

// ---- Layout, hover and picking -------------------------------------------------------------

void TPlugListForm::Relayout(bool first) {
  RelayoutPicker(Model, ContentRect().Width(), ContentRect().Height(), fScale, first);
}

int32_t TPlugListForm::ItemAt(int32_t x, int32_t y) const {
  // The hovered tile is drawn last, so it is the topmost.
  if (const TPlugItem* h = Model.Item(Model.Hovered))
    if (h->Opacity > 0.5 && x >= h->Bounds.Left && x < h->Bounds.Right && y >= h->Bounds.Top && y < h->Bounds.Bottom)
      return Model.Hovered;
  // Later items are painted over earlier ones, so the search runs backwards. Bounds are those of
  // the last animation step, right and bottom edges excluded. Tiles at half opacity or less cannot
  // be hit, which leaves out those fading in and the dimmed ones, whose opacity settles at 0.15.
  for (int32_t i = Model.Count() - 1; i >= 0; --i) {
    const TPlugItem& t = *Model.Items[size_t(i)];
    const double opacity = t.IsCategory() ? 1 : t.Opacity;
    if (opacity > 0.5 && x >= t.Bounds.Left && x < t.Bounds.Right && y >= t.Bounds.Top && y < t.Bounds.Bottom)
      return i;
  }
  return -1;
}

// Aims at the place where the tile will come to rest, not where it is drawn now, so that the
// pointer is still over it when the movement ends.
void TPlugListForm::MovePointerTo(const TPlugItem& item) {
  const TPoint p = ClientToScreen({int32_t(std::lround(item.TargetX)), int32_t(std::lround(item.TargetY))});
  SetCursorPos(p.X, p.Y);
}

void TPlugListForm::SetHoverItem(int32_t index) {
  // Mouse moves call this all the time; without the early return the preview would start again
  // with each of them.
  if (index == Model.Hovered) return;
  for (auto& t : Model.Items) t->Highlighted = false;
  // Silences the previous tile's preview before the next one starts, under the mixer lock.
  if (Model.Mode == kPickerProject && PreviewRunning) {
    TMixerLockScope lock;
    ReleaseAllVoices();
    if (PlayState != 0) SetTransportState(0, 1);
  }
  Model.Hovered = index;
  Model.HighlightRelated(index);
  TPlugItem* item = Model.Item(index);
  // An index without an item, such as -1, ends here: the old highlights are gone and the old
  // project preview is stopped.
  if (!item) return;
  if (!item->PreviewFile.empty()) PlayPreviewFile(item->PreviewFile);
  if (item->Kind == ptChannel) {
    if (TPublicChannel* c = ChanList().GetChannel(item->Index)) {
      if (PreviewEnabled) PlayChannelPreviewNote(c, 0);
      // This changes the project's own filter group and selection, not a copy; RestoreProject
      // undoes it when the picker closes.
      ShownFilterGroup = c->FilterGroup;
      RebuildShownChannels();
      SelectOnlyChannel(item->Index);
    }
  } else if (item->Kind == ptPattern && PreviewEnabled) {
    // Selects the pattern, then rewinds and starts the transport under one lock, so that the mixer
    // does not see a half-changed state.
    ModelHooks().SelectPattern(item->Index);
    TMixerLockScope lock;
    SetPlayMode(0, 0);
    SetSongPosition(0, 0);
    SetTransportState(1, 1);
  }
  // Hovering another category makes it the current one and lays the tiles out again. Any other
  // tile marks the preview as running when previews are on; the mark then stays, and
  // RestoreProject restores pattern and transport only if it is set.
  if (item->IsCategory() && index != Model.Current) {
    Model.Current = index;
    Relayout(false);
  } else {
    PreviewRunning = PreviewRunning || PreviewEnabled;
  }
}

void TPlugListForm::StepCategory(int32_t direction) {
  const int32_t next = Model.StepCategoryIndex(direction);
  // A negative index means there is no category to step to, and everything stays as it is.
  if (next < 0) return;
  Model.Current = next;
  Model.Hovered = -1;
  Relayout(false);
}

// Loads the picked plugin where Target says: the first free slot of the selected track, a given
// mixer slot, an existing channel or a new one. Holder stays null when nothing took the plugin.
void TPlugListForm::PickDatabaseItem(const TPlugItem& item, int32_t button) {
  const bool effect = item.Kind == ptEffect;
  const TPickTarget t = DecodePickTarget(Target, effect);
  TExPlugin* holder = nullptr;
  switch (t.Where) {
    case TPickTarget::wFreeEffectSlot: {
      const int32_t track = std::max(0, SelectedTrack);
      // The first slot that exists and has nothing loaded wins; the loop stops as soon as holder
      // is set.
      for (int32_t s = 0; s < kMixerSlots && !holder; ++s)
        if (TPluginRack* slot = MixerSlot(track, s); slot && !slot->IsLoaded()) holder = slot;
      // A full track takes nothing.
      if (holder) {
        LoadPreset(*holder, -3, item.Path, "");
        PluginHostHooks().AddRecentFile(item.Path);
      }
      break;
    }
    case TPickTarget::wMixerSlot:
      if (TPluginRack* slot = MixerSlot(t.Track, t.Slot)) {
        holder = slot;
        LoadPreset(*holder, -3, item.Path, "");
        PluginHostHooks().AddRecentFile(item.Path);
      }
      break;
    case TPickTarget::wNowhere: break;
    default: {
      // Target either names an existing channel or asks for a new one; a Target of -10 passes 0 to
      // CreateChannelForPick.
      TPublicChannel* c = t.Where == TPickTarget::wChannel ? ChanList().GetChannel(t.Channel)
                                                           : CreateChannelForPick(Target + 10);
      if (c) {
        c->LoadFile(item.Path, lfRefreshEditor);
        SelectOnlyChannel(c->Index);
        holder = c;
      }
      break;
    }
  }
  // The right button also opens the preset folder of whatever was just loaded.
  if (holder && button == 1) BrowsePresetFolder(*holder);
}

// Acts on the hovered tile, so callers must set the hover first. A real tile is picked; with a
// category or nothing hovered, the picker closes and, in database mode, the browser goes to the
// current category's folder.
void TPlugListForm::PickItem(int32_t button) {
  TPlugItem* item = Model.Item(Model.Hovered);
  if (item && item->IsReal()) {
    // The tile outlives the close: the picker is freed only after its fade.
    TPlugItem picked;
    picked.Kind = item->Kind;
    picked.Index = item->Index;
    picked.Color = item->Color;
    picked.Path = item->Path;
    picked.Title = item->Title;
    // Must be set before the close: RestoreProject, called from there, then selects this pattern
    // instead of the one that was current when the picker opened.
    if (item->Kind == ptPattern) fKeepPattern = item->Index;
    // Closing comes first, as it rolls back what hovering changed. The other way round, the
    // restore would overwrite the selection and filter group that the pick sets below.
    ClosePicker(true);
    if (picked.Kind == ptGenerator || picked.Kind == ptEffect) {
      PickDatabaseItem(picked, button);
    } else if (picked.Kind == ptChannel) {
      if (TPublicChannel* c = ChanList().GetChannel(picked.Index)) {
        // The channel's group is shown first, so that the channel is among those shown when it is
        // selected.
        ShownFilterGroup = c->FilterGroup;
        RebuildShownChannels();
        SelectOnlyChannel(picked.Index);
        c->SetEditorVisible(1);
        if (c->IsPianoRollOpen()) c->ShowPianoRoll();
      }
    } else if (picked.Kind == ptPattern) {
      ModelHooks().SelectPattern(picked.Index);
      // The right and middle buttons also show the pattern in the project branch.
      if (button != 0 && MainForm) MainForm->ShowInProjectBrowser(kSBKindPatterns);
    }
    PickerOpenedByPlugin = false;
    return;
  }
  // The category's values are copied before the close, because without animations ClosePicker
  // gives the form up at once.
  const TPlugItem* cat = Model.Item(Model.Current);
  const int32_t kind = cat ? cat->Kind : ptAll;
  const std::string folder = cat ? cat->Path : std::string();
  const int32_t mode = Model.Mode;
  ClosePicker(false);
  if (mode != kPickerDatabase) return;
  if (kind == ptMoreGenerators || kind == ptMoreEffects) {
    PluginHostHooks().RevealPluginDatabase(kind == ptMoreGenerators ? 5 : 6);
  } else {
    // The browser points at the tag's folder (or the database itself for "All").
    const std::string db = PluginDatabaseFolder();
    const std::string group = kind == ptEffectTag ? "Effects/" : "Generators/";
    std::string path = kind == ptAll ? db : db + group + folder;
    // The browser keeps folder paths without a trailing "/". The join above relies on the database
    // folder ending in one: a delay tag gives the database folder, then "Effects/", then the tag's
    // own folder.
    if (!path.empty() && path.back() == '/') path.pop_back();
    PluginHostHooks().BrowseToFile(path);
  }
}

// Undoes what hovering did. Pattern, play mode, transport and position are touched only if a
// preview ran, so that a song playing undisturbed goes on without a jump; filter group and
// selection are always put back.
void TPlugListForm::RestoreProject() {
  if (PreviewRunning) {
    ModelHooks().SelectPattern(fKeepPattern >= 0 ? fKeepPattern : fOldPattern);
    TMixerLockScope lock;
    ReleaseAllVoices();
    SetPlayMode(fOldSongMode, 0);
    // Left alone when the state is already right, so the transport is not started or stopped a
    // second time.
    if (PlayState != fOldPlayState) SetTransportState(fOldPlayState, 1);
    SetSongPosition(0, fOldSongPos);
  }
  ShownFilterGroup = fOldFilterGroup;
  RebuildShownChannels();
  // Bounded by both counts, since the number of channels may have changed while the picker was
  // open.
  for (size_t i = 0; i < fOldSelection.size() && int32_t(i) < ChanList().Count(); ++i)
    ChanList().GetChannel(int32_t(i))->Selected = fOldSelection[i];
}

void TPlugListForm::ClosePicker(bool picked) {
  // The close happens once. ClosingTime is set early for the same reason: bringing the main window
  // forward deactivates the picker, which comes back through Deactivate and must find it closing
  // already.
  if (ClosingTime >= 0) return;
  if (Model.Mode == kPickerProject) RestoreProject();
  ClosingTime = 0;
  Model.Hovered = -1;
  DragArmed = false;
  UpdateWindowStyles();
  if (const HWND main = MainWindow()) {
    // Enabled before it is brought forward, because a disabled window cannot take the input that
    // the picker gives up.
    EnableWindow(main, true);
    SetForegroundWindow(main);
  }
  if (PlugListForm == this) PlugListForm = nullptr;
  if (!picked) PickerOpenedByPlugin = false;
  // With animations the form lives on until AnimateStep ends the fade and calls FreeNow.
  if (!AnimationsOn()) FreeNow();
}

void TPlugListForm::FreeNow() {
  // Leaves the shared timer first, so that no tick reaches the window once it is released.
  if (fFreed) return;
  // Guards against a second call and also stops AnimateStep, which returns at once when it is set.
  fFreed = true;
  if (fOwnTimer) AnimTimerRemove(MakeProc<&TPlugListForm::TimerTick>(this));
  fOwnTimer = false;
  if (const HWND main = MainWindow()) EnableWindow(main, true);
  Hide();
  Release();
}

// ---- Animation ----------------------------------------------------------------------------

void TPlugListForm::TimerTick() {
  // Milliseconds since the last tick, counting steps the timer fell behind by: 3 pending steps of
  // 10 ms give 30. Both factors are at least 1, so time always moves on.
  const double dt = double(std::max(1, AnimTimerPendingSteps())) * std::max(1, GetAnimTimerInterval());
  AnimateStep(dt);
}

// Advances the picker by dt milliseconds: first the opening or closing, then each tile's pulse,
// position and opacity, and at last a new frame. Bounds are set here, so hit tests between two
// steps match what is on the screen.
void TPlugListForm::AnimateStep(double dt) {
  if (fFreed) return;
  if (PlugListForm != this && ClosingTime < 0) dt *= 4;
  Elapsed += dt;
  if (ClosingTime >= 0) {
    ClosingTime += dt;
    // The fade lasts 450 ms. Meanwhile Spread grows from 1 by up to five times the eased time,
    // which drives the tiles outwards from the middle.
    const double p = ClosingTime / 1000;
    if (p > 0.45 || !AnimationsOn()) {
      FreeNow();
      return;
    }
    Spread = 1 + 5 * PickerEase(p);
  } else {
    // The opening reaches its end after about 333 ms. Open starts Elapsed at that value when there
    // are no animations, so the spread is complete from the first step.
    Spread = PickerEase(std::min(1.0, Elapsed * 0.003));
  }
  for (int32_t i = 0; i < Model.Count(); ++i) {
    TPlugItem& t = *Model.Items[size_t(i)];
    if (i == Model.Hovered) {
      // Hover swings between 0 and 1 while the pointer stays, turning round at each end. With a
      // drag armed it comes to rest at 0, and it starts to swing again once the drag is disarmed.
      t.Hover += dt * t.HoverDir * PulseRate;
      if (t.Hover >= 1) t.Hover = 1, t.HoverDir = -1;
      if (t.Hover <= 0) t.Hover = 0, t.HoverDir = DragArmed ? 0 : 1;
      // Reaches 1 after 250 ms; PaintPicker sharpens the hover frame's corners over that time.
      t.HoverTime = std::min(100.0, t.HoverTime + dt * 0.004);
    } else {
      t.Hover = std::max(0.0, t.Hover - dt * 0.002);
      t.HoverTime = 0;
    }
    // The sine softens both ends of the swing: Hover 0, 0.25, 0.5 and 1 give a Pulse of 0, about
    // 0.15, 0.5 and 1.
    t.Pulse = t.Hover > 0 ? (std::sin((t.Hover - 0.5) * M_PI) + 1) / 2 : 0;
    const bool shown = t.IsCategory() || t.Visible;
    // A tile that is not shown sinks a little and fades to nothing. Its Bounds are emptied below,
    // so it is neither painted nor hit, but its position goes on moving and it rises from there
    // when it is shown again.
    const double aimX = t.TargetX, aimY = shown ? t.TargetY : t.TargetY + 24 * fScale;
    const double aimO = shown ? (t.Dimmed ? 0.15 : 1) : 0;
    const double steps = std::max(1.0, dt / std::max(1, GetAnimTimerInterval()));
    // Smoothing is what one tick leaves of the distance, so several ticks at once raise it to
    // their number: 0.8 over 3 ticks leaves 0.512, and the speed does not depend on the frame
    // rate. At 0 the tiles jump straight to their targets.
    const double k = std::pow(Smoothing, steps);
    t.SmoothX = aimX + (t.SmoothX - aimX) * k;
    t.SmoothY = aimY + (t.SmoothY - aimY) * k;
    t.Opacity = aimO + (t.Opacity - aimO) * k;
    const double cx = ContentRect().Width() / 2.0;
    // Spread scales the distance from the middle: with the middle at 960, a tile at 1060 is drawn
    // at 960 when Spread is 0, at 1060 when it is 1 and at 1160 when it is 2.
    t.DrawnX = FancyAnimationsLevel > 1 ? cx + (t.SmoothX - cx) * Spread : t.SmoothX;
    t.DrawnY = t.SmoothY;
    if (shown) {
      const int32_t l = int32_t(std::lround(t.DrawnX - t.Width / 2.0)), tp = int32_t(std::lround(t.DrawnY - t.Height / 2.0));
      t.Bounds = {l, tp, l + t.Width, tp + t.Height};
    } else {
      t.Bounds = {};
    }
  }
  RenderNow();
}

// ---- Painting -----------------------------------------------------------------------------

void TPlugListForm::PaintForm(TDIB& dib) { PaintPicker(dib); }

// Paints from back to front: background, tiles, category mark, blur, then the hovered tile with
// its frame and caption, and the search line. What comes after the blur stays sharp.
void TPlugListForm::PaintPicker(TDIB& dib) {
  ++FramesPainted;
  if (Model.Items.empty()) {
    dib.FillRect(dib.GetBoundsRect(), 0, 256);
    return;
  }
  const bool anim = FancyAnimationsLevel > 1;
  const TPickerFade fade = PickerFade(Elapsed, ClosingTime, FancyAnimationsLevel);
  const double f1 = fade.F1, f2 = fade.F2;
  const int32_t alpha = fade.A;
  // Background, row by row.
  const int32_t w = dib.GetWidth(), h = dib.GetHeight(), r = int32_t(96 * fScale);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t c = Premultiply(PickerBackgroundRow(y, h, r, f2));
    auto* row = reinterpret_cast<uint32_t*>(dib.GetScanLine(y));
    std::fill(row, row + w, c);
  }
  // Tiles: the hovered one last.
  fUnion = {};
  // Collects the area covered by tiles and marks, which is all that BlurUnion works on. Empty
  // rectangles are skipped, and the first real one replaces the empty start value instead of being
  // joined with it.
  auto unite = [&](const TRect& b) {
    if (b.Right <= b.Left || b.Bottom <= b.Top) return;
    fUnion = fUnion.Right <= fUnion.Left ? b
                                         : TRect{std::min(fUnion.Left, b.Left), std::min(fUnion.Top, b.Top),
                                                 std::max(fUnion.Right, b.Right), std::max(fUnion.Bottom, b.Bottom)};
  };
  auto draw = [&](TPlugItem& t) {
    if (!t.Bitmap || t.Bounds.Right <= t.Bounds.Left) return;
    int32_t a;
    if (t.IsCategory()) {
      a = alpha;
      // Categories other than the current one show at a third of the strength: 240 becomes 80.
      if (Model.Item(Model.Current) != &t) a /= 3;
    } else {
      a = int32_t(std::lround(alpha * t.Opacity));
    }
    if (a <= 0) return;
    TRect b = t.Bounds;
    if (t.Highlighted) {
      // A tile related to the hovered one: a yellow mark at its top-right corner.
      const int32_t half = std::max(2, int32_t(3 * fScale));
      const TRect mark{b.Right - 3 * half, b.Top - 4 - 2 * half, b.Right + half, b.Top - 4};
      dib.FillRoundRectAA(mark, half / 2, 0xFFFFDF00u, 256);
      unite(mark);
    }
    if (anim && t.IsReal() && t.Pulse > 0) {
      // At full pulse the tile is 10% larger. The 2 extra pixels leave a clear border around the
      // resized picture; fWork is reused and only ever grows, so its used part is cleared first.
      // The tile's Bounds stay as they are, and the pulse does not move its hit area.
      const double f = std::pow(1.1, t.Pulse);
      const int32_t pw = MatchParity(int32_t(t.Width * f), t.Width) + 2, ph = MatchParity(int32_t(t.Height * f), t.Height) + 2;
      if (fWork->GetWidth() < pw || fWork->GetHeight() < ph) fWork->SetSizeAndDepth(pw, ph, 32);
      fWork->FillRect({0, 0, pw, ph}, 0, 256);
      t.Bitmap->ResizeTo(*fWork, t.Bitmap->GetBoundsRect(), {1, 1, pw - 1, ph - 1}, 1);
      const int32_t l = int32_t(std::lround(t.DrawnX - pw / 2.0)), tp = int32_t(std::lround(t.DrawnY - ph / 2.0));
      fWork->DrawAlpha(dib, l, tp, {0, 0, pw, ph}, std::min(256, a));
      b = {l, tp, l + pw, tp + ph};
    } else {
      t.Bitmap->DrawAlpha(dib, b.Left, b.Top, t.Bitmap->GetBoundsRect(), std::min(256, a));
    }
    unite(b);
  };
  for (int32_t i = 0; i < Model.Count(); ++i)
    if (i != Model.Hovered) draw(*Model.Items[size_t(i)]);
  // The current category (not "All", not a "..." tile) gets a white mark at the top of its row.
  if (const TPlugItem* cur = Model.Item(Model.Current); cur && cur->Kind >= -999 && cur->Bounds.Right > cur->Bounds.Left) {
    const int32_t cx = (cur->Bounds.Left + cur->Bounds.Right) / 2, top = int32_t(cur->DrawnY) - cur->RowHeight / 2;
    const int32_t half = std::max(2, int32_t(3 * fScale));
    const TRect mark{cx - 2 * half, top - half, cx + 2 * half, top + half / 2};
    dib.FillRoundRectAA(mark, half / 2, kWhite, std::min(256, alpha));
    unite(mark);
  }
  // The focus blur of the backdrop while fading.
  const int32_t radius = anim ? PickerBlurRadius(f2) : 0;
  // Runs before the hover frame is painted and blurs only the area gathered in fUnion.
  if (radius > 0) BlurUnion(dib, radius);
  // A real tile's frame is wider by 6% of the tile on each side, which leaves room for the pulse:
  // it adds 10% in all, or 5% a side.
  if (TPlugItem* hovered = Model.Item(Model.Hovered)) {
    // The hover frame: a light box behind the tile, orange while a drag is armed.
    const int32_t grow = int32_t(4 * fScale) - 1 + (hovered->IsReal() ? int32_t(std::lround(hovered->Width * 0.06)) + 1 : 0);
    // Taken from the row's height, not the tile's, so the frame is equally high for all tiles of a
    // row.
    const int32_t half = int32_t(14 * fScale) + hovered->RowHeight / 2;
    const int32_t cy = int32_t(std::lround(hovered->DrawnY));
    const TRect box{hovered->Bounds.Left - grow, cy - half, hovered->Bounds.Right + grow,
                    cy + (hovered->IsCategory() ? int32_t(18 * fScale) + hovered->RowHeight / 2 : half)};
    const double hv = FancyAnimationsLevel <= 1 ? 1 : std::min(1.0, hovered->HoverTime);
    // The corner radius shrinks from 24 to 4 scaled pixels as the hover lasts: at hv = 0.25 it is
    // 14. Without the full animations hv is 1 and the corners are sharp from the start.
    const int32_t corner = int32_t((24 - 20 * std::sqrt(hv)) * fScale);
    const int32_t glow = DragArmed ? 200 : 80;
    dib.FillRoundRectAA(box, corner, DragArmed ? 0xFFFFB850u : 0xFF96B7CAu, glow);
    if (anim) {
      // A light streak across the frame where the pointer is, strongest near the middle.
      const double v = std::clamp(Streak, 0.0, 1.0);
      // In project mode with the meters on, the streak follows the louder of the first two output
      // levels; otherwise the levels stay 0.
      const bool meter = Model.Mode == kPickerProject && MetersOn.load(std::memory_order_relaxed);
      float levels[4] = {};
      if (meter) GetAudioMeterLevels(OutputMeter, levels);
      const double strength = PickerStreakStrength(v, meter, std::max(levels[0], levels[1]));
      const int32_t sx = box.Left + int32_t(v * box.Width()), half = std::max(1, int32_t(3 * fScale));
      const int32_t a = int32_t(std::lround(strength * glow));
      if (a > 0) dib.FillRect({sx - half, box.Top + corner / 2, sx + half, box.Bottom - corner / 2}, 0xFFFFFFFFu, a);
    }
    draw(*hovered);
    if (hovered->IsReal()) {
      // The caption above the tile.
      TDIB scratch(4, 4, 32);
      // The caption's lines are measured first, since the box needs the widest of them and the sum
      // of their heights before anything is painted.
      TRect tr{0, 0, 2000, 400};
      scratch.DrawText(*fFont2, hovered->Title, tr, 0x100000, kWhite, 256);
      std::string sub = hovered->Subtitle;
      // The subtitle's carriage returns are turned into line feeds in a copy; the item keeps its
      // own text.
      std::replace(sub.begin(), sub.end(), '\r', '\n');
      TRect sr{0, 0, 2000, 400}, lr{0, 0, 2000, 400};
      if (!sub.empty()) scratch.DrawText(*fFont3, sub, sr, 0x100000, kWhite, 256);
      if (!hovered->ThirdLine.empty()) scratch.DrawText(*fFont4, hovered->ThirdLine, lr, 0x100000, kWhite, 256);
      const int32_t subH = sub.empty() ? 0 : sr.Height(), lineH = hovered->ThirdLine.empty() ? 0 : lr.Height();
      const int32_t m = int32_t(7 * fScale);
      const int32_t cw = std::max({tr.Width(), subH ? sr.Width() : 0, lineH ? lr.Width() : 0}) + 2 * m;
      const int32_t ch = tr.Height() + subH + lineH + 2 * m;
      // The caption leans towards the pointer by 7.5% of the distance: 100 pixels to the right
      // move it by 7. It is then kept inside the window, and the inner max keeps the clamp's
      // limits in order when the caption is wider than the window.
      const int32_t lean = int32_t((PointerX - hovered->DrawnX) * 0.075);
      const int32_t left = std::clamp(int32_t(hovered->DrawnX) - cw / 2 + lean, 0, std::max(0, w - cw));
      const int32_t top = std::max(0, box.Top - ch - int32_t(4 * fScale));
      dib.FillRoundRectAA({left, top, left + cw, top + ch}, int32_t(8 * fScale), 0xFF080808u, 240);
      TRect at{left + m, top + m, left + cw - m, top + m + tr.Height()};
      dib.DrawText(*fFont2, hovered->Title, at, 0, hovered->Color, 240);
      // The lower lines in the caption colour with 80 taken from each channel.
      auto dim = [](uint32_t c) {
        auto ch = [&](int shift) { return uint32_t(std::max(0, int32_t(c >> shift & 0xFF) - 80)) << shift; };
        return 0xFF000000u | ch(16) | ch(8) | ch(0);
      };
      if (subH) {
        TRect st{left + m, at.Bottom, left + cw - m, at.Bottom + subH};
        dib.DrawText(*fFont3, sub, st, 0, dim(hovered->Color), 240);
      }
      if (lineH) {
        TRect lt{left + m, at.Bottom + subH, left + cw - m, at.Bottom + subH + lineH};
        dib.DrawText(*fFont4, hovered->ThirdLine, lt, 0, dim(hovered->Color), 240);
      }
    }
  }
  // The top line: the typed text behind an orange search glyph, or a faint search glyph that
  // shifts a little with the pointer while nothing is typed.
  std::string search;
  // The code point lies in Unicode's private use area, so it has to be drawn with the glyph font;
  // a text font would not show this sign.
  AppendCodePoint(search, char32_t(0xF05B));
  if (fTypedBitmap) {
    // The typed text slides in from above: 52 pixels higher while F1 is 0, in place when it
    // reaches 1.
    const int32_t lift = int32_t(52 * (1 - f1));
    const int32_t left = (w - fTypedBitmap->GetWidth()) / 2, top = int32_t(24 * fScale) - lift;
    fTypedBitmap->AlphaBlendTo(dib, left, top, fTypedBitmap->GetBoundsRect(), std::min(255, alpha));
    const int32_t bh = fTypedBitmap->GetHeight();
    dib.DrawTextAt(*fGlyphFont, search, left - bh / 8, top + bh / 2, 1 | 24, 0xFFFFC05Au, std::min(256, alpha));
  } else {
    // The glyph follows the pointer faintly: 400 pixels right of the middle shift it by 3.
    const double drift = 20 * (1 - f1) * (1 - f1) + (PointerX - w / 2.0) * 0.0075;
    dib.DrawTextAt(*fGlyphFont, search, int32_t(std::lround(w / 2.0 + drift)), int32_t(16 * fScale), 2, 0xFF4F5A60u,
                   std::min(256, alpha / 2));
  }
}

// One worker's share of the blur: the rectangle is cut into horizontal bands by worker index, and
// the last band takes the remaining rows. A height of 100 over 3 workers gives 33, 33 and 34. It
// reads the fields that BlurUnion sets before starting the jobs.
void TPlugListForm::BlurBand(void* owner, TThreadJob* job) {
  auto* self = static_cast<TPlugListForm*>(owner);
  const TRect& r = self->fBlurRect;
  const int32_t bands = job->List->Count, index = job->WorkerIndex;
  const int32_t step = std::max(1, r.Height() / bands);
  const int32_t top = r.Top + step * index;
  const int32_t bottom = index == bands - 1 ? r.Bottom : std::min(r.Bottom, top + step);
  // With fewer rows than workers a band is one row high, and the workers beyond the last row have
  // nothing to do.
  if (bottom <= top) return;
  self->fBlurTarget->BoxBlur({r.Left, top, r.Right, bottom}, self->fBlurRadius, self->fBlurRadius,
                             self->fBlurRadius / 2, self->fBlurRadius / 2);
}

void TPlugListForm::BlurUnion(TDIB& dib, int32_t radius) {
  if (fUnion.Right <= fUnion.Left) return;
  // Widened sideways by the radius, so that the blur can run out past the tiles, and clipped to
  // the bitmap.
  fBlurRect = {std::max(0, fUnion.Left - radius), std::max(0, fUnion.Top), std::min(dib.GetWidth(), fUnion.Right + radius),
               std::min(dib.GetHeight(), fUnion.Bottom)};
  if (fBlurRect.Right <= fBlurRect.Left || fBlurRect.Bottom <= fBlurRect.Top) return;
  fBlurTarget = &dib;
  fBlurRadius = radius;
  // Areas lower than 64 rows, or a form without worker threads, are blurred here in one go.
  if (fBank && fJobs && fBlurRect.Height() >= 64) {
    RunThreadJobs(fBank, fJobs);
  } else {
    dib.BoxBlur(fBlurRect, radius, radius, radius / 2, radius / 2);
  }
  // The workers read the target through this field, so clearing it here counts on RunThreadJobs
  // returning only when all bands are done.
  fBlurTarget = nullptr;
}

// ---- Input -------------------------------------------------------------------------------

void TPlugListForm::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (ClosingTime >= 0) return;
  const int32_t at = ItemAt(x, y);
  const TPlugItem* t = Model.Item(at);
  const bool touch = shift & ssTouch;
  // The button numbers PickItem expects: 0 left, 1 right, 2 any other.
  const int32_t b = button == TMouseButton::mbLeft ? 0 : button == TMouseButton::mbRight ? 1 : 2;
  if (!t) {
    // Beside the tiles the left button does nothing, while the others close the picker.
    if (b != 0) ClosePicker(false);
    return;
  }
  // PickItem works on the hovered tile, and a touch can press one that no mouse move has hovered
  // before.
  if (at != Model.Hovered) SetHoverItem(at);
  if (t->IsCategory()) {
    // A touch on a category merely makes it current, through the hover above; a left click also
    // opens its folder in the browser. The two "more" tiles react to every kind of press.
    if ((b == 0 && !touch) || t->Kind == ptMoreGenerators || t->Kind == ptMoreEffects) PickItem(b);
    return;
  }
  if (Model.Mode == kPickerDatabase || touch) {
    // In the database, and for touches, a pick takes a double click or the right button, because a
    // single left press may be the start of a drag. In project mode a single click picks.
    if ((shift & ssDouble) || b == 1) PickItem(b);
    else if (b == 0 && Model.Mode == kPickerDatabase && !touch) {
      DragArmed = true;
      PressPoint = {x, y};
    }
  } else if (b == 0 || b == 1) {
    PickItem(b);
  }
}

void TPlugListForm::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  // Updated even when the move is otherwise ignored, since the caption and the search glyph follow
  // it.
  PointerX = x;
  // For the first 250 ms the tiles are still spreading out, and hovering then would catch
  // whichever one passes under the pointer.
  if (ClosingTime >= 0 || Elapsed < 250) return;
  if (DragArmed) {
    // The drag starts only beyond the system's own drag distance, so a slightly shaky click
    // remains a click.
    if (std::abs(x - PressPoint.X) > GetSystemMetrics(SM_CXDRAG) || std::abs(y - PressPoint.Y) > GetSystemMetrics(SM_CYDRAG))
      StartDragOut();
    return;
  }
  SetHoverItem(ItemAt(x, y));
  // Over a real tile the program's pick cursor of the mode shows.
  const TPlugItem* over = Model.Item(Model.Hovered);
  SetCursor(over && over->IsReal() ? (Model.Mode == kPickerProject ? crPickProject : crPickDatabase) : crDefault);
  if (const TPlugItem* t = over) {
    // The pointer's place across the tile, from 0 to 1, is squeezed around the middle: Streak runs
    // from 0.475 to 0.525 over a real tile and from 0.45 to 0.55 over a category.
    const double across = double(x - t->Bounds.Left) / std::max(1, t->Bounds.Width() - 1);
    Streak = 0.5 + (across - 0.5) * (t->IsReal() ? 0.05 : 0.1);
  }
}

// The pressed database tile leaves the list for the main window, which runs the drag and owns
// the tile from then on; the picker closes.
void TPlugListForm::StartDragOut() {
  DragArmed = false;
  TPlugItem* t = Model.Item(Model.Hovered);
  if (!t || (t->Kind != ptGenerator && t->Kind != ptEffect) || !t->Bitmap) return;
  auto record = std::make_unique<TPlugItem>();
  // Only a pick meant for a new channel or a free slot keeps its kind for the drop.
  record->Kind = Target == -10 ? t->Kind : -1;
  record->Index = t->Index;
  record->Color = t->Color;
  record->Path = t->Path;
  record->Title = t->Title;
  record->Subtitle = t->Subtitle;
  record->PictureFile = t->PictureFile;
  // Where the tile was gripped, measured from its corner; it has to be taken before Bounds are
  // emptied below.
  record->DragHotspot = {PressPoint.X - t->Bounds.Left, PressPoint.Y - t->Bounds.Top};
  record->SetBitmap(std::move(t->Bitmap));
  t->Visible = false;
  t->Bounds = {};
  Model.Hovered = -1;
  if (const HWND main = MainWindow()) {
    // The main window owns the record only once the message is posted. If posting fails, or there
    // is no main window, the unique_ptr still holds it and frees it here.
    if (PostMessage(main, WM_STARTPICKERDRAG, 0, reinterpret_cast<intptr_t>(record.get()))) (void)record.release();
  }
  ClosePicker(false);
}

void TPlugListForm::DoGesture(const TGestureEventInfo& info, bool& handled) {
  handled = true;
  if (ClosingTime >= 0) return;
  if (info.GestureID == GID_TWOFINGERTAP) {
    ClosePicker(false);
  } else if (info.GestureID == GID_PAN) {
    if (info.Flags & GF_BEGIN) {
      // Each category step uses up 64 pixels of the anchor's distance and the rest is kept for the
      // next event: a pan of 150 to the right steps back twice and leaves 22.
      fPanAnchor = info.Location.X;
      return;
    }
    // The strip follows the finger: moving right steps back.
    while (info.Location.X - fPanAnchor >= 64) StepCategory(-1), fPanAnchor += 64;
    while (info.Location.X - fPanAnchor <= -64) StepCategory(1), fPanAnchor -= 64;
  } else {
    handled = false;
    TLayeredFormEx::DoGesture(info, handled);
  }
}

void TPlugListForm::Deactivate() {
  TLayeredFormEx::Deactivate();
  // Losing the focus closes the picker, except when the close itself caused the loss by bringing
  // the main window forward.
  if (ClosingTime < 0) ClosePicker(false);
}

// A fading picker no longer takes the mouse.
bool TPlugListForm::TakesMouse() { return ClosingTime < 0 && TLayeredFormEx::TakesMouse(); }

void TPlugListForm::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) DragArmed = false;
}

bool TPlugListForm::DoMouseWheel(TShiftState shift, int32_t delta, TPoint) {
  if (shift & ssCtrl) {
    // With Ctrl the wheel walks from tile to tile and takes the pointer along, so that the next
    // mouse move finds the same tile under it. Without Ctrl it steps through the categories.
    const int32_t next = Model.StepVisible(delta < 0 ? 1 : -1);
    if (next >= 0) {
      SetHoverItem(next);
      MovePointerTo(*Model.Items[size_t(next)]);
    }
  } else {
    StepCategory(delta > 0 ? -1 : 1);
  }
  return true;
}

void TPlugListForm::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    // With no real tile hovered, Enter opens the current category's folder in the browser instead,
    // as PickItem describes.
    case VK_RETURN: PickItem(0); break;
    case VK_ESCAPE:
    // VK_F1 + 7 is F8, which closes the picker like Escape.
    case VK_F1 + 7: ClosePicker(false); break;
    case VK_PRIOR:
    case VK_LEFT: StepCategory(-1); break;
    case VK_NEXT:
    case VK_RIGHT: StepCategory(1); break;
    case VK_UP:
    case VK_DOWN: {
      const int32_t next = Model.StepVisible(key == VK_DOWN ? 1 : -1);
      if (next >= 0) {
        SetHoverItem(next);
        MovePointerTo(*Model.Items[size_t(next)]);
      }
      break;
    }
    default: return;
  }
  // Marks the key as used; keys not listed return above with their value unchanged.
  key = 0;
}

void TPlugListForm::KeyPress(char32_t& key) {
  if (ClosingTime >= 0) return;
  int32_t candidate = -1;
  // False means the character was not taken, and it is passed on. Otherwise the typed text may
  // have changed even if candidate stays -1 and no tile is hovered.
  if (!Model.TypeChar(uint32_t(key), candidate)) return;
  UpdateTypedTextBitmap();
  if (TPlugItem* c = Model.Item(candidate)) {
    SetHoverItem(candidate);
    MovePointerTo(*c);
  }
  key = 0;
}

void TPlugListForm::Dispatch(TMessage& m) {
  // The extra mouse buttons close the picker wherever the pointer is.
  if (m.Msg == WM_XBUTTONDOWN) {
    ClosePicker(false);
    return;
  }
  TLayeredFormEx::Dispatch(m);
}

// ---- Opening and closing -------------------------------------------------------------------

void ShowPickerList(int32_t mode, int32_t scope, int32_t target) {
  // Calling this with a picker open closes it and opens nothing, so the same command works as a
  // switch. A picker that is already fading does not count.
  if (PlugListForm) {
    PlugListForm->ClosePicker(false);
    return;
  }
  // The top bit of the low byte is a flag, not part of the mode: 0x81 means mode 1, opened by a
  // plugin.
  if (mode & 0x80) {
    PickerOpenedByPlugin = true;
    mode &= 0x7F;
  }
  // Sets the global as it creates the form. Target must be in place before the picker is shown, as
  // picks and drags read it.
  CreateAppForm(PlugListForm);
  PlugListForm->Target = target;
  PlugListForm->Open(mode, scope);
}

// Does nothing when no picker is open or the last one is already fading.
void ClosePickerList() {
  if (PlugListForm) PlugListForm->ClosePicker(false);
}

}  // namespace kw
