// The host object as plugins call it: the probe plugin (support/plugins/ProbePlugin) makes
// each call from its own code through the host table, with its holder as Sender.
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ProbePlugin.h"
#include "audio/WAVFiles.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/MixVoice.h"
#include "engine/MixerRouting.h"
#include "engine/PluginHolderFixture.h"
#include "engine/PluginHostHooks.h"
#include "midi/MIDIDevices.h"
#include "midi/RemoteControlServices.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"

namespace kw {
namespace {

using test::PluginHolderFixture;

// The editors as message 17 sees them: a piano roll showing one channel with a selection.
class TPianoRollHooks : public TModelHooks {
 public:
  // The channel of -1 means that no channel is shown until a test sets one. Start and End are song
  // ticks.
  int32_t Channel = -1, Start = 0, End = 0;
  int32_t PianoRollChannel() override { return Channel; }
  bool EditorTimeSelection(TEditorKind kind, int32_t& start, int32_t& end) override {
    // For other editors the caller's start and end stay untouched, and false says there is no
    // selection.
    if (kind != ekPianoRoll) return false;
    start = Start;
    end = End;
    return true;
  }
};

// The windows' side, recording; one call throws to show that no error crosses the table.
class TRecordingHostHooks : public TPluginHostHooks {
 public:
  std::vector<std::string> Calls;
  // The text is looked for in the debug log later, which shows that the error was caught on the
  // host's side and recorded.
  void EnableMIDIOutput() override { throw std::runtime_error("window gone"); }
  void OpenRenderDialog(const std::string& name) override { Calls.push_back("render " + name); }
  void ShowRemoteControlDialog(int32_t id) override { Calls.push_back("remote " + std::to_string(id)); }
  void ShowGenericLinkDialog(int32_t id) override { Calls.push_back("link " + std::to_string(id)); }
};

// The user's answers to the name dialog.
class TNamingQuestions : public TUserQuestions {
 public:
  bool EditText(const std::string& caption, std::string& text) override {
    // The offered text must be noted before it is overwritten, since text is both input and
    // output.
    Asked = caption + ":" + text;
    text = "Renamed";
    return true;
  }
  std::string Asked;
};

// Sets up one channel with the probe generator loaded and gives the tests short ways to make it
// call the host. A step's first number picks the host call, where 0 is the general message call
// with an id, an index and a value. Other calls read the same integer places, and the floats at
// the end, in their own way. Pointers travel as intptr_t.
class HostCalls : public PluginHolderFixture {
 protected:
  void SetUp() override {
    PluginHolderFixture::SetUp();
    Install("Probe.so", "Generators", "Probe");
    // The same library is installed a second time as an effect, so tests can load it into a mixer
    // slot and compare what a slot and a channel get from the same message.
    Install("Probe.so", "Effects", "Probe");
    Channel = AddChannel(-1, 0);
    ASSERT_EQ(Channel->LoadPlugin(ID("Probe", pidNativeGenerator)), 0);
    // These lists and the log are global, so they are emptied after loading; what a test finds
    // there comes from its own calls.
    MissingPluginNames.clear();
    ClearDebugLog();
    SavedPattern = CurrentPattern;
  }
  void TearDown() override {
    // The hook objects are locals of the test bodies and are already gone here, so both pointers
    // are dropped before any of the resets below could call through them.
    SetPluginHostHooks(nullptr);
    SetModelHooks(nullptr);
    // What the calls changed of the song goes back to a new project's.
    ResetProjectSettings();
    CurrentPattern = SavedPattern;
    ControllerLinks.clear();
    InternalLinks.clear();
    MissingPluginNames.clear();
    MissingFileNames.clear();
    MIDIOutputOn = false;
    PluginHolderFixture::TearDown();
  }

  // A call the holder's probe makes.
  static intptr_t Call(const TDSPPlugin& holder, KwProbeStep step) {
    auto call = reinterpret_cast<KwProbeCallFn>(DynLibSymbol(holder.LibHandle, "KwProbeCall"));
    // A result of -1 also stands for a probe that lacks the exported function. The step lives on
    // this call's stack frame, so it is valid just until the probe returns.
    return call ? call(&step) : -1;
  }
  intptr_t Message(int32_t id, intptr_t index, intptr_t value, const TDSPPlugin* holder = nullptr) {
    // Without a holder the channel's generator is the sender; passing a mixer slot makes its
    // effect the sender instead.
    return Call(holder ? *holder : *Channel, {0, id, index, value, 0, 0, {}});
  }
  static double DoubleOf(intptr_t bits) { return std::bit_cast<double>(static_cast<int64_t>(bits)); }
  // A float comes back as raw bits in the low 32 bits of the result, so the value is narrowed
  // before the cast; converting the number itself would give a different value.
  static float FloatOf(intptr_t bits) { return std::bit_cast<float>(static_cast<int32_t>(bits)); }

