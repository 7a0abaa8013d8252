/*
 * Turns single characters of a cursor font into 32-bit cursors and puts them in place of the
 * platform's screen cursors. CreateToolkitCursors walks the glyph table; for each entry
 * CreateFontCursor measures the glyph, draws a heavy black copy and a thinner coloured one on top
 * in a scratch bitmap, and has CursorFromDIB turn the pixels into a cursor. Install keeps the
 * cursor it displaces, so that RestoreDefaultCursors can put it back. The font, size, displaced
 * cursors and made cursors are shared file-level state until DoneGlyphCursors clears them.
 */
#include "gui/base/GlyphCursors.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/TouchInput.h"
#include "platform/WinCursor.h"
#include "platform/WinScreen.h"

namespace kw {

namespace {

struct TGlyphEntry {
  int32_t Number;
  char Glyph;  // 0: the platform's cursor stays
};

// Cursor 0 takes its glyph from the input device type.
constexpr TGlyphEntry kGlyphTable[] = {
    {200, 'C'}, {201, 'D'}, {202, 'E'}, {203, 'F'}, {204, 0},   {205, 'V'}, {206, 'm'}, {207, 'W'},
    {208, 'Q'}, {209, 'R'}, {210, 'P'}, {211, 't'}, {212, 'u'}, {213, 'v'}, {-22, 'M'}, {-21, 'U'},
    {-20, 'R'}, {-19, 0},   {-18, 'l'}, {-17, 0},   {-16, 's'}, {-15, 'J'}, {-14, 'I'}, {-13, 'q'},
    {-12, 'n'}, {-11, 0},   {-10, 'P'}, {-9, 'G'},  {-8, 'O'},  {-7, 'H'},  {-6, 'N'},  {-5, 0},
    {-4, 0},    {-3, 'A'},  {-2, 'Z'},  {-1, 0},    {0, 'Z'},
};

constexpr uint32_t kMeasureFlags = 2785288;  // measure relative, ink bounds, one colour, no prefix, top
constexpr uint32_t kOutlineFlags = 163848;   // one colour, no prefix, top
constexpr uint32_t kFillFlags = 32776;       // no prefix, top
// Limit of the measuring rectangle, large enough not to confine a single glyph.
constexpr double kFar = 1048576.0;

std::unique_ptr<TQuickFont> gFont;
TPoint gSize;
std::map<int32_t, HCURSOR> gOriginal;  // the platform's cursor under each number replaced
// Cursors made by CreateFontCursor, installed or not; DoneGlyphCursors destroys them.
std::vector<HCURSOR> gMade;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t RoundI(double x) { return int32_t(std::nearbyint(x)); }

TQuickFont& CursorFont() {
  if (!gFont) {
    gFont = std::make_unique<TQuickFont>();
    gFont->SetName("QmCursors");
    gFont->SetFlagWord(gFont->FlagWord() | 0x20);
    gFont->SetWeightAspect(1);
    gFont->SetHeight(16);
    gFont->SetHinting(QFH_Internal);
  }
  return *gFont;
}

void Install(int32_t number, HCURSOR cursor) {
  // Only the first cursor seen under a number is kept. A second install would otherwise record one
  // of our own cursors as the platform's.
  if (!gOriginal.count(number)) gOriginal[number] = GetScreenCursor(number);
  SetScreenCursor(number, cursor);
}

}  // namespace

HCURSOR CursorFromDIB(TDIB& bitmap, int32_t width, int32_t height, TPoint hotSpot) {
  if (bitmap.BitCount() != 32 || width <= 0 || height <= 0 || width > bitmap.GetWidth() || height > bitmap.GetHeight())
    return 0;
  // The platform takes premultiplied pixels as the bitmap keeps them.
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  // Rows are copied one at a time because the bitmap may be wider than the cursor, while the
  // cursor call gets tightly packed rows.
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(reinterpret_cast<const uint32_t*>(bitmap.GetScanLine(y)), width, &pixels[size_t(y) * size_t(width)]);
  return CreateCursorARGB(width, height, pixels.data(), hotSpot.X, hotSpot.Y);
}

HCURSOR CreateFontCursor(char glyph, int32_t number, uint32_t colour, TQuickFont* font) {
  // Worked out once and kept until DoneGlyphCursors. A setting of 144 gives 48 x 48; below 96 the
  // system's cursor size stands.
  if (gSize.X == 0) {
    gSize = {GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR)};
    if (CursorsPPISetting >= 96) gSize = {CursorsPPISetting * 32 / 96, CursorsPPISetting * 32 / 96};
  }
  TQuickFont& f = font ? *font : CursorFont();
  // No system setting draws a cursor shadow here.
  f.SetWeight(1.25f);
  f.SetFilter(QFF_None);
  // Half the shorter cursor side, held to 16..64: a 32 pixel cursor gives 16, a 48 pixel one 24.
  f.SetHeight(float(std::clamp(std::min(gSize.X, gSize.Y) / 2, 16, 64)));
  if (f.GetTextHeightF() <= 0) return 0;  // no cursor font
  const std::string text(1, glyph);
  TDIB probe(1, 1, 32);
  TRectD bounds{0, 0, kFar, kFar};
  probe.DrawTextF(f, text, bounds, kMeasureFlags, 0, 256);
  // Adding just under a half before rounding acts as rounding up, yet leaves whole numbers alone.
  // A left ink edge of -1.3 gives an offset of 2, so no ink falls left of the bitmap; an edge of 0
  // gives 0.
  const int32_t ox = RoundI(0.49999999999999994 - bounds.Left), oy = RoundI(0.49999999999999994 - bounds.Top);
  const int32_t needW = RoundI(bounds.Right + 0.49999999999999994) + ox;
  const int32_t needH = RoundI(bounds.Bottom + 0.49999999999999994) + oy;
  // The square's side is the next multiple of 16, at least 16: a need of 14 gives 16, of 17 gives
  // 32.
  const int32_t side = std::max(16, (std::max(needW, needH) + 15) / 16 * 16);
  TDIB* scratch = AcquireTempDIB(side, side, true);
  if (!scratch) return 0;
  scratch->SetClipRect({0, 0, side, side});
  scratch->FillRect({0, 0, side, side}, 0, 256);
  TRect box{ox, oy, side, needH};
  scratch->DrawText(f, text, box, kOutlineFlags, 0xFF000000, 256);
  f.SetWeight(0);
  f.SetFilter(QFF_Sharper);
  box = {ox, oy, side, needH};
  scratch->DrawText(f, text, box, kFillFlags, SwapRBOpaque(colour == 0xFFFFFFFF ? 0xFFFFFF : colour), 256);
  // The pixels are copied here, so the scratch bitmap can go back right after, also when no cursor
  // came of it.
  const HCURSOR cursor = CursorFromDIB(*scratch, side, side, {ox, oy + 1});
  scratch->ResetClipRect();
  ReleaseTempDIB(scratch);
  if (!cursor) return 0;
  gMade.push_back(cursor);
  if (number != crMakeOnly) Install(number, cursor);
  return cursor;
}

bool CreateToolkitCursors() {
  bool any = false;
  for (const TGlyphEntry& e : kGlyphTable) {
    char glyph = e.Glyph;
    if (e.Number == 0) glyph = (InputDeviceType == 1 || InputDeviceType == 2) ? 'u' : 'Z';
    if (!glyph) continue;
    // The first failure ends the walk; the answer then tells whether an earlier entry succeeded.
    if (!CreateFontCursor(glyph, e.Number, 0xFFFFFFFF, nullptr)) return any;
    any = true;
  }
  return any;
}

void RestoreDefaultCursors() {
  for (const auto& [number, original] : gOriginal) SetScreenCursor(number, original);
  gOriginal.clear();
}

TPoint GlyphCursorSize() { return gSize; }
TQuickFont* GlyphCursorFont() { return gFont.get(); }

void DoneGlyphCursors() {
  // The platform's cursors return first, so that no number still refers to a cursor about to be
  // destroyed. The one now showing is passed over below, since a cursor in use must not be
  // destroyed.
  RestoreDefaultCursors();
  for (HCURSOR c : gMade)
    if (GetCursor() != c) DestroyCursor(c);
  gMade.clear();
  gFont.reset();
  gSize = {};
}

}  // namespace kw
