// The main window's hint bar: a label whose caption is the current hint with its codes. It
// draws the codes' parts from its right edge leftwards (the progress bar, the key label) and
// the plain text in the room left of them.
#pragma once

#include <string>

#include "gui/controls/QuickLabel.h"

namespace kw {

class TInfoLabel : public TQuickLabel {
 public:
  explicit TInfoLabel(TComponent* owner);

 protected:
  void Paint() override;
};

// The help topic of the hint the label drew last ("^?" code); empty when it had none.
extern std::string HintHelpTopic;

}  // namespace kw
