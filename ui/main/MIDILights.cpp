/*
 * Two light controls paint straight into the canvas's bitmap. SetState stores a number and calls
 * Invalidate only when it changes; Paint later turns that number into a coloured glyph or a bar
 * through the free functions, which keep no state of their own.
 */
#include "ui/main/MIDILights.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/base/QuickFont.h"
#include "song/SongClock.h"

namespace kw {

namespace {

struct TLightLook {
  char Glyph;
  uint32_t Colour;
};
// Grey when nothing came, green for input nothing took, orange and blue for input taken.
constexpr TLightLook kInputLooks[4] = {
    {'S', 0xFF5B6469}, {'T', 0xFF27DF85}, {'U', 0xFFF98535}, {'U', 0xFF00CFFF}};
constexpr uint32_t kSyncBarColour = 0xFF27DF85;

}  // namespace

char MIDIInputLightGlyph(int32_t state) { return kInputLooks[std::clamp(state, 0, 3)].Glyph; }
uint32_t MIDIInputLightColour(int32_t state) { return kInputLooks[std::clamp(state, 0, 3)].Colour; }

// With state 4, 4 beats and a 100 x 10 light, e is 2, w is 4 and beat is 2, so the centre is 2 +
// 96 * 2 / 3 = 66 and the bar runs from 64 to 68.
TRectD MIDISyncLightBar(int32_t state, int32_t beatsPerBar, double width, double height) {
  if (state & 1) return {};
  // e is half of w, so the first beat's bar starts at 0 and the last one's ends at width.
  const double e = 0.2 * height, w = 0.4 * height;
  const int32_t beat = state / 2;
  // A bar of one beat keeps its light at the left.
  const double centre = e + (width - 2 * e) * beat / std::max(beatsPerBar - 1, 1);
  return {centre - w / 2, 0, centre + w / 2, height};
}

TMIDIInputLED::TMIDIInputLED(TComponent* owner) : TQuickLabel(owner) {
  SetOptions(loTransparent);
  QuickFont().SetName("P_QmGlyphs");
}

void TMIDIInputLED::SetState(int32_t state) {
  // Clamped before the compare, so 7 after 3 counts as no change.
  state = std::clamp(state, 0, 3);
  if (state == fState) return;
  fState = state;
  Invalidate();
}

void TMIDIInputLED::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  TQuickFont& font = QuickFont();
  font.SetHeight(float(std::max(1, Height())));
  dib->DrawTextAt(font, std::string(1, MIDIInputLightGlyph(fState)), Width() / 2, Height() / 2, 2 | 24,
                  MIDIInputLightColour(fState), 256);
}

TMIDISyncLED::TMIDISyncLED(TComponent* owner) : TQuickLabel(owner) { SetOptions(loTransparent); }

void TMIDISyncLED::SetState(int32_t state) {
  if (state == fState) return;
  fState = state;
  Invalidate();
}

void TMIDISyncLED::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const TRectD bar = MIDISyncLightBar(fState, BeatsPerBar, Width(), Height());
  // An odd state gives an empty bar, so nothing is drawn.
  if (bar.Right <= bar.Left) return;
  // Whole rows: only the bar's sides are soft.
  dib->FillRectAA({float(bar.Left), -1.0f, float(bar.Right), float(Height() + 1)}, kSyncBarColour, 256, 0);
}

}  // namespace kw