  TPublicChannel* Channel = nullptr;
  int32_t SavedPattern = 0;
};

TEST_F(HostCalls, TheHostRecordAndItsTexts) {
  const TarloPlugHost* host = PluginHost->Api();
  EXPECT_EQ(host->HostVersion, 12000000);
  EXPECT_EQ(host->HostFlags, 0);
  ProjectSettings.Title = "Sch\xC3\xB6n";
  ProjectSettings.Author = "An";
  const auto* title = reinterpret_cast<const char16_t*>(Message(61, 0, 0));
  // The project keeps UTF-8 and the plugin gets UTF-16: the two bytes C3 B6 arrive as the single
  // character U+00F6.
  EXPECT_EQ(std::u16string(title), u"Sch\u00F6n");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Message(61, 1, 0))), u"An");
  ProjectSettings.Title.assign(400, 'x');
  // A title of 400 characters is cut to 260, and the text still ends in a zero, or the string
  // built here would be longer.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Message(61, 0, 0))).size(), 260u);
  EXPECT_EQ(Message(62, 0, 0), 0);  // beyond the messages
}

TEST_F(HostCalls, VoiceInformation) {
  TMixVoice v;
  v.Channel = Channel;
  v.Params[npGain] = 1.0f;
  v.Layer = 3;
  v.Release = 0.25f;
  v.Start = 40;
  v.End = 100;
  v.Flags = 0x40;
  const intptr_t voice = reinterpret_cast<intptr_t>(&v);
  auto info = [&](int32_t kind, intptr_t value = 0) { return Call(*Channel, {6, 0, voice, kind, value, 0, {}}); };
  // The engine's gain of 1.0 is reported as 0.78125, which is 100/128.
  EXPECT_EQ(FloatOf(info(3)), 0.78125f);
  // The end at tick 100 is reported as length -1, whereas an open voice, checked next, gives its
  // end minus its start of 40.
  EXPECT_EQ(info(1), -1);
  v.End = kOpenUntilNoteOff;
  EXPECT_EQ(info(1), kOpenUntilNoteOff - 40);
  EXPECT_EQ(info(2), 3);
  EXPECT_EQ(FloatOf(info(4)), 0.25f);
  EXPECT_EQ(FloatOf(info(5)), 1.5f);
  // Kind 6 sets rather than reads: value 1 switches on the voice's ScalePluginGain, and the result
  // is 0.
  EXPECT_EQ(info(6, 1), 0);
  EXPECT_TRUE(v.ScalePluginGain);
  TarloVoiceInfo record{};
  // Kind 7 fills a whole record in one call; its length, layer and velocity must agree with the
  // single queries above.
  EXPECT_EQ(info(7, reinterpret_cast<intptr_t>(&record)), 0);
  EXPECT_EQ(record.Length, kOpenUntilNoteOff - 40);
  EXPECT_EQ(record.Layer, 3);
  EXPECT_EQ(record.Velocity, 0.78125f);
  EXPECT_EQ(record.Flags, 1);
  EXPECT_EQ(info(99), 0);
  v.Params[npGain] = 0;
  EXPECT_EQ(FloatOf(info(3)), 0.0f);

  v.PluginHandle = 7;
  // With 1 the voice is finished but keeps the plugin's handle 7; the same call with 0 also drops
  // the handle to -1.
  Call(*Channel, {5, 0, voice, 1, 0, 0, {}});
  EXPECT_EQ(v.Stage, vsFinished);
  EXPECT_EQ(v.End, kNoTick);
  EXPECT_EQ(v.PluginHandle, 7);
  Call(*Channel, {5, 0, voice, 0, 0, 0, {}});
  EXPECT_EQ(v.PluginHandle, -1);
}

