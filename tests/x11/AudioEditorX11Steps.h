// The audio editor's steps on a real display, shared by the tests that open it in a work panel
// of their own and from the main window: a file opened by Ctrl+O with its path typed into the
// open dialog, the view's points the tests read, a drag across the view, pixels as hex text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui/controls/QuickPaintBox.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw::test {

template <class Fixture>
class TAudioEditorSteps : public Fixture {
 protected:
  static std::string Hex(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", c);
    return b;
  }
  // The dialog runs its own loop: the keys come from a shell in the background. True when the
  // window's caption became the one given.
  bool OpenByCtrlO(TAudioEditorForm* form, const std::string& path, const std::string& caption) {
    const std::string script = "(sleep 0.5; xdotool key ctrl+o; sleep 2; xdotool type --delay 15 '" + path +
                               "'; sleep 0.5; xdotool key Return) >/dev/null 2>&1 &";
    if (this->Tool({"sh", "-c", script}, "", false).ExitCode != 0) return false;
    return this->PumpUntil([&] { return form->Caption() == caption; }, 20000);
  }
  // Screen points of the view between the grid lines at 0.2 and 0.4: above a 0.5-amplitude
  // wave (level 0.875) and on its centre row.
  static TPoint AboveTheWave(TMEnvEditor* ed) { return AtLevel(ed, 0.875); }
  static TPoint OnTheCentreRow(TMEnvEditor* ed) { return AtLevel(ed, 0.5); }
  static TPoint AtLevel(TMEnvEditor* ed, double level) {
    const int32_t gx = int32_t((ed->TimeToX(0.2) + ed->TimeToX(0.4)) / 2);
    return ed->EnvVisual->ClientToScreen({gx, int32_t(ed->LevelToY(level))});
  }
  // A drag by xdotool across the view, 30 rows from its top; true when it made a selection.
  bool DragAcross(TMEnvEditor* ed) {
    TQuickPaintBox* view = ed->EnvVisual;
    const TPoint a = view->ClientToScreen({20, 30}), b = view->ClientToScreen({view->Width() - 20, 30});
    if (this->Tool({"xdotool", "mousemove", std::to_string(a.X), std::to_string(a.Y), "mousedown", "1", "mousemove",
                    std::to_string((a.X + b.X) / 2), std::to_string(a.Y), "mousemove", std::to_string(b.X),
                    std::to_string(b.Y), "mouseup", "1"})
            .ExitCode != 0)
      return false;
    return this->PumpUntil([&] { return ed->SelStart >= 0 && ed->DragState == -1; }, 5000);
  }
  // The sine of a 16-bit sox file opened by Ctrl+O: the background above the wave and the
  // wave's colour on its centre row, the selection's tint after a drag across, the background
  // again after Ctrl+Z. Screenshots are named from shot.
  void OpenSelectAndUndo(TAudioEditorForm* form, const std::string& sine, const std::string& shot) {
    ASSERT_TRUE(OpenByCtrlO(form, sine, "Audio editor - sine")) << form->Caption();
    this->PumpFor(500);
    TMEnvEditor* ed = form->Editor;
    const TPoint above = AboveTheWave(ed), centre = OnTheCentreRow(ed);
    EXPECT_EQ(Hex(this->RootPixel(shot + "-loaded", above.X, above.Y)), "35374D");  // (53, 55, 77)
    EXPECT_EQ(Hex(this->RootPixel(shot + "-loaded", centre.X, centre.Y)), "D2D4EA");  // (210, 212, 234)
    ASSERT_TRUE(DragAcross(ed));
    this->PumpFor(300);
    EXPECT_EQ(Hex(this->RootPixel(shot + "-selected", above.X, above.Y)), "25277D");  // (37, 39, 125)
    ASSERT_EQ(this->Tool({"xdotool", "key", "ctrl+z"}).ExitCode, 0);
    ASSERT_TRUE(this->PumpUntil([&] { return ed->SelStart < 0; }, 5000));
    this->PumpFor(300);
    EXPECT_EQ(Hex(this->RootPixel(shot + "-undone", above.X, above.Y)), "35374D");
  }
};

}  // namespace kw::test
