// The MIDI lights of the control tool bar: the input light shows what became of the last
// MIDI input (a glyph in one colour per state), the sync light the beat of the output's
// sync as a bar moving across the bar's beats.
#pragma once

#include <cstdint>

#include "gui/base/DIB.h"
#include "gui/controls/QuickLabel.h"

namespace kw {

// The input light's states: 0 none, 1 not handled, 2 handled first, 3 handled last.
char MIDIInputLightGlyph(int32_t state);
uint32_t MIDIInputLightColour(int32_t state);  // a pixel colour
// The sync light's bar for a state word (odd: nothing, Right <= Left) on a width x height
// light with that many beats per bar.
TRectD MIDISyncLightBar(int32_t state, int32_t beatsPerBar, double width, double height);

class TMIDIInputLED : public TQuickLabel {
 public:
  explicit TMIDIInputLED(TComponent* owner);
  int32_t State() const { return fState; }
  // Repaints only on a change.
  void SetState(int32_t state);

 protected:
  void Paint() override;

 private:
  int32_t fState = 0;
};

class TMIDISyncLED : public TQuickLabel {
 public:
  explicit TMIDISyncLED(TComponent* owner);
  int32_t State() const { return fState; }
  void SetState(int32_t state);

 protected:
  void Paint() override;

 private:
  int32_t fState = 1;
};

}  // namespace kw
