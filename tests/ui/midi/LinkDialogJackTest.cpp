// "Remote control settings" waiting with "Auto detect" on while another program turns a knob
// over JACK (python3-rtmidi): the message comes through the real port, the device lists'
// opening and the hidden window to the dialog's detection, and the selectors show it.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "gui/base/SysBtn.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIFixture.h"
#include "midi/MappingFixture.h"
#include "midi/RemoteLinkDialog.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"
#include "ui/midi/LinkFormFixture.h"
#include "ui/midi/MIDIInputForm.h"

namespace kw {
namespace {

// Turns controller 74 on MIDI channel 3 a few times once the go file exists.
constexpr const char* kLinkKnobScript = R"(import sys, os, time, rtmidi
go = sys.argv[1]
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, 'kwknob64')
out.open_virtual_port('out')
while not os.path.exists(go):
    time.sleep(0.01)
for v in (10, 20, 30, 40):
    out.send_message([0xB2, 74, v])
    time.sleep(0.05)
time.sleep(60)
)";

class LinkDialogJack : public test::LinkFormFixture {};

TEST_F(LinkDialogJack, AKnobTurnedInAnotherProgramFillsPortChannelAndController) {
  if (!test::UseJackTestServer() || !test::PythonHasModule("rtmidi"))
    GTEST_SKIP() << "JACK or python3-rtmidi missing";
  test::TTempDir dir;
  const std::string script = dir.Path() + "/knob.py", go = dir.Path() + "/go";
  std::ofstream(script) << kLinkKnobScript;
  test::TBackgroundProgram player({"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + go + "'"});
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  TMidiPortEnumerator* previousPorts = SetMidiPorts(jack.get());
  test::TFakeControllers family;
  SetMIDIControllers(&family);
  ASSERT_TRUE(test::WaitFor([&] { return test::PortListed(*jack, "kwknob64:out"); }));
  ListMIDIDevices();
  TMIDIInDevice* device = nullptr;
  for (auto& d : MIDIInDevices)
    if (d->PortName == "kwknob64:out") {
      d->Enabled = true;
      d->Port = 5;
    }
  OpenMIDIInputs(-1);
  for (auto& d : MIDIInDevices)
    if (d->PortName == "kwknob64:out") device = d.get();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->PortOpen);

  std::vector<int32_t> shown;
  headless::Script([&] {
    TLinkDialogForm& f = *LinkDialogWindows().Current;
    const TPoint p = f.AutoUpdateBox->ClientToScreen({f.AutoUpdateBox->Height() / 2, f.AutoUpdateBox->Height() / 2});
    headless::Click(p.X, p.Y);
  });
  headless::Script([&] {
    TLinkDialogForm& f = *LinkDialogWindows().Current;
    std::ofstream(go) << "go";
    test::WaitFor(
        [&] {
          // The dialog's timer follows detection on the window layer's clock.
          AdvanceFakeClockMs(20);
          Application->ProcessMessages();
          return f.CtrlSelect->Value() == 74;
        },
        10000);
    shown = {f.PortSelect->Value(), f.ChanSelect->Value(), f.CtrlSelect->Value()};
    const TPoint p = f.CloseBtn->ClientToScreen({f.CloseBtn->Width() / 2, f.CloseBtn->Height() / 2});
    headless::Click(p.X, p.Y);
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(shown, (std::vector<int32_t>{5, 3, 74}));
  EXPECT_TRUE(ControllerLinks.empty()) << "closed by the system button";

  player.Stop();
  SaveMIDIDevices();
  SetMIDIControllers(nullptr);
  SetMidiPorts(previousPorts);
}

}  // namespace
}  // namespace kw
