// The piano roll of a new channel (F7) at 1200 x 700 on a plain grey grid (0x404040) without
// time segments or line glows: what the grid's painting tests read pixels from.
#pragma once

#include "ui/editors/PianoRollFixture.h"

namespace kw::test {

class PlainPianoRollFixture : public PianoRollFixture {
 protected:
  // Null when the window did not open.
  static TEventEditForm* OpenPlainPianoRoll() {
    TEventEditForm* roll = OpenPianoRollOfNewChannel();
    if (!roll || !roll->PianoPanel) return nullptr;
    roll->SetBounds(0, 0, 1200, 700);
    Pump();
    roll->GridColor = 0x404040;
    roll->InvGrid = false;
    roll->TimeSeg = 0;
    roll->View.BeatGlow = roll->View.BarGlow = 0;
    return roll;
  }
};

}  // namespace kw::test
