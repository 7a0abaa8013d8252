/*
 * Gathers the start and end routines of the graphics units in one constant table of numbered rows.
 * Nothing is run here: GuiUnitRows only hands the table to its caller.
 */
#include "gui/base/GuiUnits.h"

#include <iterator>

#include "core/FileNames.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FontCacheLibrary.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/TouchInput.h"
#include "gui/base/VectorRenderer.h"
#include "gui/base/WinTools.h"

namespace kw {

namespace {

// The DSP library is loaded by an earlier row; without it bitmaps get renderers that draw
// nothing.
void InitVectorRendererBinding() { BindVectorRenderer(); }

// A row has room for one end routine, so this joins two: the quick timers end before the animation
// timer unit.
void DoneTimerUnits() {
  DoneQuickTimers();
  DoneAnimTimerUnit();
}

// Each row gives a number, a name, a start routine and an end routine; a null means there is
// nothing to run.
const TUnitInitRow kGuiRows[] = {
    {7, "vector renderer binding", InitVectorRendererBinding, UnbindVectorRenderer},
    {9, "QuickFont", InitQuickFont, DoneQuickFont},
    {16, "DIBmp", InitDIBmpUnit, FinalizeDIBmpUnit},
    {17, "window-message unit", InitAnimTimerUnit, DoneTimerUnits},
    {18, "QuickPopup", InitQuickPopupMenus, DoneQuickPopupMenus},
    {19, "MyTransBtn", nullptr, nullptr},
    {20, "QuickMemo", nullptr, nullptr},
    {21, "CommonQuickControls", nullptr, nullptr},
    {22, "WPControl", InitWPControlUnit, nullptr},
    {23, "TouchTools", InitTouch, DoneTouch},
    {24, "QuickDispMetrics, QuickCursors", InitDispMetrics, DoneDispMetrics},
    {25, "WinTools", InitWinTools, DoneWinTools},
};

}  // namespace

// The count comes from the array itself, so an added row is included without further change.
TUnitRows GuiUnitRows() { return {kGuiRows, static_cast<int>(std::size(kGuiRows))}; }

}  // namespace kw
