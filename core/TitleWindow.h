// The title window shown while the program starts.
#pragma once

namespace kw {

// Shows it unless it is shown already.
void ShowTitleWindow();
// Hides and frees it; nothing without one.
void HideTitleWindow();
bool TitleWindowShown();

}  // namespace kw
