// The main window on the test command's Xvfb at 144 dpi with a new channel selected alone, so
// that F7 opens its piano roll: the editors' window tests start from here.
#pragma once

#include <string>

#include "engine/ChanList.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/IconStrips.h"
#include "gui/vcl/Application.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/X11TestFixture.h"

namespace kw::test {

class TPianoRollX11Fixture : public TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    MainSwitches.Snap = 0;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    UpdateEditorMetrics(*MainDispMetrics);
  }
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }
  void Click(TPoint p) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(60);
    ASSERT_EQ(Tool({"xdotool", "click", "1"}).ExitCode, 0);
    PumpFor(80);
  }
  // The hosted main window at 144 dpi, 1600 x 900, 96 PPQ in 4/4, with a new channel selected
  // alone: the current pattern's notes (null when there are none) and the channel's ID word.
  TNoteRecChannel* StartWithLeadChannel(int32_t& id) {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    StartMainWindowAs(true);
    if (!MainForm) return nullptr;
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    if (!SetPPQ(96) || !SetTimeSignature(4, 4)) return nullptr;
    TPublicChannel* lead = AddChannel(-1, 0);
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == lead);
    id = (lead->Index << 16) + 0x4000;
    return PatternNoteChannel(CurrentPattern, true);
  }
  TScopedSettingsFile Settings;
};

}  // namespace kw::test