TEST_F(HostCalls, PositionsInBarsStepsAndUnits) {
  // 96 PPQ, 4/4: 384 ticks a bar, 24 a step.
  const struct {
    // Bars round down, so steps and ticks never turn negative: tick -1 is bar -1, step 15, tick
    // 23, as -384 + 15 * 24 + 23 = -1. In the same way -385 falls into bar -2.
    int32_t Tick, Bar, Step, Ticks;
  } cases[] = {{-1, -1, 15, 23}, {0, 0, 0, 0}, {385, 1, 0, 1}, {-384, -1, 0, 0}, {-385, -2, 15, 23}};
  for (const auto& c : cases) {
    // The nines show up in the checks if the host leaves a place unwritten.
    int32_t out[3] = {9, 9, 9};
    Message(16, reinterpret_cast<intptr_t>(out), c.Tick);
    EXPECT_EQ(out[0], c.Bar) << c.Tick;
    EXPECT_EQ(out[1], c.Step) << c.Tick;
    EXPECT_EQ(out[2], c.Ticks) << c.Tick;
  }

  SetTempo(120, false);
  PlayState = 0;
  // At 120 beats a minute and 96 ticks a beat, tick 192 is two beats or 1000 ms into the song.
  StoredSongPos = 192;
  const struct {
    int32_t Unit;
    double Offset, Result;
  } units[] = {{2, 0, 1000}, {0, 0, 2}, {1, 0, 1000}, {7, 5, 5}, {2, SamplesPerTick * 96, 1500}};
  for (const auto& u : units) {
    double value = u.Offset;
    Message(36, u.Unit, reinterpret_cast<intptr_t>(&value));
    EXPECT_NEAR(value, u.Result, 1e-9) << u.Unit;
  }
  EXPECT_EQ(Call(*Channel, {16, 0, 0, 0, 0, 0, {}}), 192);
  // Call 17 gives the same position as call 16, but as the bits of a double.
  EXPECT_EQ(DoubleOf(Call(*Channel, {17, 0, 0, 0, 0, 0, {}})), 192.0);
}

TEST_F(HostCalls, AMissingPluginColoursAChannelAndWarnsOnce) {
  TPluginRack* slot = MixerSlot(5, 0);
  ASSERT_EQ(slot->LoadPlugin(ID("Probe")), 0);
  const uint32_t slotColour = slot->Color;
  const std::string missing = "C:\\Plugins\\NotThere.dll";
  EXPECT_STREQ(reinterpret_cast<const char*>(Message(7, 1, reinterpret_cast<intptr_t>(missing.c_str()))), "");
  EXPECT_EQ(Channel->Color, 0x4040B0u);
  // The second report of the same file comes from an effect slot: the slot keeps its colour, and
  // the name is not listed again.
  Message(7, 1, reinterpret_cast<intptr_t>(missing.c_str()), slot);
  EXPECT_EQ(slot->Color, slotColour);
  EXPECT_EQ(MissingPluginNames, std::vector<std::string>{"NotThere"});

  // Without bit 0 nothing is reported; a plugin that is there is found.
  Channel->Color = 1;
  Message(7, 0, reinterpret_cast<intptr_t>("Other.dll"));
  EXPECT_EQ(Channel->Color, 1u);
  EXPECT_EQ(MissingPluginNames.size(), 1u);
  // The lookup goes by the bare name: folder, letter case and the .DLL ending are ignored, so this
  // path finds the installed Probe.so.
  const std::string found = reinterpret_cast<const char*>(Message(7, 1, reinterpret_cast<intptr_t>("c:\\x\\probe.DLL")));
  EXPECT_NE(found.find("/Plugins/Tarlo/Effects/Probe/Probe.so"), std::string::npos) << found;
  EXPECT_EQ(Channel->Color, 1u);
}

TEST_F(HostCalls, ParameterEventsAreDeletedUpTo7FFFAndLinksStay) {
  const int32_t base = Channel->ParamEventIDBase();
  TCtrlRecChannel* ctrl = PatternCtrlChannel(1, true);
  ctrl->AddValue(0, base, 1 << 20);
  // The largest offset that still belongs to this holder; the next event, one ID higher, must
  // survive even though the range asked for below reaches 0x10000.
  ctrl->AddValue(10, base + 0x7FFF, 5);
  ctrl->AddValue(20, base + 0x8000, 6);  // the next holder's ID
  ctrl->AddValue(30, base + 3, 1 << 20);
  ControllerLinks.clear();
  auto link = NewRemoteControl(4);
  // Parameter 1 lies in the range deleted below, so this link shows that deleting events does not
  // take links with it.
  link->EventID = base + 1;
  ControllerLinks.push_back(std::move(link));
  Channel->SetTweakedParam(2);

  // 54 converts the stored integers of parameters 3..3 to floats.
  Message(54, 3, 3);
  // The two deletions leave parameter 3 out, so its converted event stays beside the one of the
  // next holder.
  Message(8, 0, 2);
  Message(8, 4, 0x10000);
  ASSERT_EQ(ctrl->Count, 2);
  EXPECT_EQ(ctrl->GetEventAtPos(0)->Id, base + 0x8000);
  EXPECT_EQ(ctrl->GetEventAtPos(1)->Id, base + 3);
  EXPECT_EQ(FloatOf(ctrl->GetEventAtPos(1)->Value), 1.0f);
  EXPECT_EQ(Channel->TweakedParam, -1);
  ASSERT_EQ(ControllerLinks.size(), 1u);

  // 25 removes the links of a range.
  Message(25, 0, 0x10000);
  EXPECT_TRUE(ControllerLinks.empty());
  // Patterns are global, so pattern 1 is emptied again for the other tests that write to it.
  ResetPattern(1);
}

