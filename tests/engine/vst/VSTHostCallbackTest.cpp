// What the program answers to a VST 2 plugin's requests, with and without a wrapper, and the
// time information it hands out.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/vst/VstTestSupport.h"

namespace kw::test {
namespace {

// Puts plugin requests to TVSTPlugin::VstHostCallback and checks each reply. Ask calls it with a
// null effect, so nothing has to be loaded for the answers that need no wrapper. The fixture loads
// "Effect" and goes through Exports.CallHost, so replies there draw on the state of Vst and on
// Host, which records what is passed on to it. Replies that are addresses, such as the time
// information and the folder, come back as intptr_t and are cast before use.
intptr_t Ask(int32_t opcode, void* ptr = nullptr) { return TVSTPlugin::VstHostCallback(nullptr, opcode, 0, 0, ptr, 0); }

TEST(VSTHostCallback, RequestsAnsweredWithoutAWrapper) {
  EXPECT_EQ(Ask(audioMasterVersion), 2400);
  EXPECT_EQ(Ask(audioMasterGetVendorVersion), 10010);
  EXPECT_EQ(Ask(audioMasterCurrentId), 0);
  char text[64] = {};
  EXPECT_EQ(Ask(audioMasterGetVendorString, text), 1);
  EXPECT_STREQ(text, "Quillmark");
  EXPECT_EQ(Ask(audioMasterGetProductString, text), 1);
  EXPECT_STREQ(text, "Tarlo Wrapper");
  // The answers follow VST's convention: 1 is yes, -1 is no and 0 is "don't know", which a string
  // the program has no entry for gets.
  const std::pair<const char*, intptr_t> canDo[] = {
      {"sizeWindow", 1}, {"offline", -1}, {"sendVstTimeInfo", 1}, {"receiveVstEvents", -1}, {"flyToTheMoon", 0}};
  for (const auto& [what, answer] : canDo) {
    char buffer[32];
    // Ask takes a non-const void*, so the literal is copied first. The longest entry,
    // "receiveVstEvents", needs 17 of the 32 bytes with its terminator.
    std::strcpy(buffer, what);
    EXPECT_EQ(Ask(audioMasterCanDo, buffer), answer) << what;
  }
  // The requests that need a wrapper answer 0.
  EXPECT_EQ(Ask(audioMasterGetNumAutomatableParameters), 0);
  EXPECT_EQ(Ask(audioMasterGetSampleRate), 0);
}

// Members are destroyed in reverse order, so the wrapper goes first while Host, whose address it
// was given, and the exports still exist.
struct VSTHostCallbackFixture : ::testing::Test {
  TPluginExports Exports{VstTestPlugin("Effect")};
  TRecordingHost Host;
  std::unique_ptr<TVSTPlugin> Vst = LoadVst(VstTestPlugin("Effect"), &Host);
};

TEST_F(VSTHostCallbackFixture, RequestsAnsweredFromTheWrapper) {
  ASSERT_NE(Vst->Effect, nullptr);
  Vst->SetTempo(140);
  Vst->SetProcessFlags(2);
  // Tempo is answered in ten-thousandths of a BPM: 140 * 10000 = 1400000. Level 4 results from the
  // process flag 2 set above, and the 1 for WillReplaceOrAccumulate from the plugin's replacing
  // process; compare the "Old" plugin below, which gets 2.
  const std::pair<int32_t, intptr_t> table[] = {
      {audioMasterGetNumAutomatableParameters, 2560},
      {audioMasterGetAutomationState, 4},
      {audioMasterGetLanguage, 1},
      {audioMasterTempoAt, 1400000},
      {audioMasterGetCurrentProcessLevel, 4},
      {audioMasterWillReplaceOrAccumulate, 1},
      {audioMasterGetSampleRate, 44100},
      {audioMasterGetBlockSize, 256},
      {audioMasterIOChanged, 1},
      {audioMasterPinConnected, 1},  // the default host answers "not connected"
      {audioMasterOpenWindow, 0},
  };
  for (const auto& [opcode, answer] : table) EXPECT_EQ(Exports.CallHost(opcode), answer) << opcode;
  // The level follows the current flags and is not settled at load: 2 gave level 4, 512 gives 0.
  Vst->SetProcessFlags(512);
  EXPECT_EQ(Exports.CallHost(audioMasterGetCurrentProcessLevel), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(Exports.CallHost(audioMasterGetDirectory)), Vst->PluginFolder.c_str());
  // While callbacks are off only the wrapper-free requests answer.
  Vst->CallbacksOff = true;
  EXPECT_EQ(Exports.CallHost(audioMasterGetNumAutomatableParameters), 0);
  EXPECT_EQ(Exports.CallHost(audioMasterVersion), 2400);
  Vst->CallbacksOff = false;
  // A host that refuses editor resizing makes "sizeWindow" a no.
  Host.Resizable = false;
  char sizeWindow[] = "sizeWindow";
  // Without a wrapper the same question got 1, so this -1 can come only from the host's setting.
  EXPECT_EQ(Exports.CallHost(audioMasterCanDo, 0, 0, sizeWindow), -1);
}

// The wrapper is loaded with no host here, so the answer has to be found from the effect alone.
TEST(VSTHostCallback, APluginWithoutReplacingIsToldItAccumulates) {
  TPluginExports exports(VstTestPlugin("Old"));
  auto vst = LoadVst(VstTestPlugin("Old"), nullptr);
  ASSERT_NE(vst->Effect, nullptr);
  // The C plugin has no host-call export: ask through its effect directly.
  EXPECT_EQ(TVSTPlugin::VstHostCallback(vst->Effect, audioMasterWillReplaceOrAccumulate, 0, 0, nullptr, 0), 2);
}

// Three calls are made and one arrives. Index 1 passes, index 7 lies beyond the plugin's three
// parameters, and index 2 exists but comes after the property is cleared.
TEST_F(VSTHostCallbackFixture, AutomationReachesTheHostWhenAllowed) {
  Exports.CallHost(audioMasterAutomate, 1, 0, nullptr, 0.5f);
  Exports.CallHost(audioMasterAutomate, 7, 0, nullptr, 0.5f);  // no such parameter
  Vst->SetProperties(kPropCanAutomate, false);
  Exports.CallHost(audioMasterAutomate, 2, 0, nullptr, 0.5f);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"param 1"}));
}

