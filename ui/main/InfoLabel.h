// The main window's hint bar: a label whose caption is the current hint with its codes. It
// draws the codes' parts from its right edge leftwards (the progress bar, the key label) and
// the plain text in the room left of them.
#pragma once

#include <cstdint>
#include <string>

#include "gui/controls/QuickLabel.h"
#include "song/ValueTexts.h"

namespace kw {

class TDIB;

class TInfoLabel : public TQuickLabel {
 public:
  explicit TInfoLabel(TComponent* owner);

  // Where a hint's parts go: the text's rectangle and its drawing flags, the key label's right
  // end and middle, and the progress bar's right edge; measure: a bitmap to measure with.
  struct TPlacement {
    TRect Text;
    uint32_t Flags = 0;
    int32_t KeyRight = 0, KeyMiddle = 0, BarRight = 0;
  };
  TPlacement Place(const THintCodes& codes, TDIB& measure);

 protected:
  void Paint() override;
};

// The help topic of the hint the label drew last ("^?" code); empty when it had none.
extern std::string HintHelpTopic;

}  // namespace kw