TEST_F(HostCalls, NotesFromAPluginAreClampedAndCut) {
  TPianoRollHooks editors;
  // The messages carry no channel number, so the notes' channel and the range 100 to 200 come from
  // these hooks.
  editors.Channel = Channel->Index;
  editors.Start = 100;
  editors.End = 200;
  SetModelHooks(&editors);
  CurrentPattern = 1;
  struct {
    TarloNoteList Head;
    TarloNoteItem More[4];
  } list{};
  list.Head.Count = 5;
  TarloNoteItem* n = list.Head.Notes;
  // Positions count from the selection's start: 50 lands at 150, and the length of 100 is cut to
  // the 50 ticks left before 200.
  n[0] = {50, 100, -64, {}, 2.0f, 130, 3, 2000, 1.0f, -1.0f};     // cut to the selection's end
  n[1] = {0, 0, 0, {}, 0.5f, 60, 0, 0, 0, 0};                     // no length: skipped
  n[2] = {10, -5, 0, {}, 0.5f, 60, 0, 0, 0, 0};                   // negative: skipped
  n[3] = {0, 10, 63, {}, 0.5f, -3, 0, -2000, 0.5f, 0.0f};
  n[4] = {200, 10, 0, {}, 0.5f, 60, 0, 0, 0, 0};                  // starts at the end: skipped
  list.Head.Flags = 2;
  Message(17, 0, reinterpret_cast<intptr_t>(&list));
  TNoteRecChannel* notes = PatternNoteChannel(1, false);
  ASSERT_NE(notes, nullptr);
  ASSERT_EQ(notes->Count, 2);
  // Events are ordered by position, not by place in the list: n[3] at tick 100 comes first, n[0]
  // at 150 second.
  const auto* a = reinterpret_cast<const TNoteEvent*>(notes->GetEventAtPos(0));
  const auto* b = reinterpret_cast<const TNoteEvent*>(notes->GetEventAtPos(1));
  EXPECT_EQ(a->Pos, 100);
  EXPECT_EQ(a->Length, 10);
  EXPECT_EQ(a->Id(), Channel->HolderID() + 0x4000);
  // Pan moves from -64..63 to 0..127, so 63 gives 127. Velocity 0.5 becomes 64 of 128, and the mod
  // value 0.5 becomes 128 + 64 = 192.
  EXPECT_EQ(a->Pan, 127);
  EXPECT_EQ(a->Velocity, 64);
  EXPECT_EQ(a->Key, 0);
  EXPECT_EQ(a->FinePitch, 0);
  EXPECT_EQ(a->ModX, 192);
  EXPECT_EQ(a->ModY, 128);
  EXPECT_EQ(b->Pos, 150);
  EXPECT_EQ(b->Length, 50);
  EXPECT_EQ(b->Pan, 0);
  // The velocity of 2.0 is held to 128, the same as full scale 1.0 would give.
  EXPECT_EQ(b->Velocity, 128);
  EXPECT_EQ(b->Key, 124);
  EXPECT_EQ(b->FinePitch, 240);
  EXPECT_EQ(b->ModX, 255);  // +1.0 is the top of the lane, not a wrapped 0
  EXPECT_EQ(b->ModY, 0);
  EXPECT_EQ(b->FlagsByte, 3);
  EXPECT_EQ(b->Release, 64);

  // Flag bit 0 replaces the channel's notes in the range.
  list.Head.Flags = 3;
  list.Head.Count = 1;
  n[0] = {0, 5, 0, {}, 0.5f, 60, 0, 0, 0, 0};
  Message(17, 0, reinterpret_cast<intptr_t>(&list));
  // Both earlier notes, at 100 and 150, lie inside the selection and go; the new note at offset 0
  // is the one left.
  ASSERT_EQ(notes->Count, 1);
  EXPECT_EQ(reinterpret_cast<const TNoteEvent*>(notes->GetEventAtPos(0))->Pos, 100);
  ResetPattern(1);
}