TEST_F(VSTHostCallbackFixture, TimeSignatureNumeratorRoundsUp) {
  // The numerator is steps per bar over steps per beat, rounded up: 14 / 4 = 3.5 becomes 4, while
  // 12 / 4 stays 3. The denominator equals the steps per beat, also where that is 3.
  const struct {
    int32_t StepsPerBar, StepsPerBeat, Numerator, Denominator;
  } cases[] = {{12, 4, 3, 4}, {14, 4, 4, 4}, {16, 4, 4, 4}, {9, 3, 3, 3}};
  for (const auto& c : cases) {
    Vst->SetTimeSignature(c.StepsPerBar, c.StepsPerBeat, 96);
    // The value argument is the mask of the fields the plugin wants; the reply is a pointer to the
    // wrapper's time information.
    auto* t = reinterpret_cast<VstTimeInfo*>(Exports.CallHost(audioMasterGetTime, 0, kVstTimeSigValid));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->timeSigNumerator, c.Numerator) << c.StepsPerBar;
    EXPECT_EQ(t->timeSigDenominator, c.Denominator);
    EXPECT_TRUE(t->flags & kVstTimeSigValid);
  }
}

TEST_F(VSTHostCallbackFixture, ClockAndPositionComeFromTheHostsSongPosition) {
  Host.SongPos.SamplesPerClock = 441;
  Host.SongPos.PPQPos = 9.5;
  Vst->SetTimeSignature(16, 4, 96);
  // At 1000 the clock is 1000 % 441 = 118 samples old, leaving 323. Exactly on a later clock, at
  // 441, the distance is a whole clock, 441, but at position 0 it is 0.
  const struct {
    int32_t SongPos, ToNextClock;
  } cases[] = {{0, 0}, {1000, 441 - 1000 % 441}, {441, 441}};
  for (const auto& c : cases) {
    Vst->SetSongPos(c.SongPos, false);
    VstTimeInfo copy{};
    auto* t = reinterpret_cast<VstTimeInfo*>(
        Exports.CallHost(audioMasterGetTime, 0, kVstClockValid | kVstPpqPosValid | kVstBarsValid, &copy));
    EXPECT_EQ(t->samplesToNextClock, c.ToNextClock) << c.SongPos;
    EXPECT_EQ(t->samplePos, c.SongPos);
    EXPECT_EQ(copy.samplesToNextClock, c.ToNextClock);  // the copy the plugin asked for
    EXPECT_DOUBLE_EQ(t->ppqPos, 9.5);
    EXPECT_DOUBLE_EQ(t->barStartPos, 0);
    // kVstAutomationReading is expected although the request's mask did not name it.
    EXPECT_EQ(t->flags & (kVstClockValid | kVstPpqPosValid | kVstBarsValid | kVstAutomationReading),
              kVstClockValid | kVstPpqPosValid | kVstBarsValid | kVstAutomationReading);
  }
  // Both kinds of position are asked of the host in one call, with their bits joined.
  EXPECT_EQ(Host.Calls.back(), "songpos " + std::to_string(kSongPosPPQ | kSongPosClock));
}

