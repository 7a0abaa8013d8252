// The Settings dialog's MIDI page on the test run's JACK server: ports another program
// (python3-rtmidi) opens after the lists were made become rows when the user presses
// "Refresh device list", and leave them the same way once it has gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickStringGrid.h"
#include "gui/vcl/Application.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIFixture.h"
#include "platform/MidiPorts.h"
#include "platform/WinHeadless.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/settings/SettingsForm.h"

namespace kw {
namespace {

// A program with one MIDI output and one input on JACK (a client each), alive until stopped.
constexpr const char* kPortsScript = R"(import time, rtmidi
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, 'kwpads')
out.open_virtual_port('out')
inp = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, 'kwpadsback')
inp.open_virtual_port('in')
time.sleep(120)
)";

bool HasRow(TQuickStringGrid* grid, const std::string& name) {
  for (int32_t r = 0; r < grid->RowCount(); ++r)
    if (grid->GetCells(0, r) == name) return true;
  return false;
}

bool OutputListed(TMidiPortEnumerator& ports, const std::string& name) {
  for (int32_t i = 0, n = ports.OutputCount(); i < n; ++i) {
    std::string s;
    if (ports.OutputName(i, s) && s == name) return true;
  }
  return false;
}

class SettingsMIDIJack : public test::MainWindowFixture {};

TEST_F(SettingsMIDIJack, AnotherProgramsPortsAreRowsAfterRefreshDeviceList) {
  if (!test::UseJackTestServer() || !test::PythonHasModule("rtmidi"))
    GTEST_SKIP() << "JACK or python3-rtmidi missing";
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  TMidiPortEnumerator* previous = SetMidiPorts(jack.get());
  RescanMIDIDevices();
  MainForm->SetVisible(true);
  Application->ProcessMessages();
  ShowSettingsPage(spMIDI, false);
  Application->ProcessMessages();
  TMIDIForm& f = *MIDIForm;
  ASSERT_TRUE(f.Visible());
  EXPECT_FALSE(HasRow(f.MIDIInList, "kwpads:out"));

  test::TTempDir dir;
  const std::string script = dir.File("ports.py");
  {
    std::ofstream file(script);
    file << kPortsScript;
  }
  test::TBackgroundProgram pads({"sh", "-c", "exec " KW_PYTHON " '" + script + "'"});
  ASSERT_TRUE(test::WaitFor([&] { return test::PortListed(*jack, "kwpads:out") && OutputListed(*jack, "kwpadsback:in"); }))
      << "the program's ports on the server";
  EXPECT_FALSE(HasRow(f.MIDIInList, "kwpads:out")) << "the lists wait for the refresh";

  const struct {
    bool Running;
  } rows[] = {{true}, {false}};
  for (const auto& r : rows) {
    if (!r.Running) {
      pads.Stop();
      // Its two clients leave the server one after the other.
      ASSERT_TRUE(
          test::WaitFor([&] { return !test::PortListed(*jack, "kwpads:out") && !OutputListed(*jack, "kwpadsback:in"); }));
    }
    const TPoint p = f.RescanMIDIBtn->ClientToScreen({f.RescanMIDIBtn->Width() / 2, f.RescanMIDIBtn->Height() / 2});
    headless::Click(p.X, p.Y);
    Application->ProcessMessages();
    // The program's output is one of our inputs and its input one of our outputs.
    EXPECT_EQ(HasRow(f.MIDIInList, "kwpads:out"), r.Running);
    std::string outRows;
    for (int32_t i = 0; i < f.MIDIOutList->RowCount(); ++i) outRows += f.MIDIOutList->GetCells(0, i) + "|";
    EXPECT_EQ(HasRow(f.MIDIOutList, "kwpadsback:in"), r.Running) << outRows;
    EXPECT_EQ(f.MIDIInList->RowCount(), std::max<int32_t>(int32_t(MIDIInDevices.size()), 1));
  }
  SetMidiPorts(previous);
  RescanMIDIDevices();
}

}  // namespace
}  // namespace kw
