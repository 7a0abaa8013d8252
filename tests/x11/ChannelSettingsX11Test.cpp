// A sampler channel's window on a real display (the test command's Xvfb at 144 dpi): the
// channel's button in the rack opens it, xdotool's wheel sets the pitch knob range to 12 and a
// drag turns the pitch wheel to its stop; Enter then plays the channel's note on the null
// device, and aubiopitch hears the sox-made 440 Hz sine an octave up.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "audio/SoundProcs.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "platform/AudioStream.h"
#include "support/NullOutputDevice.h"
#include "support/TempDir.h"
#include "engine/PluginHostHooks.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/StepSeqForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

// Everything the null device plays (16-bit stereo frames).
class TRecordedOutput {
 public:
  void Attach() { SetNullStreamTap(&Tap, this); }
  static void Detach() { SetNullStreamTap(nullptr, nullptr); }
  std::vector<int16_t> Take() {
    std::lock_guard<std::mutex> lock(Lock);
    return std::exchange(Frames, {});
  }

 private:
  static void Tap(const uint8_t* data, int32_t bytes, int64_t, void* context) {
    auto* self = static_cast<TRecordedOutput*>(context);
    const auto* s = reinterpret_cast<const int16_t*>(data);
    std::lock_guard<std::mutex> lock(self->Lock);
    self->Frames.insert(self->Frames.end(), s, s + bytes / 2);
  }
  std::mutex Lock;
  std::vector<int16_t> Frames;
};

class X11ChannelSettings : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("sox") || !HasTool("aubiopitch"))
      GTEST_SKIP() << "xdotool, sox or aubiopitch is missing";
    Previous = SetPluginHostHooks(&PluginWindowHooks());
  }
  void TearDown() override {
    ChanList().Clear();
    SetPluginHostHooks(Previous);
    TX11MainWindowFixture::TearDown();
    TRecordedOutput::Detach();
  }
  void Xdo(const std::vector<std::string>& args, int32_t pumpMs = 60) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(Tool(argv).ExitCode, 0);
    PumpFor(pumpMs);
  }
  void MoveTo(TPoint p) { Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}); }
  static TPoint Centre(TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); }
  // aubiopitch's median pitch of what was played.
  double Pitch(const std::vector<int16_t>& frames) {
    const std::string raw = Dir.File("played.raw"), wav = Dir.File("played.wav");
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(frames.data()),
                                               std::streamsize(frames.size() * 2));
    if (Tool({"sox", "-t", "raw", "-r", std::to_string(MixingRate), "-e", "signed", "-b", "16", "-c", "2", raw, wav,
              "remix", "1"})
            .ExitCode != 0)
      return -1;
    std::istringstream lines(Tool({"aubiopitch", "-i", wav}).Out);
    std::vector<double> found;
    for (double t, hz; lines >> t >> hz;)
      if (hz > 0) found.push_back(hz);
    if (found.empty()) return -1;
    std::nth_element(found.begin(), found.begin() + long(found.size() / 2), found.end());
    return found[found.size() / 2];
  }
  test::TTempDir Dir;
  TRecordedOutput Recorded;
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(X11ChannelSettings, TheRangeAndADraggedPitchWheelMoveTheSampleAnOctaveUp) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  ASSERT_TRUE(test::ChooseNullOutputDevice());
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(AudioOutputOpen());
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);

  const std::string sine = Dir.File("sine440.wav");
  ASSERT_EQ(Tool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", sine, "synth", "3", "sine", "440"}).ExitCode, 0);
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->LoadFile(sine, 7));
  RebuildShownChannels();

  MoveTo(MainForm->WorkPanel->ClientToScreen({40, MainForm->WorkPanel->Height() - 40}));
  Xdo({"click", "1"}, 150);
  Xdo({"key", "--clearmodifiers", "F6"}, 250);
  ASSERT_TRUE(PumpUntil([] { return StepSeqForm && StepSeqForm->Visible(); })) << "F6 shows the rack";
  TStepSeqForm& rack = *StepSeqForm;
  rack.Refresh();
  PumpFor(200);
  const TRackRow* row = rack.PlaceOf(c->Index);
  ASSERT_NE(row, nullptr);
  MoveTo(rack.Rows->ClientToScreen({(row->Name.Left + row->Name.Right) / 2,
                                    (row->Name.Top + row->Name.Bottom) / 2 - rack.ScrollY}));
  const bool shownBefore = PluginFormOf(c) && PluginFormOf(c)->Visible();
  Xdo({"click", "1"}, 200);
  ASSERT_FALSE(shownBefore) << "the window was shown before the click";
  ASSERT_TRUE(PumpUntil([c] { return PluginFormOf(c) && PluginFormOf(c)->Visible(); })) << "the click opens the window";
  TPluginForm& w = *PluginFormOf(c);
  ASSERT_TRUE(w.PitchWheel->Visible());
  EXPECT_EQ(w.TopPanel->Height(), 67) << "45 at 144 dpi";

  // Ten wheel notches up over RANGE: 2 becomes 12.
  MoveTo(Centre(w.PitchRangeSelect));
  for (int32_t i = 0; i < 10; ++i) Xdo({"click", "4"}, 40);
  ASSERT_TRUE(PumpUntil([&] { return c->Block.PitchRange == 12; })) << w.PitchRangeSelect->Value();
  EXPECT_EQ(w.PitchWheel->Max(), 1200);

  // A drag up turns PITCH to its stop.
  const TPoint knob = Centre(w.PitchWheel);
  MoveTo(knob);
  Xdo({"mousedown", "1"});
  for (int32_t dy = 20; dy <= 600; dy += 20) MoveTo({knob.X, knob.Y - dy});
  Xdo({"mouseup", "1"}, 200);
  EXPECT_EQ(c->Pitch, 1200);
  EXPECT_EQ(w.PitchWheel->Value(), 1200);

  // Enter plays the channel's note for a beat; the sine sounds an octave up.
  Recorded.Attach();
  PumpFor(200);
  Recorded.Take();
  Xdo({"key", "Return"}, 50);
  PumpFor(1200);
  const std::vector<int16_t> played = Recorded.Take();
  TRecordedOutput::Detach();
  ASSERT_FALSE(played.empty());
  ASSERT_TRUE(std::any_of(played.begin(), played.end(), [](int16_t s) { return s != 0; })) << "the note sounded";
  EXPECT_NEAR(Pitch(played), 880.0, 8.8);
}

}  // namespace
}  // namespace kw