TEST_F(HostCalls, SampleInformation) {
  TarloSampleInfo info;
  // The fill makes untouched fields recognisable: what still reads 0x55 afterwards was not written
  // by the host.
  std::memset(&info, 0x55, sizeof info);
  info.Size = 100;
  // The cast to TDSPPlugin comes first because an intptr_t carries no type: turning a derived
  // pointer straight into an integer could give a different address from that of its base part.
  Call(*Channel, {23, 0, reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(Channel)),
                  reinterpret_cast<intptr_t>(&info), 0, 0, {}});
  EXPECT_EQ(info.Data, nullptr);
  EXPECT_EQ(info.Length, 0);
  EXPECT_EQ(info.LoopStart, -1);
  EXPECT_EQ(info.LoopEnd, 0x7FFFFFFF);
  EXPECT_EQ(info.RateFactor, 1.0);
  EXPECT_EQ(info.RegionCount, 0);
  EXPECT_EQ(info.Channels, 2);
  EXPECT_EQ(info.SampleType, 0x55555555);  // past the 100 bytes the record holds

  TWAVSample& s = *Channel->Sample;
  s.SetFormatInfo(2, kSampleInt16);
  ASSERT_TRUE(s.SetLength(1000, true));
  s.SampleRate = 22050;
  TWAVRegion region;
  region.RegionStart = 10;
  region.RegionEnd = 20;
  region.RegionName = "Hit";
  s.Regions.push_back(region);
  TarloSampleInfo full{};
  full.Size = KW_SAMPLE_INFO_SIZE;
  // The caller states the format it wants in the record before the call, and the host leaves these
  // two fields as asked.
  full.Channels = 1;
  full.SampleType = 1;
  const intptr_t c = reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(Channel));
  Call(*Channel, {23, 0, c, reinterpret_cast<intptr_t>(&full), 0, 0, {}});
  EXPECT_EQ(full.Data, s.Data);
  EXPECT_EQ(full.Length, 1000);
  EXPECT_EQ(full.Channels, 1);
  EXPECT_EQ(full.SampleType, 1);
  // The factor is the sample's own rate over the mixer's: 22050 / 44100 = 0.5.
  EXPECT_EQ(full.RateFactor, 0.5);
  EXPECT_EQ(full.RegionCount, 1);
  int32_t length = 0;
  EXPECT_EQ(reinterpret_cast<void*>(Call(*Channel, {14, 0, c, reinterpret_cast<intptr_t>(&length), 0, 0, {}})), s.Data);
  EXPECT_EQ(length, 1000);
  // Asking for another format in the record must not convert the channel's own sample, which stays
  // 16-bit stereo.
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.SampleType, kSampleInt16);
  TarloSampleRegion r{};
  // This one goes straight through the host's function table instead of through the probe.
  PluginHost->Api()->Ops->GetSampleRegion(PluginHost->Api(), c, 0, &r);
  EXPECT_EQ(r.Start, 10);
  EXPECT_STREQ(r.Name, "Hit");
}

TEST_F(HostCalls, SendAndTrackBuffers) {
  float buffers[3][8] = {};
  FXTracks[103].Buffer = buffers[0];
  FXTracks[0].Buffer = buffers[1];
  FXTracks[6].Buffer = buffers[2];
  FXTracks[103].Activity = 0;
  // Send indexes are negative and count back from the last track: the track is 104 + index, so -1
  // is 103 and -104 is 0.
  EXPECT_EQ(reinterpret_cast<float*>(Call(*Channel, {20, 0, -1, 0, 0, 0, {}})), buffers[0]);
  // Handing out a buffer marks its track as active, since the plugin is about to write sound into
  // it.
  EXPECT_EQ(FXTracks[103].Activity, 2);
  EXPECT_EQ(reinterpret_cast<float*>(Call(*Channel, {20, 0, -104, 0, 0, 0, {}})), buffers[1]);
  // Zero, positive indexes and anything below -104 name no send track and must give null instead
  // of a pointer outside the array.
  for (intptr_t index : {0, 1, -105, -1000})
    EXPECT_EQ(Call(*Channel, {20, 0, index, 0, 0, 0, {}}), 0) << index;
  Channel->MixerTrack = 5;
  // Here the index is an offset from the channel's own mixer track: 5 + 1 = 6.
  EXPECT_EQ(reinterpret_cast<float*>(Call(*Channel, {26, 0, 1, 0, 0, 0, {}})), buffers[2]);
  EXPECT_EQ(reinterpret_cast<float*>(Call(*Channel, {26, 0, 500, 0, 0, 0, {}})), buffers[0]);  // held to 103
  for (float* b : {buffers[0], buffers[1], buffers[2]}) (void)b;
  // The tracks are global and the buffers are on this stack, so the pointers must not outlive the
  // test.
  FXTracks[103].Buffer = FXTracks[0].Buffer = FXTracks[6].Buffer = nullptr;
}

