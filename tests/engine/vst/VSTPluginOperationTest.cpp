// Operating VST 2 plugins: the base's values and switches, notes and events, block size and
// tempo, parameter texts, programs with their snapshots, keys and the wheel.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/vst/VstTestSupport.h"
#include "platform/WinTypes.h"

namespace kw::test {
namespace {

// The base alone, with what it queues recorded.
class TNoteRecorder : public TBaseAudioPlugin {
 public:
  TNoteRecorder() : TBaseAudioPlugin(nullptr, TPluginTiming(), nullptr) {}
  // Notes are turned into packed messages and handed to this virtual method, so overriding it
  // catches them before anything is sent.
  void QueueMIDI(int32_t, int32_t message, int32_t) override { Messages.push_back(message); }
  std::vector<int32_t> Messages;
};

TEST(VSTPluginBase, WithoutAHostEveryRequestGoesNowhere) {
  TNoteRecorder base;
  EXPECT_TRUE(base.CanAutomate(3));
  EXPECT_EQ(base.PinConnected(0, true), 0);
  // These four calls have no result to compare. The test passes them by returning, since there is
  // no host pointer to follow.
  base.ParamChanged(1, 0.5f);
  base.ShowHint("hint", 0);
  base.SendMIDIOut(0x90, 0);
  base.Log("line");
  int32_t mask = 0, bits = 0;
  base.GetPropertyBits(mask, bits);
  EXPECT_EQ(mask, -1);
  // The mask -1 marks all bits as meaningful. Of these, 1, 2, 8 and 9 are on in a new base.
  EXPECT_EQ(bits, (1 << 1) | (1 << 2) | (1 << 8) | (1 << 9));
  // The first argument chooses the bits and the second gives their values. Bit 2 is switched off,
  // bit 0 was off already, and 1, 8 and 9 lie outside the mask and stay on.
  base.SetPropertyBits(5, 0);  // bits 0 and 2
  base.GetPropertyBits(mask, bits);
  EXPECT_EQ(bits, (1 << 1) | (1 << 8) | (1 << 9));
  // An editor added twice is kept once.
  auto* editor = new TBaseAudioPluginEditor(&base);
  base.AddEditor(editor);
  base.AddEditor(editor);
  EXPECT_EQ(base.EditorCount(), 1);
}

TEST(VSTPluginBase, NotesAreRoundedAndHeldToTheKeyRange) {
  TNoteRecorder base;
  // Halves go to the even neighbour: 60.5 gives 60 but 61.5 gives 62. Holding to the range comes
  // out as 127 for 130.6 and 0 for -3.
  const std::pair<double, int32_t> notes[] = {{130.6, 127}, {-3, 0}, {60.5, 60}, {61.5, 62}, {60.25, 60}};
  for (const auto& [note, key] : notes) {
    base.Messages.clear();
    base.NoteOn(2, note, 100, 0);
    base.NoteOff(2, note, 0, 0);
    // The channel, 2, sits in the low half of the status byte, the key in the second byte and the
    // velocity in the third. For 60.5 the note-on is 146 + 60 * 256 + 100 * 65536 = 6569106.
    EXPECT_EQ(base.Messages, (std::vector<int32_t>{0x92 + key * 256 + 100 * 65536, 0x82 + key * 256})) << note;
  }
}

TEST(VSTPluginBase, SamplesPerTickFollowsRateTempoAndTimeSignature) {
  TNoteRecorder base;
  base.SetSampleRate(44100);
  base.SetTempo(120);
  base.SetTimeSignature(16, 4, 96);
  EXPECT_DOUBLE_EQ(base.TicksPerStep, 24);
  // A step has 96 / 4 = 24 ticks. A beat at 120 BPM lasts 44100 * 60 / 120 = 22050 samples, and
  // 22050 / 96 = 229.6875.
  EXPECT_DOUBLE_EQ(base.SamplesPerTick, 229.6875);
}

struct VSTPluginOperation : ::testing::Test {
  std::vector<std::string> RequestsAfter(const std::function<void()>& action, TPluginExports& exports) {
    // Clearing first leaves only the action's own requests, without those sent by the load or by
    // earlier steps.
    exports.ClearLog();
    action();
    return exports.Requests();
  }
};

TEST_F(VSTPluginOperation, BlockSizeChangesFramedByMainsOnlyWhileActive) {
  TPluginExports exports(VstTestPlugin("Effect"));
  auto vst = LoadVst(VstTestPlugin("Effect"), nullptr);
  // An active plugin is switched off (opcode 12, value 0) before its block size changes and on
  // again afterwards.
  EXPECT_EQ(RequestsAfter([&] { vst->SetBlockSize(512); }, exports),
            (std::vector<std::string>{"12 0 0 0", "11 0 512 0", "12 0 1 0"}));
  // Done outside RequestsAfter, so the switch-off request is cleared from the log and the next
  // list shows the bare size change.
  vst->SetActive(false);
  EXPECT_EQ(RequestsAfter([&] { vst->SetBlockSize(128); }, exports), (std::vector<std::string>{"11 0 128 0"}));
  EXPECT_EQ(RequestsAfter([&] { vst->SetSampleRate(48000); }, exports), (std::vector<std::string>{"10 0 0 48000"}));
  // Samples per step at 48 kHz, 120 BPM, 4 steps a beat: 6000.
  vst->SetTimeSignature(16, 4, 96);
  EXPECT_EQ(RequestsAfter([&] { vst->SetTempo(120); }, exports), (std::vector<std::string>{"65536 0 6000 120"}));
  EXPECT_TRUE(vst->TempoChanged);
}

TEST_F(VSTPluginOperation, NotesAndAnEmptyBlockReachAMIDIPlugin) {
  TPluginExports exports(VstTestPlugin("Synth"));
  auto vst = LoadVst(VstTestPlugin("Synth"), nullptr);
  ASSERT_TRUE(vst->AcceptsMIDI);
  float left[64], right[64];
  float* outs[] = {left, right};
  exports.ClearLog();
  vst->Process(nullptr, outs, 64);
  // The plugin gets an event block even when nothing is queued, with a count of zero.
  EXPECT_EQ(exports.Log(), "events 0\n");
  vst->NoteOn(1, 60.25, 100, 5, true);
  vst->NoteOn(0, 61.7, 90, 6);
  vst->NoteOff(0, 61.7, 33, 7);
  // The lowest byte is the status: 0xB0 is 176, then 0x0B is 11 and 0x07 is 7, as the last
  // expected line shows.
  vst->QueueMIDI(0, 0x070BB0, 8);  // a controller message as it is
  exports.ClearLog();
  vst->Process(nullptr, outs, 64);
  // After status, key and velocity come the detune in cents, the sample offset, the flag and the
  // release velocity. 60.25 is key 60 plus 25 cents; 61.7 is key 62 minus 30 cents. The flag is 1
  // for the note queued with a final true, and the note-off's 33 appears both as velocity and as
  // release velocity.
  EXPECT_EQ(exports.Log(),
            "events 4\n"
            "midi 145 60 100 25 5 1 0\n"
            "midi 144 62 90 -30 6 0 0\n"
            "midi 128 62 33 -30 7 0 33\n"
            "midi 176 11 7 0 8 0 0\n");
  exports.ClearLog();
  // Processing empties the queue, so the same four events must not be delivered a second time.
  vst->Process(nullptr, outs, 64);
  EXPECT_EQ(exports.Log(), "events 0\n");
  // An effect without MIDI drops what it is offered.
  auto effect = LoadVst(VstTestPlugin("Effect"), nullptr);
  effect->NoteOn(0, 60, 100, 0);
  float in[2][16] = {}, out[2][16];
  float* ins[] = {in[0], in[1]};
  float* eouts[] = {out[0], out[1]};
  effect->Process(ins, eouts, 16);
}

TEST_F(VSTPluginOperation, ManyQueuedEventsAllArrive) {
  TPluginExports exports(VstTestPlugin("Synth"));
  auto vst = LoadVst(VstTestPlugin("Synth"), nullptr);
  float left[16], right[16];
  float* outs[] = {left, right};
  for (int round = 0; round < 3; ++round) {
    // The counts are 10, 50 and 90 on the same plugin, so room that sufficed for one round is too
    // small for the next.
    const int count = 10 + 40 * round;
    // The remainders keep the keys within 30 to 89 and the offsets inside the 16-sample block.
    for (int i = 0; i < count; ++i) vst->NoteOn(0, 30 + i % 60, 100, i % 16);
    exports.ClearLog();
    vst->Process(nullptr, outs, 16);
    // rfind from position 0 is a test of the beginning of the log, and the newline makes the count
    // match in full.
    EXPECT_EQ(exports.Log().rfind("events " + std::to_string(count) + "\n", 0), 0u) << count;
  }
}

TEST_F(VSTPluginOperation, ParameterTextsAndBarGraphs) {
  auto vst = LoadVst(VstTestPlugin("Effect"), nullptr);
  EXPECT_EQ(vst->GetParamName(0), "Gain");
  // The plugin has parameters 0 to 2; an index past them gives an empty name.
  EXPECT_EQ(vst->GetParamName(3), "");
  EXPECT_EQ(vst->GetParamLabel(0), "dB");
  // Plugin texts: valid UTF-8 as it is, anything else read as Windows-1252.
  EXPECT_EQ(vst->GetParamLabel(1), "\u00B0");
  EXPECT_EQ(vst->GetParamLabel(2), "\u00B5s");
  EXPECT_EQ(vst->GetParamDisplay(1, false), std::string(19, '\''));
  // U+25AB takes three bytes in UTF-8, so the string is built by appending; the constructor that
  // repeats a single char cannot hold it.
  std::string squares;
  for (int i = 0; i < 19; ++i) squares += "\u25AB";
  EXPECT_EQ(vst->GetParamDisplay(1, true), squares);
  EXPECT_EQ(vst->GetParamDisplay(2, false), std::string(18, '-'));
  vst->SetParameter(0, false, false, 0.75f);
  EXPECT_EQ(vst->GetParamDisplay(0, false), "0.750");
  EXPECT_FLOAT_EQ(vst->GetParameter(0), 0.75f);
}

TEST_F(VSTPluginOperation, ParameterChangesTakeTheHostLockForPluginsWithoutEditorAndNotifyWhenAsked) {
  TRecordingHost host;
  auto vst = LoadVst(VstTestPlugin("Effect"), &host);
  // Drops the calls recorded while loading, so the comparison covers the parameter change alone.
  host.Calls.clear();
  vst->SetParameter(1, false, true, 0.3f);
  // The host is notified after the lock is released, so whatever it does in answer does not run
  // under that lock.
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"lock", "unlock", "param 1"}));
}

