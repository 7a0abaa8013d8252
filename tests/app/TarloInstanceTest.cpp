// The instance's operations on the running engine, in this process: the engine is set up as
// a hosted start would, without the library entry.
#include "app/TarloInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include <unistd.h>

#include "app/TarloStartup.h"
#include "audio/WAVFiles.h"
#include "engine/AudioOutput.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/SysTools.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/NativePluginApi.h"
#include "engine/PluginScanner.h"
#include "engine/vst/VstTestSupport.h"
#include "midi/FormulaEval.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "app/HostedEngineStart.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class TarloInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case starts a fresh engine in this process; the previous one shut down.
    Instance = test::StartHostedTestEngine();
    SampleCounter = 0;
    TickSampleOrigin = 0;
    SongPosition = 0;
    PlayState = 0;
    SongMode = 0;
    SongPosEditable = true;
  }
  void TearDown() override {
    ModalLevel = 0;
    Instance->Release();
    Hosted = false;
    SetMessageBoxPresenter(nullptr);
  }

  // Opens the host device with the given block size and number of ports.
  void OpenHostDevice(int32_t blockFrames, int32_t ports) {
    Instance->SetOption(1, 0, blockFrames);
    ASSERT_EQ(Instance->SetOption(5, 0, ports), 1);
    ASSERT_TRUE(HostDeviceActive);
  }

  test::TScopedSettingsFile Settings;
  TTarloInstance* Instance = nullptr;
};

TEST_F(TarloInstance, RenderWaitsForTheHostDeviceAndKeepsToTheEngineBlock) {
  Instance->Render(100);
  EXPECT_EQ(SampleCounter, 0);  // before the host device runs nothing happens

  OpenHostDevice(300, 1);
  EXPECT_EQ(EngineBlockFrames, 300);
  std::vector<float> left(2000, 1.0f), right(2000, 1.0f);
  float* bufs[2] = {left.data(), right.data()};
  Instance->BeginAudioBlock(bufs, 0, 2000, 0);
  Instance->Render(1000);
  EXPECT_EQ(SampleCounter, 300);
  Instance->Render(-5);
  EXPECT_EQ(SampleCounter, 300);
  Instance->EndAudioBlock();
  // The master's pair carries what was rendered (silence here); the whole block was cleared
  // when it began.
  EXPECT_EQ(left[0], 0.0f);
  EXPECT_EQ(left[299], 0.0f);
  EXPECT_EQ(left[1999], 0.0f);
}