TEST_F(HostCalls, RoutingSeenFromASlot) {
  ClearRouteFlags();
  Route(1, 5);
  Route(2, 5);
  Route(5, 0);
  Route(5, 7);
  // The routes alone are not enough: the input lists that the messages read are built from them
  // here.
  RebuildInputRoutingMap();
  TPluginRack* slot = MixerSlot(5, 0);
  ASSERT_EQ(slot->LoadPlugin(ID("Probe")), 0);
  // Index 0 counts a slot's inputs, tracks 1 and 2, and index 1 its outputs, tracks 0 and 7. The
  // channel below has no inputs and may choose among 103 outputs.
  EXPECT_EQ(Message(50, 0, 0, slot), 2);
  EXPECT_EQ(Message(50, 1, 0, slot), 2);
  EXPECT_EQ(Message(50, 1, 0), 103);
  EXPECT_EQ(Message(50, 0, 0), 0);
  TarloTrackInfo info{};
  SetMixerTrackName(2, "Drums");
  EXPECT_EQ(Message(51, 1, reinterpret_cast<intptr_t>(&info), slot), 1);
  EXPECT_EQ(info.Index, 2);
  EXPECT_STREQ(info.UserName, "Drums");
  EXPECT_STREQ(info.DisplayName, "Drums");
  // Two inputs have indexes 0 and 1, so 2 is past the end and gives 0.
  EXPECT_EQ(Message(51, 2, reinterpret_cast<intptr_t>(&info), slot), 0);
  EXPECT_EQ(Message(52, 1, reinterpret_cast<intptr_t>(&info), slot), 1);
  EXPECT_EQ(info.Index, 7);
  EXPECT_STREQ(info.DisplayName, "Insert 7");
  Channel->MixerTrack = 3;
  // For a generator the targets are relative to its track: 3 + 2 = 5. Index 101 would be track
  // 104, beyond the last one, 103.
  EXPECT_EQ(Message(52, 2, reinterpret_cast<intptr_t>(&info)), 1);
  EXPECT_EQ(info.Index, 5);
  EXPECT_EQ(Message(52, 101, reinterpret_cast<intptr_t>(&info)), 0);

  float in1[4] = {}, out7[4] = {};
  FXTracks[1].Buffer = in1;
  FXTracks[7].Buffer = out7;
  TarloInputInfo input{};
  Call(*slot, {36, 0, 0, reinterpret_cast<intptr_t>(&input), 0, 0, {}});
  EXPECT_EQ(input.Buffer, in1);
  // Past the last input the buffer is set to null, which also replaces the pointer left from the
  // call before.
  Call(*slot, {36, 0, 2, reinterpret_cast<intptr_t>(&input), 0, 0, {}});
  EXPECT_EQ(input.Buffer, nullptr);
  TarloTargetRequest request{};
  Call(*slot, {37, 0, 5, reinterpret_cast<intptr_t>(&request), 0, 0, {}});  // beyond: the last
  EXPECT_EQ(request.Buffer, out7);
  EXPECT_EQ(FXTracks[7].Activity, 2);
  // Held by the call until the release: another thread cannot take it meanwhile.
  const auto otherThreadTakes = [] {
    bool took = false;
    std::thread([&took] {
      // The attempt needs its own thread: a lock already held by the calling thread may let that
      // thread in again, or may not be tried by it at all.
      took = FXTracks[7].Lock.try_lock();
      if (took) FXTracks[7].Lock.unlock();
    }).join();
    return took;
  };
  EXPECT_FALSE(otherThreadTakes());
  // Bit 0 turns the same call from taking the target into releasing it.
  request.Flags = 1;
  Call(*slot, {37, 0, 5, reinterpret_cast<intptr_t>(&request), 0, 0, {}});
  Call(*slot, {37, 0, 5, reinterpret_cast<intptr_t>(&request), 0, 0, {}});  // nothing held: nothing left
  ASSERT_TRUE(otherThreadTakes());
  FXTracks[1].Buffer = FXTracks[7].Buffer = nullptr;
}

