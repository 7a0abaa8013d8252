// The hint bar's text as the model and other threads set it. The text is kept under its own
// lock; the main window shows it when it runs the refresh of kind HintText.
#pragma once

#include <string>

namespace kw {

// Sets the text unless it is the one set last, and asks the main window to show it.
void ShowHintBarText(const std::string& text);
// The text set last.
std::string HintBarText();
// The text waiting to be shown, taken once; false when none waits.
bool TakeHintBarText(std::string& text);

}  // namespace kw
