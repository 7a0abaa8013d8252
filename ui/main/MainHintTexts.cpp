// The hint bar's value texts the dialogs' wheels show.
#include "song/ValueTexts.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

void TTarlomixMainForm::ShowPercentHint(const std::string& text, double position, double total) {
  SetHintBarText((text.empty() ? std::string() : text + " ") + FormatPercent(position, total));
}

void TTarlomixMainForm::ShowTimeHint(const std::string& text, int32_t stepOffset) {
  SetHintBarText(text + " " + FormatTimeMS(stepOffset));
}

}  // namespace kw