TEST_F(TarloInstance, ShortHostBlocksKeep256FrameBuffersAndRenderWhatIsAsked) {
  OpenHostDevice(64, 2);
  EXPECT_EQ(EngineBlockFrames, 256);
  std::vector<std::vector<float>> ch(4, std::vector<float>(64, 1.0f));
  float* bufs[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
  Instance->BeginAudioBlock(bufs, 0, 64, 0);
  EXPECT_EQ(ch[2][63], 0.0f);  // the second pair, which no track feeds, is zeroed
  Instance->Render(40);
  EXPECT_EQ(SampleCounter, 40);
  Instance->Render(100);  // never past the block's end
  EXPECT_EQ(SampleCounter, 64);
  Instance->EndAudioBlock();
  EXPECT_EQ(ch[0][0], 0.0f);  // the master's pair carries the (silent) render
}

TEST_F(TarloInstance, HostBlocksNeverTouchPortsTheHostDoesNotHave) {
  OpenHostDevice(256, 1);
  FXTracks[5].HostInput = 2;    // an input on port 1
  FXTracks[6].HostInput = 0;
  // Exactly the two buffers of port 0: reading a third pointer would be out of bounds.
  auto left = std::make_unique<float[]>(64), right = std::make_unique<float[]>(64);
  float* bufs[2] = {left.get(), right.get()};
  Instance->BeginAudioBlock(bufs, 0, 64, 0);
  EXPECT_EQ(FXTracks[5].InputLeft, nullptr);
  EXPECT_EQ(FXTracks[6].InputLeft, left.get());
  EXPECT_EQ(FXTracks[6].InputRight, right.get());
  Instance->Render(64);
  Instance->EndAudioBlock();
  FXTracks[5].HostInput = FXTracks[6].HostInput = -1;

  // Interleaved: port p is the one buffer p.
  Instance->SetOption(6, 0, 1);
  FXTracks[7].HostInput = 0;
  auto inter = std::make_unique<float[]>(128);
  float* one[1] = {inter.get()};
  Instance->BeginAudioBlock(one, 0, 64, 0);
  EXPECT_EQ(FXTracks[7].InputLeft, inter.get());
  EXPECT_EQ(FXTracks[7].InputRight, nullptr);
  Instance->EndAudioBlock();
  FXTracks[7].HostInput = -1;
}

TEST_F(TarloInstance, BlockTimeStampTakesTheHostTimeWhenAsked) {
  Instance->SetOption(0, 0, 1);
  EXPECT_EQ(HostTimeMode, 2);
  Instance->BeginAudioBlock(nullptr, 0, 100, 0);
  Instance->EndAudioBlock();
  Instance->BeginAudioBlock(nullptr, 5.0e9, 50, 1);  // nanoseconds
  Instance->EndAudioBlock();
  TBlockTimeStamp ts = ReadBlockTimeStamp();
  EXPECT_EQ(ts.Frames, 100);
  EXPECT_EQ(ts.TimeMs, 5000);
  EXPECT_EQ(HostFrameCounter, 150);
}

struct TSyncCase {
  const char* Name;
  int32_t Mode;       // SongMode
  int32_t Loop;       // LoopLengthTicks
  double Difference;  // engine position minus host position, in ticks
  bool Resyncs;
};

TEST_F(TarloInstance, SyncPositionResynchronizesFromOneEighthTick) {
  const TSyncCase cases[] = {
      {"song mode, exactly PPQFactor", 1, 384, 0.125, true},
      {"song mode, just below", 1, 384, 0.0625, false},
      {"pattern mode, a loop less PPQFactor is in step", 0, 384, 383.875, false},
      {"pattern mode, a little more than PPQFactor short of a loop", 0, 384, 383.75, true},
      {"pattern mode without a loop length", 0, 0, 0.125, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempoFollowsHost = true;
    PlayState = 1;
    SongMode = c.Mode;
    LoopLengthTicks = c.Loop;
    SongPosEditable = false;
    SamplesPerTick = 8;
    SampleCounter = 0;
    SongPosition = 96;
    TickSampleOrigin = -c.Difference * SamplesPerTick;  // the engine is ahead by Difference
    MainForm->ShowHintText("");
    Instance->SyncPosition(1.0, 1, 1);  // 96 ticks at PPQ 96
    EXPECT_EQ(MainForm->HintText().rfind("Resynchronizing to ", 0) == 0, c.Resyncs) << MainForm->HintText();
  }
  LoopLengthTicks = 384;
}

// A mapping formula that fails while running asks the main window for its hint.
TEST_F(TarloInstance, AFailingMappingFormulaShowsItsHint) {
  FormulaInput = 0.75;
  TFormulaEval* f = AcquireFormula("1 div Int(Input*2)");
  ASSERT_NE(f, nullptr);
  MainForm->ShowHintText("");
  EXPECT_EQ(EvaluateFormula(f, 0.3f), 0.3f);
  ReleaseFormula(f);
  ASSERT_TRUE(GUIUpdatePending(TRefresh::FormulaError));
  MainForm->ProcessMessageQueue();  // as the main window drains its queue
  EXPECT_EQ(MainForm->HintText(), "^hError while executing a mapping formula");
}

// Playing a pattern of two bars, a host position is wrapped into those two bars.
TEST_F(TarloInstance, AHostPositionWrapsIntoThePatternThatLoops) {
  CurrentPattern = 1;
  PatternNoteChannel(1, false)->AddNoteFields(0, 0x4000, 385, 60, 0x00000078u | (64u << 16), DefaultNoteBytes);
  Instance->SetHostValue(1);
  ASSERT_EQ(PlayState, 1);
  EXPECT_EQ(LoopLengthTicks, 768);
  Instance->SyncPosition(6.0, 1, 0);  // 576 ticks: inside the loop
  EXPECT_EQ(HostPosTicks, 576.0);
  Instance->SyncPosition(9.0, 1, 0);  // 864 ticks: a loop and 96 ticks
  EXPECT_EQ(HostPosTicks, 96.0);
  Instance->SetHostValue(0);
  ResetPattern(1);
  LoopLengthTicks = 384;
}

TEST_F(TarloInstance, GuardsOfTheOperations) {
  test::TTempDir dir;
  const std::string project = dir.File("a.kwp");
  ASSERT_EQ(KwPSaveToFile(project, kwpProject, nullptr, true), kKwPDone);
  ChanList().Add(std::make_unique<TPublicChannel>())->DefaultName = "Kick";
  ChanList().Add(std::make_unique<TPublicChannel>());
  ModalLevel = 1;  // a modal window: the option count still answers, files do not open
  EXPECT_EQ(Instance->SetOption(4, 0, 0), 2);
  EXPECT_FALSE(Instance->OpenFile(project.c_str(), 0));
  EXPECT_FALSE(Instance->IsProjectFile(project.c_str()));
  ModalLevel = 0;
  EXPECT_FALSE(Instance->IsProjectFile(dir.File("a.ZIP").c_str()));  // no archive reader yet
  EXPECT_TRUE(Instance->IsProjectFile(project.c_str()));
  EXPECT_EQ(ChanList().Count(), 0);  // the saved song had none of the channels added since
  ChanList().Add(std::make_unique<TPublicChannel>())->DefaultName = "Kick";
  auto* named = ChanList().Add(std::make_unique<TPublicChannel>());
  named->DefaultName = "Sampler";
  named->UserName = std::string(300, 'n');

  char name[256];
  Instance->GetChannelName(0, 0, 0, name);
  EXPECT_STREQ(name, "Kick");
  Instance->GetChannelName(0, 1, 0, name);
  EXPECT_EQ(std::strlen(name), 255u);

  LoadingProject = true;  // the engine is busy: value access does nothing
  EXPECT_EQ(Instance->Transport(-3, 0, 0), 0);
  LoadingProject = false;
  ChanList().Clear();
}

// The save question is asked only for files that replace the project; here every question
// is answered with Cancel, so a file that asks is not opened. A file opens only when it
// loads: a project through the project reader; other kinds wait for their loaders.
TEST_F(TarloInstance, OpenFileAsksBeforeReplacingAModifiedProject) {
  test::TTempDir dir;
  const std::string project = dir.File("song.kwp");
  SetTempo(133.0, false);
  ASSERT_EQ(KwPSaveToFile(project, kwpProject, nullptr, true), kKwPDone);
  SetTempo(140.0, false);
  test::TScriptedMsgBox box;
  box.Default = IDCANCEL;
  SetProjectModified(true);
  EXPECT_FALSE(Instance->OpenFile("/tmp/channel.tst", 1));
  EXPECT_FALSE(Instance->OpenFile("/tmp/score.TSC", 1));
  EXPECT_FALSE(Instance->OpenFile("/tmp/notes.txt", 1));
  // State files are not asked about; missing ones are reported, unknown ones ask nothing.
  ASSERT_EQ(box.Shown.size(), 2u);
  EXPECT_EQ(box.Shown[0], "Error|The file doesn't exist or has been moved.");
  EXPECT_EQ(ChanList().Count(), 0);
  EXPECT_FALSE(Instance->OpenFile(project.c_str(), 1));
  EXPECT_FALSE(Instance->OpenFile("/tmp/song.mid", 1));
  EXPECT_EQ(box.Shown.size(), 4u);
  EXPECT_EQ(SongTempo, 140.0);
  EXPECT_FALSE(Instance->OpenFile(dir.File("missing.kwp").c_str(), 0));
  EXPECT_EQ(SongTempo, 140.0);
  EXPECT_TRUE(Instance->OpenFile(project.c_str(), 0));
  EXPECT_EQ(SongTempo, 133.0);
  EXPECT_EQ(MainForm->ProjectDisplayName, project);
  EXPECT_FALSE(IsProjectModified());
  MainForm->SetUntitledProjectName();
  SetTempo(140.0, false);
}

// A sample or a channel state opens as a new channel, the only one selected; the state
// brings its settings and its sample.
TEST_F(TarloInstance, OpenFileMakesAChannelOfASampleOrAStateFile) {
  test::TTempDir dir;
  const std::string wav = dir.File("Kick.wav"), tst = dir.File("Loud kick.tst");
  TWAVSample s(1, kSampleInt16, 300, true);
  ASSERT_TRUE(SaveWAVToFile(s, wav));
  ChanList().Clear();
  EXPECT_TRUE(MainForm->OpenFile(wav));
  ASSERT_EQ(ChanList().Count(), 1);
  TPublicChannel* first = ChanList().GetChannel(0);
  EXPECT_EQ(first->Sample->Length, 300);
  EXPECT_TRUE(first->Selected);
  first->Volume = 5000;
  ASSERT_EQ(KwPSaveToFile(tst, kwpChannelState, first, true), kKwPDone);
  EXPECT_TRUE(Instance->OpenFile(tst.c_str(), 1));
  ASSERT_EQ(ChanList().Count(), 2);
  EXPECT_EQ(ChanList().GetChannel(1)->Volume, 5000);
  EXPECT_EQ(ChanList().GetChannel(1)->Sample->Length, 300);
  EXPECT_EQ(ChanList().GetChannel(1)->GetName(1), "Loud kick");
  EXPECT_FALSE(first->Selected);
  EXPECT_TRUE(ChanList().GetChannel(1)->Selected);
  ChanList().Clear();
}

// The plugin database a deep scan stored offers the synth's preset; opened through the instance it
// makes a channel whose wrapper hosts the synth, found in the user's VST folder.
TEST_F(TarloInstance, TheDatabasesSynthPresetOpensOnAChannel) {
  test::TTempDir vst, base;
  std::filesystem::copy_file(test::VstTestPlugin("Synth"), vst.File("Synth.so"));
  SetExtraVSTFolder(vst.Path());
  TPluginScanner scanner;
  scanner.SetBaseFolder(base.Path());
  scanner.StartScan(kScanInProcess | kScanDeep | kScanStore);
  const std::string preset = scanner.InstalledFolder + "Generators/VST/Kw Test Synth [64bit].tst";
  ASSERT_TRUE(std::filesystem::exists(preset));
  ChanList().Clear();
  EXPECT_TRUE(Instance->OpenFile(preset.c_str(), 1));
  ASSERT_EQ(ChanList().Count(), 1);
  TPublicChannel* c = ChanList().GetChannel(0);
  ASSERT_TRUE(c->IsLoaded());
  EXPECT_EQ(c->PluginName, "Tarlo Wrapper");
  EXPECT_TRUE(c->Plugin->InfoFlags() & KW_PLUG_GENERATOR);
  test::TPluginExports exports(vst.File("Synth.so"));
  EXPECT_NE(exports.Log().find("op 0 "), std::string::npos) << exports.Log();  // opened
  ChanList().Clear();
  SetExtraVSTFolder("");
}

// Closing a modified project: No drops the changes, Yes saves a named project in place
// through a temporary file, Cancel keeps everything.
TEST_F(TarloInstance, SaveQuestionSavesANamedProject) {
  test::TTempDir dir;
  struct {
    const char* Answer;
    bool Named;
    int32_t Result;
    bool StillModified, Saved;
  } cases[] = {
      {"7", true, IDNO, false, false},
      {"2", true, IDCANCEL, true, false},
      {"6", true, IDYES, false, true},
      {"6", false, IDCANCEL, true, false},  // untitled: the save dialog is cancelled headless
  };
  for (auto& c : cases) {
    std::string file = dir.File(std::string("song") + c.Answer + (c.Named ? "n" : "u") + ".kwp");
    setenv("KW_MSGBOX_ANSWER", c.Answer, 1);
    SetProjectModified(true);
    if (c.Named) MainForm->SetProjectFileName(file, file);
    else MainForm->SetUntitledProjectName();
    EXPECT_EQ(MainForm->AskSaveChanges(), c.Result) << c.Answer << c.Named;
    EXPECT_EQ(IsProjectModified(), c.StillModified) << c.Answer << c.Named;
    EXPECT_EQ(access(file.c_str(), F_OK) == 0, c.Saved) << c.Answer << c.Named;
  }
  unsetenv("KW_MSGBOX_ANSWER");
  SetProjectModified(false);
  MainForm->SetUntitledProjectName();
}

TEST_F(TarloInstance, HostMIDIFromAnotherThreadArrivesOnTheGUIThread) {
  Instance->HostMIDI(0x7F3C90);
  ASSERT_NE(PluginInDevice, nullptr);
  EXPECT_EQ(PluginInDevice->MessagesReceived, 1u);
  std::thread([&] { Instance->HostMIDI(0x003C80); }).join();
  EXPECT_EQ(PluginInDevice->MessagesReceived, 1u);  // queued, not yet handled
  MainForm->GUITick();
  EXPECT_EQ(PluginInDevice->MessagesReceived, 2u);
  // The ring has a fixed size: a flood from the audio thread is cut, never grown into.
  std::thread([&] {
    for (int i = 0; i < 3 * kHostMIDIQueueItems; ++i) Instance->HostMIDI(0x003C90);
  }).join();
  MainForm->GUITick();
  EXPECT_EQ(PluginInDevice->MessagesReceived, 2u + kHostMIDIQueueItems - 1);
}

TEST_F(TarloInstance, HostTempoIsAppliedOnlyWhenFollowing) {
  SetTempo(140.0, false);
  Instance->SetTempo(100.0f);
  EXPECT_EQ(HostTempo, 100.0);
  EXPECT_EQ(SongTempo, 140.0);
  TempoFollowsHost = true;
  Instance->SetTempo(600.0f);
  EXPECT_EQ(SongTempo, 522.0);
  SetTempo(140.0, false);
}

// Host values that cannot be right are not taken: a block size or port count beyond its bound,
// a time that is not a number; the frame and sample counters wrap round instead of overflowing.
TEST_F(TarloInstance, BadHostValuesAreRefusedAndCountersWrap) {
  EXPECT_EQ(Instance->SetOption(1, 0, 65536), 0);
  EXPECT_EQ(HostBlockFrames, 65536);
  for (int32_t refused : {65537, 1 << 30, -1}) {
    Instance->SetOption(1, 0, refused);
    EXPECT_EQ(HostBlockFrames, 65536) << refused;
  }
  Instance->SetOption(1, 0, 256);
  EXPECT_EQ(Instance->SetOption(5, 0, 128), 1);
  EXPECT_EQ(HostPortCount, 128);
  const size_t items = MixOutItems.size();  // the selector lists the ports
  for (int32_t refused : {129, 100000000, -1}) {
    EXPECT_EQ(Instance->SetOption(5, 0, refused), 0) << refused;
    EXPECT_EQ(HostPortCount, 128) << refused;
    EXPECT_EQ(MixOutItems.size(), items) << refused;
  }
  Instance->SetOption(1, 0, 256);
  OpenHostDevice(256, 1);

  Instance->SetOption(0, 0, 1);
  const uint32_t before = TimeGetTime();
  for (double bad : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
    Instance->BeginAudioBlock(nullptr, bad, 64, 1);
    Instance->EndAudioBlock();
    const uint32_t ms = static_cast<uint32_t>(ReadBlockTimeStamp().TimeMs);
    EXPECT_LE(ms - before, 60000u) << bad;  // the clock's time, not a made-up one
  }

  HostFrameCounter = INT32_MAX - 10;
  SampleCounter = INT32_MAX - 10;
  std::vector<float> left(64), right(64);
  float* bufs[2] = {left.data(), right.data()};
  Instance->BeginAudioBlock(bufs, 0, 64, 0);
  Instance->Render(64);
  Instance->EndAudioBlock();
  EXPECT_EQ(HostFrameCounter, INT32_MIN + 53);
  EXPECT_EQ(SampleCounter, INT32_MIN + 53);
  // A tempo or position that is not a number changes nothing.
  Instance->SetTempo(std::nanf(""));
  EXPECT_EQ(HostTempo, 140.0);
  HostPosTicks = 5;
  Instance->SyncPosition(std::nan(""), 1, 0);
  Instance->SyncPosition(1e300, 1, 0);
  EXPECT_EQ(HostPosTicks, 5.0);
}

// The host's lock calls and blocks stay balanced whatever the host does: an unlock it never
// locked, an end without a begin, a begin that never ended; Release gives back the rest.
TEST_F(TarloInstance, HostLockCallsCannotUnbalanceTheMixerLock) {
  auto freeElsewhere = [] {
    bool got = false;
    std::thread([&] {
      got = TryLockMixer();
      if (got) kw::UnlockMixer();
    }).join();
    return got;
  };
  Instance->UnlockMixer();
  Instance->EndAudioBlock();
  EXPECT_FALSE(MixerLockHeldHere());
  EXPECT_TRUE(freeElsewhere());
  Instance->BeginAudioBlock(nullptr, 0, 64, 0);
  Instance->BeginAudioBlock(nullptr, 0, 64, 0);  // the first was not ended
  Instance->EndAudioBlock();
  EXPECT_TRUE(freeElsewhere());
  // From another thread, an end does not release the block this thread holds.
  Instance->BeginAudioBlock(nullptr, 0, 64, 0);
  std::thread([&] { Instance->EndAudioBlock(); }).join();
  EXPECT_FALSE(freeElsewhere());
  Instance->EndAudioBlock();
  Instance->LockMixer();
  Instance->LockMixer();
  Instance->UnlockMixer();
  EXPECT_FALSE(freeElsewhere());
  Instance->UnlockMixer();
  EXPECT_TRUE(freeElsewhere());
}

}  // namespace
}  // namespace kw
