// A Mackie Control surface on loopback ports: what it sends when linked, on its displays and
// strips, and what its controls do to the song's mixer.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/ChannelLoad.h"
#include "midi/MIDIDevice_MackieCU.h"
#include "midi/RemoteControlServices.h"
#include "midi/SurfaceFixture.h"
#include "support/TempDir.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"

namespace kw {
namespace {

using test::TBytes;

TBytes Mackie(std::initializer_list<uint8_t> body) {
  TBytes b = {0xF0, 0x00, 0x00, 0x66, 0x14};
  b.insert(b.end(), body);
  b.push_back(0xF7);
  return b;
}

TBytes LcdLine(uint8_t offset, const std::string& text) {
  TBytes b = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, offset};
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0xF7);
  return b;
}

std::string Padded(std::string text) {
  text.resize(55, ' ');
  return text;
}

bool Contains(const std::vector<TBytes>& sent, const TBytes& message) {
  return std::find(sent.begin(), sent.end(), message) != sent.end();
}

int32_t Volume(int32_t t) { return kMixerIDBase + (t << 22) + 0x1FC0; }
int32_t Pan(int32_t t) { return kMixerIDBase + (t << 22) + 0x1FC1; }

class MackieSurface : public test::SurfaceFixture {
 protected:
  void SetUp() override {
    OpenSurface(kMackieControllerType, "Mackie");
    Surface = dynamic_cast<TMIDIInDevice_MackieCU*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Surface, nullptr);
    ASSERT_NE(Surface->OutDevice, nullptr);
  }
  void Press(uint8_t note) { Play({0x90, note, 0x7F}); }
  void Release(uint8_t note) { Play({0x90, note, 0x00}); }
  // The upper LCD line after a pass.
  void Passes(int n) {
    for (int i = 0; i < n; ++i) Pass();
  }
  TMIDIInDevice_MackieCU* Surface = nullptr;
};