TEST_F(HostCalls, NoErrorCrossesThePluginsFrames) {
  TRecordingHostHooks hooks;
  SetPluginHostHooks(&hooks);
  for (int32_t reserved : {25, 38, 39, 40, 41}) {
    EXPECT_EQ(Call(*Channel, {reserved, 0, 0, 0, 0, 0, {}}), 0);
    // Each reserved call is made twice to show that the repeat adds no second line to the log.
    EXPECT_EQ(Call(*Channel, {reserved, 0, 0, 0, 0, 0, {}}), 0);
  }
  MIDIOutputOn = false;
  EXPECT_EQ(Message(4, 0, 0), 0);  // the window side throws
  EXPECT_EQ(Message(4, 0, 0), 0);
  const std::vector<std::string> log = DebugLogLines();
  // Five reserved calls and one failed message give six lines, although every one of them was made
  // twice.
  EXPECT_EQ(log.size(), 6u);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("window gone") != std::string::npos; }), 1);

  // A null name is replaced by "Untitled", so the dialog still gets a usable text.
  Message(60, 0, 0);
  Message(60, 0, reinterpret_cast<intptr_t>("Song"));
  Message(0, 2, 3);  // action 3 is the remote-control dialog only for plugins of version 0
  EXPECT_EQ(hooks.Calls, (std::vector<std::string>{"render Untitled", "render Song"}));
  Message(0, 2, 8);
  // The dialog is given the full event ID, the channel's base plus parameter 2, not the bare
  // parameter number.
  EXPECT_EQ(hooks.Calls.back(), "remote " + std::to_string(Channel->ParamEventIDBase() + 2));
  EXPECT_EQ(Message(18, 0, 15), 0);
}

TEST_F(HostCalls, DialogsAndPanLaws) {
  TNamingQuestions questions;
  TUserQuestions* previous = SetUserQuestions(&questions);
  char text[256] = "Old";
  EXPECT_EQ(Call(*Channel, {27, 0, 10, 20, reinterpret_cast<intptr_t>("Name"), reinterpret_cast<intptr_t>(text), {}}), 1);
  EXPECT_STREQ(text, "Renamed");
  EXPECT_EQ(questions.Asked, "Name:Old");
  // The answerer is a local, so the previous one goes back before the rest of the test runs.
  SetUserQuestions(previous);

  Box.Answers.push_back(IDYES);
  EXPECT_EQ(Message(19, reinterpret_cast<intptr_t>("Title|Body"), MB_YESNO), IDYES);
  ASSERT_EQ(Box.Shown.size(), 1u);

  float l1 = 0, r1 = 0, l2 = 0, r2 = 0;
  // Call 3 takes pan as an integer and call 31 as a float; 32 of 64 is the same position as 0.5,
  // so both must give equal gains, with the right side louder.
  Call(*Channel, {3, 0, reinterpret_cast<intptr_t>(&l1), reinterpret_cast<intptr_t>(&r1), 32, 0, {0.5f}});
  Call(*Channel, {31, 0, reinterpret_cast<intptr_t>(&l2), reinterpret_cast<intptr_t>(&r2), 0, 0, {0.5f, 0.5f}});
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
  EXPECT_GT(r1, l1);

  // The curve shaper: all dry leaves the buffer; all wet follows the synthesizer's curve.
  float buffer[4] = {0.5f, -0.5f, 0, 1.0f};
  // The buffer holds two stereo frames, four floats. The first two factors are the dry and the wet
  // share.
  Call(*Channel, {24, 0, 0, 9, reinterpret_cast<intptr_t>(buffer), 2, {1, 0, 1}});
  EXPECT_EQ(buffer[0], 0.5f);
  Call(*Channel, {24, 0, 0, 9, reinterpret_cast<intptr_t>(buffer), 2, {0, 1, 1}});
  // The curve treats both signs alike, so 0.5 and -0.5 stay mirror images and silence stays
  // silent.
  EXPECT_EQ(buffer[0], -buffer[1]);
  EXPECT_EQ(buffer[2], 0.0f);
  // Family 0, curve 9 (threshold 10) at full scale: 10^(-8.1 / 20).
  EXPECT_NEAR(buffer[3], std::pow(10.0, -8.1 / 20), 1e-4);
}

