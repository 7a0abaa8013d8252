// The plugin MIDI input is made at every start, standalone as hosted: the playlist's track
// controls reach the parameters their links drive either way, and it goes at the shutdown.
#include <gtest/gtest.h>

#include <memory>

#include "gui/vcl/Application.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "midi/RemoteControlServices.h"
#include "platform/WinHeadless.h"
#include "song/EventIDs.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/playlist/PerformanceView.h"

namespace kw {
namespace {

TEST(PluginInputStart, TheTrackControlsReachTheirLinksStandaloneAndHosted) {
  SetGUIThread();
  headless::Install();
  headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  test::TScopedSettingsFile settings;
  test::TScriptedMsgBox boxes;
  for (const bool hosted : {false, true}) {
    test::StartMainWindowAs(hosted);
    ASSERT_NE(MainForm, nullptr);
    Application->ProcessMessages();
    ASSERT_NE(PluginInDevice, nullptr) << "hosted " << hosted;
    // Track 2's first control drives the main volume.
    ResetRemoteLinks(0, false);
    std::unique_ptr<TRemoteControl> link = NewRemoteControl(lfController);
    link->ControllerKey = MakeControllerKey(2 + 383, 1, 43);
    link->EventID = kMainVolumeID;
    ControllerLinks.push_back(std::move(link));
    ASSERT_NE(ProcessEventValue(kMainVolumeID, 0, 0x21), kNoEvent);
    EXPECT_TRUE(SetTrackPerformanceValue(2, 0, 49152, false, false));
    EXPECT_EQ(GetEventValueNorm16(kMainVolumeID, kNoEvent, false), 49152) << "hosted " << hosted;
    ResetRemoteLinks(0, false);
    test::EndMainWindow();
    Hosted = false;
    EXPECT_EQ(PluginInDevice, nullptr) << "gone with the shutdown";
  }
  SetMixingRate(44100);
}

}  // namespace
}  // namespace kw
