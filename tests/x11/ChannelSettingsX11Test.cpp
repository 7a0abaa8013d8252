// A sampler channel's window on a real display (the test command's Xvfb at 144 dpi): the
// channel's button in the rack opens it, xdotool's wheel sets the pitch knob range to 12 and a
// drag turns the pitch wheel to its stop; Enter then plays the channel's note on the null
// device, and aubiopitch hears the sox-made 440 Hz sine an octave up. The envelope page's views
// are read from a screenshot.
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
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickTabSelector.h"
#include "gui/controls/WAVScope.h"
#include "gui/base/QuickBtn.h"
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
  // The main window at 144 dpi with a sampler channel that plays the file, whose window a
  // click on its name in the rack (shown with F6) opens.
  TPublicChannel* OpenSamplerWindow(const std::string& file) {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    EXPECT_TRUE(test::ChooseNullOutputDevice());
    StartMainWindow();
    if (!MainForm) return nullptr;
    EXPECT_TRUE(AudioOutputOpen());
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
    TPublicChannel* c = AddChannel(-1, 0);
    if (!c || !c->LoadFile(file, 7)) return nullptr;
    RebuildShownChannels();

    MoveTo(MainForm->WorkPanel->ClientToScreen({40, MainForm->WorkPanel->Height() - 40}));
    Xdo({"click", "1"}, 150);
    Xdo({"key", "--clearmodifiers", "F6"}, 250);
    if (!PumpUntil([] { return StepSeqForm && StepSeqForm->Visible(); })) {
      ADD_FAILURE() << "F6 shows the rack";
      return nullptr;
    }
    TStepSeqForm& rack = *StepSeqForm;
    rack.Refresh();
    PumpFor(200);
    const TRackRow* row = rack.PlaceOf(c->Index);
    if (!row) return nullptr;
    MoveTo(rack.Rows->ClientToScreen({(row->Name.Left + row->Name.Right) / 2,
                                      (row->Name.Top + row->Name.Bottom) / 2 - rack.ScrollY}));
    const bool shownBefore = PluginFormOf(c) && PluginFormOf(c)->Visible();
    Xdo({"click", "1"}, 200);
    EXPECT_FALSE(shownBefore) << "the window was shown before the click";
    if (!PumpUntil([c] { return PluginFormOf(c) && PluginFormOf(c)->Visible(); })) {
      ADD_FAILURE() << "the click opens the window";
      return nullptr;
    }
    return c;
  }
  std::string Sine440(const char* volume = "1") {
    const std::string sine = Dir.File("sine440.wav");
    EXPECT_EQ(
        Tool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", sine, "synth", "3", "sine", "440", "vol", volume})
            .ExitCode,
        0);
    return sine;
  }
  test::TTempDir Dir;
  TRecordedOutput Recorded;
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(X11ChannelSettings, TheRangeAndADraggedPitchWheelMoveTheSampleAnOctaveUp) {
  TPublicChannel* c = OpenSamplerWindow(Sine440());
  ASSERT_NE(c, nullptr);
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

// The envelope page: the view of the volume envelope on the sheet's dark colour; a click on
// "Panning" leaves only the LFO and its view; an attack dragged longer on the view fades the
// played note in, as sox measures.
TEST_F(X11ChannelSettings, TheEnvelopePageShowsItsViewsAndPanningHidesTheEnvelope) {
  if (!HasTool("xwd") || !HasTool("convert")) GTEST_SKIP() << "xwd or ImageMagick is missing";
  TPublicChannel* c = OpenSamplerWindow(Sine440());
  ASSERT_NE(c, nullptr);
  TPluginForm& w = *PluginFormOf(c);
  ASSERT_EQ(w.VisibleSheet(), psSmp);
  Xdo({"key", "--clearmodifiers", "Right"}, 250);
  ASSERT_TRUE(PumpUntil([&] { return w.VisibleSheet() == psIns; })) << "Right shows the envelope page";
  PumpFor(300);
  // Inside the frames, right of the shapes, which take the left part of each view.
  auto inside = [](TControl* view) {
    return view->ClientToScreen({view->Width() - 8, 8});
  };
  const TPoint env = inside(w.EnvVisual), lfo = inside(w.LFOVisual);
  EXPECT_EQ(RootPixel("envelope-page", env.X, env.Y), 0x191F23u);
  EXPECT_EQ(RootPixel("envelope-page", lfo.X, lfo.Y), 0x191F23u);

  TQuickBtn* panning = w.EnvTargetSelect->GetBtn(0);
  ASSERT_NE(panning, nullptr);
  MoveTo(Centre(panning));
  Xdo({"click", "1"}, 300);
  ASSERT_TRUE(PumpUntil([&] { return w.EnvTarget() == 0; })) << "the click picks Panning";
  PumpFor(300);
  EXPECT_FALSE(w.EnvPanel->Visible());
  EXPECT_NE(RootPixel("panning", env.X, env.Y), 0x191F23u) << "the envelope view is gone";
  EXPECT_EQ(RootPixel("panning", lfo.X, lfo.Y), 0x191F23u);

  // Back on "Volume", a drag up from the attack part of the view lengthens the attack, which
  // turns the envelope on: the played note fades in.
  MoveTo(Centre(w.EnvTargetSelect->GetBtn(1)));
  Xdo({"click", "1"}, 300);
  ASSERT_TRUE(PumpUntil([&] { return w.EnvTarget() == 1 && w.EnvPanel->Visible(); }));
  PumpFor(200);
  ASSERT_GT(w.EnvVisualX[1], w.EnvVisualX[0]);
  const TPoint attack =
      w.EnvVisual->ClientToScreen({int32_t((w.EnvVisualX[0] + w.EnvVisualX[1]) / 2), w.EnvVisual->Height() / 2});
  const int32_t before = c->Sample->EnvLFO[1].EnvAttack;
  MoveTo(attack);
  Xdo({"mousedown", "1"});
  for (int32_t dy = 10; dy <= 120; dy += 10) MoveTo({attack.X, attack.Y - dy});
  Xdo({"mouseup", "1"}, 200);
  EXPECT_GT(c->Sample->EnvLFO[1].EnvAttack, before);
  EXPECT_EQ(w.EnvAWheel->Value(), c->Sample->EnvLFO[1].EnvAttack);
  ASSERT_NE(c->Sample->EnvLFO[1].EnvOn, 0) << "turning the attack turns the envelope on";

  Recorded.Attach();
  PumpFor(200);
  Recorded.Take();
  Xdo({"key", "Return"}, 50);
  PumpFor(1200);
  const std::vector<int16_t> played = Recorded.Take();
  TRecordedOutput::Detach();
  const auto onset = std::find_if(played.begin(), played.end(), [](int16_t v) { return v != 0; });
  ASSERT_NE(onset, played.end()) << "the note sounded";
  const size_t first = size_t(onset - played.begin()) / 2 * 2;
  const std::string wav = Dir.File("attack.wav");
  const std::string raw = Dir.File("attack.raw");
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(played.data() + first),
                                             std::streamsize((played.size() - first) * 2));
  ASSERT_EQ(Tool({"sox", "-t", "raw", "-r", std::to_string(MixingRate), "-e", "signed", "-b", "16", "-c", "2", raw, wav,
                  "remix", "1"})
                .ExitCode,
            0);
  // sox's RMS of the first 20 ms and of 20 ms a quarter second in.
  auto rms = [&](const char* start) {
    // sox writes its statistics to the error stream.
    const std::string out =
        Tool({"sh", "-c", "sox '" + wav + "' -n trim " + std::string(start) + " 0.02 stat 2>&1"}).Out;
    const size_t at = out.find("RMS     amplitude:");
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + 18));
  };
  const double early = rms("0"), later = rms("0.25");
  ASSERT_GT(later, 0.0);
  EXPECT_LT(early, later * 0.5) << early << " vs " << later;
}