TEST_F(HostCalls, SamplesLoadIntoChannelsTheHostMakes) {
  test::TTempDir dir;
  TWAVSample s(2, kSampleInt16, 500, true);
  const std::string wav = dir.File("a.wav");
  ASSERT_TRUE(SaveWAVToFile(s, wav));
  char name[KW_PLUG_NAME_CHARS] = {};
  // One byte less than the array is copied, so the zero from the initialiser always ends the name.
  std::strncpy(name, wav.c_str(), sizeof name - 1);
  intptr_t made = 0;
  // As made is 0, the host creates a channel for the sample and writes its handle back; the later
  // calls use that handle.
  EXPECT_EQ(Call(*Channel, {13, 0, reinterpret_cast<intptr_t>(&made), reinterpret_cast<intptr_t>(name), 2, 0, {}}), 1);
  ASSERT_NE(made, 0);
  int32_t length = 0;
  Call(*Channel, {14, 0, made, reinterpret_cast<intptr_t>(&length), 0, 0, {}});
  EXPECT_EQ(length, 500);
  char current[KW_PLUG_NAME_CHARS] = "x";
  // Flag 4 asks for the current file name instead of loading, and the answer is written over the
  // "x".
  EXPECT_EQ(Call(*Channel, {13, 0, reinterpret_cast<intptr_t>(&made), reinterpret_cast<intptr_t>(current), 4, 0, {}}), 0);
  EXPECT_STREQ(current, "-");  // flag 2 tied the sample to no file
  // The open-sample dialog cancelled (headless): nothing loads.
  EXPECT_EQ(Call(*Channel, {13, 0, reinterpret_cast<intptr_t>(&made), reinterpret_cast<intptr_t>(name), 1, 0, {}}), 0);
  // Only what the host made is freed; a song channel is not.
  Call(*Channel, {15, 0, reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(Channel)), 0, 0, 0, {}});
  EXPECT_EQ(ChanList().GetChannel(Channel->Index), Channel);
  Call(*Channel, {15, 0, made, 0, 0, 0, {}});
  EXPECT_STREQ(reinterpret_cast<const char*>(Message(14, 1, reinterpret_cast<intptr_t>(wav.c_str()))), wav.c_str());
  MissingFileNames.clear();
  GUIUpdatesSuspended = true;  // a project being loaded notes the files it misses
  EXPECT_STREQ(reinterpret_cast<const char*>(Message(14, 0, reinterpret_cast<intptr_t>("/no/b.wav"))), "");
  GUIUpdatesSuspended = false;
  // Missing files are listed by bare name in capitals, without the folder.
  EXPECT_EQ(MissingFileNames, std::vector<std::string>{"B.WAV"});
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

using HostVoices = HostCalls;

TEST_F(HostVoices, APluginVoiceNamesItsEngineVoice) {
  // This test starts a real voice, so it makes the pool itself and must free it at the end.
  CreateVoicePool();
  Channel->Kind = ckPlugin;  // a plugin channel: the plugin plays its own voices
  TQueuedNote e{};
  e.Start = EngineTick;
  e.End = kOpenUntilNoteOff;
  e.Source = -1;
  e.Channel = Channel;
  e.VoiceID = e.MatchID = -5;
  e.Params[npGain] = 1;
  e.Params[npPitch] = 6000;
  e.Release = 0.5f;
  e.Slot = -1;
  TMixVoice* v = nullptr;
  {
    // Voices are started and flushed under the mixer lock; the calls from the plugin between the
    // two are made without it.
    TMixerLockScope lock;
    v = StartVoice(e);
  }
  ASSERT_NE(v, nullptr);
  auto last = reinterpret_cast<KwProbeLastVoiceFn>(DynLibSymbol(Channel->LibHandle, "KwProbeLastVoice"));
  ASSERT_NE(last, nullptr);
  // The handle the plugin was given when its voice started is the address of the engine's voice,
  // which is why it can be passed back in the calls below.
  EXPECT_EQ(last(), reinterpret_cast<intptr_t>(v));
  EXPECT_EQ(FloatOf(Call(*Channel, {6, 0, last(), 3, 0, 0, {}})), 0.78125f);
  Call(*Channel, {4, 0, last(), 0, 0, 0, {}});
  // The plugin's release may already have moved the voice past the note-off stage, so any later
  // stage passes too.
  EXPECT_GE(v->Stage, vsNoteOff);
  {
    TMixerLockScope lock;
    // The voices are flushed before the pool is freed, while the plugin and its channel still
    // exist; v must not be used after this.
    FlushVoices();
  }
  FreeVoicePool();
}

TEST_F(HostVoices, ParameterAndControllerChangesReachTheSong) {
  const int32_t base = Channel->ParamEventIDBase();
  Call(*Channel, {1, 0, 2, 4000, 0, 0, {}});
  EXPECT_EQ(Channel->TweakedParam, 2);
  // An internal link listening to the plugin's controller 1 drives the channel's volume.
  InternalLinks.clear();
  auto link = NewRemoteControl(8);
  // The link's source is controller 1 of this plugin, and its target is the channel's own ID with
  // no parameter offset, which is the volume.
  link->ControllerKey = base + 1;
  link->EventID = Channel->HolderID();
  InternalLinks.push_back(std::move(link));
  // Starting from zero, any rise in volume can be put down to the link.
  Channel->Volume = 0;
  Call(*Channel, {19, 0, 1, 65536, 0, 0, {}});
  EXPECT_GT(Channel->Volume, 0);
  InternalLinks.clear();
}

}  // namespace
}  // namespace kw