TEST_F(VSTPluginOperation, LeavingAProgramUndoesItsEditsWhileOnlyTheCurrentProgramIsKept) {
  TPluginExports exports(VstTestPlugin("Effect"));
  auto vst = LoadVst(VstTestPlugin("Effect"), nullptr);
  // The whole first half rests on this property being off; with it on, edits would be kept.
  ASSERT_FALSE(vst->GetProperties(kPropAllPrograms));
  vst->SetProgram(3);
  // Read from the plugin's own storage, so the later comparison does not depend on what the
  // wrapper remembers.
  const float before[] = {exports.ProgramValue(3, 0), exports.ProgramValue(3, 1), exports.ProgramValue(3, 2)};
  for (int i = 0; i < 3; ++i) vst->SetParameter(i, false, false, 0.9f);
  // Confirms that the edit reached program 3. Without this, the values would match afterwards even
  // if nothing had been changed or restored.
  EXPECT_FLOAT_EQ(exports.ProgramValue(3, 0), 0.9f);
  vst->SetProgram(1);
  EXPECT_EQ(vst->GetProgram(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(exports.ProgramValue(3, i), before[i]) << i;
  EXPECT_EQ(vst->GetProgramName(1), "Prog 1");
  // With all programs kept, edits stay.
  vst->SetProperties(kPropAllPrograms, true);
  // Turning the property on drops the snapshot, so there is nothing left to put back when the
  // program changes.
  EXPECT_FALSE(vst->CurrentSnapshot.Valid);
  vst->SetParameter(0, false, false, 0.6f);
  vst->SetProgram(2);
  // Program 1 is looked at after program 2 was selected, the moment at which its edit would have
  // been undone before.
  EXPECT_FLOAT_EQ(exports.ProgramValue(1, 0), 0.6f);
}

// This plugin keeps its state in chunks, so store and recall are tested here for a chunk plugin,
// unlike the parameter plugin above.
TEST_F(VSTPluginOperation, StoredSnapshotsOfAChunkPluginComeBack) {
  TPluginExports exports(VstTestPlugin("Synth"));
  auto vst = LoadVst(VstTestPlugin("Synth"), nullptr);
  vst->SetParameter(0, false, false, 0.2f);
  vst->StoreSnapshot();
  EXPECT_TRUE(vst->GetProperties(kPropSnapshotStored));
  vst->SetParameter(0, false, false, 0.8f);
  vst->RecallSnapshot();
  EXPECT_FLOAT_EQ(vst->GetParameter(0), 0.2f);
}

TEST_F(VSTPluginOperation, KeysWheelAndVendorValuesGoAsRequests) {
  TPluginExports exports(VstTestPlugin("Effect"));
  auto vst = LoadVst(VstTestPlugin("Effect"), nullptr);
  exports.ClearLog();
  EXPECT_TRUE(vst->KeyDown('A'));
  EXPECT_TRUE(vst->KeyUp(VK_F1 + 2));
  EXPECT_TRUE(vst->KeyDown(VK_NUMPAD0 + 9));
  EXPECT_TRUE(vst->MouseWheel(240));
  vst->SendVendorValue(5);
  std::ostringstream expected;
  // A letter goes as its lower-case character, 97, with no virtual key. Function and number-pad
  // keys add VST's own key number: 42 for F3 and 33 for number-pad 9. The wheel's 240 is two
  // notches of 120 and arrives as 2.
  expected << "59 97 0 0\n"
           << "60 " << VK_F1 + 2 << " 42 0\n"
           << "59 " << VK_NUMPAD0 + 9 << " 33 0\n"
           << "50 " << KW_VST_FOURCC('s', 't', 'C', 'A') << " " << KW_VST_FOURCC('W', 'h', 'e', 'e') << " 2\n"
           << "50 " << KW_VST_FOURCC('Q', 'm', 'V', 'S') << " 7 0\n";
  std::string got;
  for (const auto& r : exports.Requests()) got += r + "\n";
  EXPECT_EQ(got, expected.str());
}

TEST_F(VSTPluginOperation, HeadlessTheEditorIsNeverOpened) {
  TPluginExports exports(VstTestPlugin("Synth"));
  auto vst = LoadVst(VstTestPlugin("Synth"), nullptr);
  ASSERT_EQ(vst->EditorCount(), 1);
  auto* editor = vst->GetEditors(0);
  EXPECT_EQ(editor->Name, "Default");
  exports.ClearLog();
  // The window handle is 0, so there is no parent to open in.
  editor->Open(0, 16, 24);
  EXPECT_FALSE(editor->IsOpen);
  EXPECT_FALSE(editor->EditorFlag);
  // Opcode 14 would ask the plugin to open its editor. Its absence shows that the refusal comes
  // before the plugin is involved.
  EXPECT_EQ(exports.Log().find("op 14 "), std::string::npos);
}

}  // namespace
}  // namespace kw::test
