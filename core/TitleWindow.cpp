#include "core/TitleWindow.h"

namespace kw {

namespace {
bool gShown = false;
}

void ShowTitleWindow() { gShown = true; }
void HideTitleWindow() { gShown = false; }
bool TitleWindowShown() { return gShown; }

}  // namespace kw