TEST_F(VSTHostCallbackFixture, AJumpStaysReportedUntilTheNextTimeRequest) {
  Vst->SetSongPos(100, true);
  // The second position carries no jump and must not wipe out the one still waiting to be
  // reported.
  Vst->SetSongPos(200, false);
  // Each call makes a time request and thereby uses up the pending change, so two calls in a row
  // give different answers.
  auto flags = [&] { return reinterpret_cast<VstTimeInfo*>(Exports.CallHost(audioMasterGetTime))->flags; };
  EXPECT_TRUE(flags() & kVstTransportChanged);
  EXPECT_FALSE(flags() & kVstTransportChanged);
  Vst->SetPlaying(true);
  // Kept in a variable because two bits are tested: a second call would find the transport change
  // already reported.
  const int32_t f = flags();
  EXPECT_TRUE(f & kVstTransportChanged);
  EXPECT_TRUE(f & kVstTransportPlaying);
}

TEST_F(VSTHostCallbackFixture, EventsFromThePluginReachTheHostsMIDIOutput) {
  VstMidiEvent midi{};
  midi.type = kVstMidiType;
  midi.byteSize = 24;
  // 0x91 does not fit a signed char, and narrowing it without the cast would draw a warning.
  midi.midiData[0] = static_cast<char>(0x91);
  midi.midiData[1] = 64;
  midi.midiData[2] = 100;
  VstEvent other{};
  // A type other than kVstMidiType, placed second, shows that such events are skipped: one call is
  // recorded for two events.
  other.type = 3;
  // Mirrors the layout of VST's event block, a count and a reserved field followed by the
  // pointers, with room for exactly the two used here.
  struct {
    int32_t NumEvents;
    intptr_t Reserved;
    VstEvent* Events[2];
  } block{2, 0, {reinterpret_cast<VstEvent*>(&midi), &other}};
  EXPECT_EQ(Exports.CallHost(audioMasterProcessEvents, 0, 0, &block), 0);
  // The three bytes are packed with the status lowest: 145 + 64 * 256 + 100 * 65536 = 6570129.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"midi " + std::to_string(0x91 + 64 * 256 + 100 * 65536) + " 1"}));
}

}  // namespace
}  // namespace kw::test