// The sample page's view: the quiet sine drawn around the middle on the view's dark colour; a
// press on the view plays the sample at its root key until the button comes up.
TEST_F(X11ChannelSettings, TheSampleViewDrawsTheSampleAndAPressPlaysIt) {
  if (!HasTool("xwd") || !HasTool("convert")) GTEST_SKIP() << "xwd or ImageMagick is missing";
  TPublicChannel* c = OpenSamplerWindow(Sine440("0.3"));
  ASSERT_NE(c, nullptr);
  TPluginForm& w = *PluginFormOf(c);
  ASSERT_EQ(w.VisibleSheet(), psSmp);
  ASSERT_TRUE(w.WAVScope->Visible());
  ASSERT_TRUE(w.WAVScope->Enabled());
  PumpFor(300);
  THQWAVScope& view = *w.WAVScope;
  // Above the quiet sine, away from the marks at the top left: the background.
  const TPoint clear = view.ClientToScreen({view.Width() - 10, 10});
  EXPECT_EQ(RootPixel("sample-view", clear.X, clear.Y), 0x191F23u);
  // On the middle line: the waveform, light.
  const TPoint middle = view.ClientToScreen({view.Width() / 2, view.Height() / 2});
  const uint32_t wave = RootPixel("sample-view", middle.X, middle.Y);
  EXPECT_GT((wave >> 16) & 0xFF, 0x80u) << std::hex << wave;

  // A press plays the sample at its root key for as long as it is held.
  Recorded.Attach();
  PumpFor(200);
  Recorded.Take();
  MoveTo(middle);
  Xdo({"mousedown", "1"}, 50);
  PumpFor(1000);
  const std::vector<int16_t> held = Recorded.Take();
  Xdo({"mouseup", "1"}, 50);
  PumpFor(1200);
  Recorded.Take();
  PumpFor(300);
  const std::vector<int16_t> after = Recorded.Take();
  TRecordedOutput::Detach();
  ASSERT_TRUE(std::any_of(held.begin(), held.end(), [](int16_t s) { return s != 0; })) << "the press sounds";
  EXPECT_NEAR(Pitch(held), 440.0, 4.4);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t s) { return s == 0; })) << "the release ends it";
}

}  // namespace
}  // namespace kw