// Linking sends the set-up byte for byte; unlinking blanks the surface.
TEST_F(MackieSurface, LinkingSetsUpTheSurfaceAndUnlinkingBlanksIt) {
  std::vector<TBytes> sent = Take();
  std::vector<TBytes> expected = {Mackie({0x0C, 0x01}), Mackie({0x0B, 0x02}), Mackie({0x0A, 0x01})};
  for (uint8_t i = 0; i < 8; ++i) expected.push_back({0xD0, uint8_t(i * 16 + 15)});
  for (uint8_t i = 0; i < 8; ++i) expected.push_back(Mackie({0x20, i, 0x00}));
  std::string dots;
  for (int i = 0; i < 8; ++i) dots += "      .";
  expected.push_back(LcdLine(0x38, dots.substr(0, 55)));
  expected.push_back(Mackie({0x21, 0x00}));
  for (uint8_t i = 0; i < 8; ++i) expected.push_back(Mackie({0x20, i, 0x03}));
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(std::vector<TBytes>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  // Bank 1 on the assignment display, the pan rings centred.
  EXPECT_TRUE(Contains(sent, {0xB0, 0x4B, ' '}) && Contains(sent, {0xB0, 0x4A, '1'}));
  EXPECT_TRUE(Contains(sent, {0xB0, 0x30, 0x16}));
  Pass();
  sent = Take();
  EXPECT_TRUE(Contains(sent, LcdLine(0x00, Padded("Linked to Veldane 12 (12.0.0)"))));

  ClearMIDIDevices();
  sent = Take();
  for (uint8_t i = 0; i < 8; ++i) EXPECT_TRUE(Contains(sent, Mackie({0x20, i, 0x00}))) << int(i);
  // Both lines blank: only the characters shown before change.
  EXPECT_TRUE(Contains(sent, LcdLine(0x00, std::string(29, ' '))));
  EXPECT_TRUE(Contains(sent, LcdLine(0x38 + 6, std::string(43, ' '))));  // the points go
  for (uint8_t i = 0; i < 10; ++i) EXPECT_TRUE(Contains(sent, {0xB0, uint8_t(0x49 - i), ' '})) << int(i);
  EXPECT_TRUE(Contains(sent, {0xB0, 0x4B, ' '}) && Contains(sent, {0xB0, 0x4A, ' '}));
}

// The LCD sends the span that changed; the time code only the digits that changed, all of
// them again after a transport change; an idle console sends nothing.
TEST_F(MackieSurface, DisplaysSendOnlyWhatChanged) {
  Pass();
  std::vector<TBytes> sent = Take();
  const std::string code = "  101  000";
  for (uint8_t i = 0; i < 10; ++i) EXPECT_TRUE(Contains(sent, {0xB0, uint8_t(0x49 - i), uint8_t(code[i])})) << int(i);
  BroadcastText("Hello");
  Pass();
  EXPECT_TRUE(Contains(Take(), LcdLine(0x00, Padded("Hello").substr(0, 29))));  // over the link's message
  BroadcastText("Help");
  Pass();
  EXPECT_EQ(Take(), (std::vector<TBytes>{LcdLine(0x03, "p ")}));
  BroadcastText("Help");
  Pass();
  EXPECT_TRUE(Take().empty());
  // UTF-8 reaches the display as its character set: marks go, what it lacks is a blank.
  EXPECT_EQ(DisplayTextOfUtf8("Caf\xC3\xA9 \xCE\xA9!"), "Caf\xE9  !");
  BroadcastText("Caf\xC3\xA9 \xCE\xA9!");
  Pass();
  EXPECT_EQ(Take(), (std::vector<TBytes>{LcdLine(0x00, "Cafe  !")}));
  Hooks.C = 24;
  Pass();
  EXPECT_EQ(Take(), (std::vector<TBytes>{{0xB0, 0x41, '2'}, {0xB0, 0x40, '4'}}));
  BroadcastTransport();
  Take();
  Pass();
  EXPECT_EQ(Take().size(), 10u);
  // The time display, with minutes over an hour, seconds and hundredths.
  EXPECT_EQ(TMIDIInDevice_MackieCU::TimeCodeText(true, 61, 5, 7), "  1010507 ");
  EXPECT_EQ(TMIDIInDevice_MackieCU::TimeCodeText(true, -3, 5, 7), "-   30507 ");
  EXPECT_EQ(TMIDIInDevice_MackieCU::TimeCodeText(true, int32_t(0x80000001), 0, 0), "-   00000 ");
  EXPECT_EQ(TMIDIInDevice_MackieCU::TimeCodeText(false, 1234, 3, 95), "23403  095");
}

// Faders, rings and meters of the strips; the idle console sends nothing.
TEST_F(MackieSurface, StripsShowFadersRingsAndMeters) {
  Pass();
  Take();
  struct TCase {
    int32_t Event, Norm;
    TBytes Message;
  };
  const TCase cases[] = {
      {Volume(1), 65536, {0xE0, 0x54, 0x7F}},
      {Volume(1), 0, {0xE0, 0x00, 0x00}},
      {Pan(2), 65536, {0xB0, 0x31, 0x5B}},
      {Pan(2), 32768, {0xB0, 0x31, 0x16}},
  };
  for (const TCase& c : cases) {
    ProcessEventValue(c.Event, c.Norm, REC_Apply | REC_Normalized);
    NotifyControllersMixerTrack(-1);
    Pass();
    EXPECT_TRUE(Contains(Take(), c.Message)) << std::hex << c.Event << " " << c.Norm;
  }
  FXTracks[1].Meter.Levels[0] = 1.0f;
  Pass();
  EXPECT_TRUE(Contains(Take(), {0xD0, 0x0D}));
  FXTracks[1].Meter.Levels[0] = 0.0f;
  Pass();
  EXPECT_TRUE(Contains(Take(), {0xD0, 0x00}));
  Pass();
  EXPECT_TRUE(Take().empty());
}

// Banks wrap over the 105 tracks; free controls show 64 free strips and the master slider.
TEST_F(MackieSurface, BanksWrapAndFreeControlsShowTheirStrips) {
  Press(48);  // bank 1 - 1
  Take();
  Press(46);  // 0 - 8 wraps to 97
  EXPECT_EQ(Take(), (std::vector<TBytes>{{0xB0, 0x4B, '9'}, {0xB0, 0x4A, '7'}}));
  EXPECT_EQ(Surface->Strips[7].Track, 104);
  Press(49);
  Press(49);
  EXPECT_EQ(Surface->Strips[7].Track, 1);  // bank 99: the last strips show tracks 0, 1

  Press(45);  // free controls
  Surface->SetBank(60);
  Pass();
  std::vector<int32_t> tracks;
  for (const TMackieStrip& s : Surface->Strips) tracks.push_back(s.Track);
  EXPECT_EQ(tracks, (std::vector<int32_t>{60, 61, 62, 63, 0, 1, 2, 3, 64}));
  EXPECT_EQ(Surface->Strips[8].Base + 7, 919);
  EXPECT_EQ(Surface->NamesLine.substr(0, 14), "  61     62   ");
  Take();
  Press(32);  // an unlinked free knob held: full ring
  Pass();
  EXPECT_TRUE(Contains(Take(), {0xB0, 0x30, 43}));
  Release(32);
  Pass();
  EXPECT_TRUE(Contains(Take(), {0xB0, 0x30, 0}));
}

// Faders set the full value at 16340 and up, through the smoothing's glide or at once.
TEST_F(MackieSurface, FadersReachTheirTrackAndTheEndsOfTheScale) {
  Press(51);  // smoothing off
  EXPECT_EQ(Surface->Smoothing, 0);
  Pass();
  EXPECT_TRUE(Contains(Take(), LcdLine(0x00, Padded("Control smoothing off"))));
  struct TCase {
    uint8_t Lsb, Msb;
    int32_t Norm;
  };
  for (const TCase& c : {TCase{0x54, 0x7F, 65536}, TCase{0x7F, 0x7F, 65536}, TCase{0, 0, 0}}) {
    Play({0xE0, c.Lsb, c.Msb});
    EXPECT_EQ(GetEventValueNorm16(Volume(1), kNoEvent, false), c.Norm);
  }
  Press(51);  // smoothing on: the glide takes the target
  Play({0xE1, 0x54, 0x7F});
  EXPECT_EQ(GetSmoothedEventValue(Volume(2), true), ProcessEventValue(Volume(2), 65536, REC_Normalized));
}

// V-pots turn relatively, a turn of 0 is nothing; a push in the sends assignment to a track
// that cannot take it changes nothing.
TEST_F(MackieSurface, VPotsTurnByTheirAcceleratedStep) {
  Press(51);  // smoothing off
  const int32_t centre = ProcessEventValue(Pan(1), 0, REC_ReadBack);
  ProcessEventValue(Pan(3), 16000, REC_Apply | REC_Normalized);
  Play({0xB0, 16, 64});  // a turn of 0: no reset to the centre
  Play({0xB0, 16, 0});
  EXPECT_EQ(ProcessEventValue(Pan(1), 0, REC_ReadBack), centre);
  Play({0xB0, 18, 64});
  EXPECT_NE(ProcessEventValue(Pan(3), 0, REC_ReadBack), centre);
  Play({0xB0, 16, 65});
  const int32_t left = ProcessEventValue(Pan(1), 0, REC_ReadBack);
  EXPECT_LT(left, centre);
  Play({0xB0, 16, 3});
  // Three steps turn once by 0.01 x 3^0.75.
  ApplyControllerValue(Pan(4), 1, 981, nullptr, 0.01 * std::pow(3.0, 0.75), 1, 0);
  EXPECT_EQ(ProcessEventValue(Pan(1), 0, REC_ReadBack) - left, ProcessEventValue(Pan(4), 0, REC_ReadBack) - centre);

  SelectedTrack = 0;  // the master sends to no insert
  Press(42);
  Take();
  Press(32);
  EXPECT_EQ(Surface->Message, "Cannot send to this track");
  EXPECT_FALSE(FXTracks[0].Sends[1].On);
}

// With the modifier held the editing notes are function keys only; note-offs are ignored;
// a jog button alone shows its state.
TEST_F(MackieSurface, ButtonsRunCommands) {
  Press(84);
  for (uint8_t note = 54; note <= 61; ++note) {
    Press(note);
    Release(note);
  }
  Release(84);
  std::vector<std::pair<int32_t, int32_t>> keys;
  for (int32_t k = 60; k <= 67; ++k) keys.insert(keys.end(), {{k, 2}, {k, 0}});
  EXPECT_EQ(Hooks.Commands, keys);
  EXPECT_EQ(Surface->Message.find("Cut"), std::string::npos);
  Hooks.Commands.clear();
  Press(54);
  EXPECT_EQ(Hooks.Commands, (std::vector<std::pair<int32_t, int32_t>>{{50, 2}}));
  EXPECT_EQ(Surface->Message, "Cut");

  Hooks.Commands.clear();
  Play({0x80, 93, 0x7F});
  EXPECT_TRUE(Hooks.Commands.empty());

  SetTempo(140.0, false);
  const int32_t tempo = SongTempoMilli;
  Press(65);
  EXPECT_EQ(Surface->Message, "\x7F~ Tempo: 140.000 BPM");
  EXPECT_EQ(SongTempoMilli, tempo);
  Play({0xB0, 60, 1});
  EXPECT_GT(SongTempoMilli, tempo);
  Release(65);
  SetTempo(140.0, false);
}

// A plugin that keeps the files the host hands it.
class TFileTakingPlugin : public test::TFakeEffect {
 public:
  intptr_t Dispatch(int32_t message, intptr_t index, intptr_t value) override {
    if (message == 18 && index == 0) Files.push_back(reinterpret_cast<const char*>(value));
    return 0;
  }
  std::vector<std::string> Files;
};

// The audio editor button opens the editor plugin in the selected track; without the
// plugin nothing takes the file.
TEST_F(MackieSurface, TheAudioEditorButtonOpensTheEditorPlugin) {
  SelectedTrack = 3;
  Press(85);
  EXPECT_EQ(Surface->Message, "Audio editor ready");
  EXPECT_TRUE(Contains(Take(), {0x90, 85, 0x7F}));  // echoed: its LED follows the finger
  EXPECT_EQ(OpenInEditorPlugin(true, "take.wav", 3, "Sondrel", "AudioLoggerTrack.tst"), 0);
  TPluginRack& rack = *MixerSlot(5, 2);
  auto plugin = std::make_unique<TFileTakingPlugin>();
  TFileTakingPlugin* editor = plugin.get();
  rack.Plugin = std::move(plugin);
  rack.PluginName = "Sondrel";
  EXPECT_EQ(OpenInEditorPlugin(true, "take.wav", 3, "Sondrel", "AudioLoggerTrack.tst"), 1);
  EXPECT_EQ(editor->Files, (std::vector<std::string>{"take.wav"}));
  rack.Plugin.reset();
}

// A message stays its time in refresh passes, longer while a fader is touched.
TEST_F(MackieSurface, MessagesGiveWayToTheNames) {
  Passes(50);
  BroadcastText("Saved");
  int passes = 0;
  while (passes < 100 && Surface->MessageCountdown != 0) {
    Pass();
    ++passes;
  }
  EXPECT_EQ(passes, 21);
  BroadcastText("Saved");
  Press(104);
  Passes(40);
  EXPECT_EQ(Surface->MessageCountdown, 21);
  Release(104);
  Passes(21);
  EXPECT_EQ(Surface->MessageCountdown, 0);
}

// Without a linked output the surface still acts and sends nothing.
TEST_F(MackieSurface, WithoutAnOutputInputActsAndNothingIsSent) {
  MIDIOutputOn = false;
  OpenMIDIOutputs(-1);
  ASSERT_EQ(Surface->OutDevice, nullptr);
  Take();
  Press(51);
  Play({0xE0, 0x54, 0x7F});
  Pass();
  EXPECT_EQ(GetEventValueNorm16(Volume(1), kNoEvent, false), 65536);
  EXPECT_TRUE(Take().empty());
}

// A saved song loads under the console: the strips show its names and levels, and what the
// faders change is what the song saves.
TEST_F(MackieSurface, TheConsoleShowsAndChangesTheSongAsSaved) {
  test::TTempDir dir;
  const std::string path = dir.Path() + "/song.kwp";
  SetMixerTrackName(2, "Drums");
  ProcessEventValue(Volume(2), 65536, REC_Apply | REC_Normalized);
  ASSERT_EQ(KwPSaveToFile(path, kwpProject, nullptr, false), kKwPDone);
  Restore();
  Pass();
  Take();
  ASSERT_EQ(KwPLoadFromFile(path, kwpProject, nullptr), kKwPDone);
  NotifyControllersMixerChanged();
  Pass();
  const std::vector<TBytes> sent = Take();
  EXPECT_TRUE(Contains(sent, {0xE1, 0x54, 0x7F}));
  EXPECT_EQ(Surface->NamesLine.substr(7, 7), "Drums  ");
  Press(51);  // smoothing off
  Play({0xE1, 0x00, 0x00});
  ASSERT_EQ(KwPSaveToFile(path, kwpProject, nullptr, false), kKwPDone);
  ProcessEventValue(Volume(2), 65536, REC_Apply | REC_Normalized);
  ASSERT_EQ(KwPLoadFromFile(path, kwpProject, nullptr), kKwPDone);
  EXPECT_EQ(GetEventValueNorm16(Volume(2), kNoEvent, false), 0);
}

// Window-side buttons: mute, solo and select act on the strip's track.
TEST_F(MackieSurface, StripButtonsMuteSoloAndSelect) {
  Press(16);
  EXPECT_FALSE(FXTracks[1].Enabled);
  Pass();
  EXPECT_TRUE(Contains(Take(), {0x90, 16, 0x7F}));
  Press(16);
  EXPECT_TRUE(FXTracks[1].Enabled);
  Press(26);
  EXPECT_EQ(SelectedTrack, 3);
  Pass();
  EXPECT_TRUE(Contains(Take(), {0x90, 26, 0x7F}));
}

}  // namespace
}  // namespace kw
