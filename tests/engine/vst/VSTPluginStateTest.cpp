// A VST 2 plugin's whole state: the bytes written, every layout read back, the empty state,
// damaged states and a chunk that cannot be written.
#include <gtest/gtest.h>

#include <functional>

#include "engine/vst/VstPresetChunks.h"
#include "engine/vst/VstStateBytes.h"

namespace kw::test {
namespace {

// Saves and restores whole plugin states through SaveRestoreState and checks both directions byte
// for byte. Open has to come first, since Save, Restore and ChunkMode work on the Plugin and
// Exports it sets. Saved bytes are examined at fixed offsets, while other layouts are built by
// hand with TBytes. What a restore achieved is mostly read from the plugin's own program values
// through Exports, so the wrapper's memory cannot hide a value that failed to arrive. Host
// collects the error messages, and an empty list stands for a state that was accepted.
constexpr int32_t kEmptyState = 123456;

float At(const std::vector<uint8_t>& b, size_t pos) {
  float f;
  // Copied because fields lie at unaligned offsets such as 5 and 9, where reading through a cast
  // pointer is undefined. The caller has to make sure that the field lies inside the vector; the
  // tests assert the size first.
  std::memcpy(&f, b.data() + pos, 4);
  return f;
}
int32_t I32At(const std::vector<uint8_t>& b, size_t pos) {
  int32_t v;
  std::memcpy(&v, b.data() + pos, 4);
  return v;
}
int64_t I64At(const std::vector<uint8_t>& b, size_t pos) {
  int64_t v;
  std::memcpy(&v, b.data() + pos, 8);
  return v;
}

struct VSTPluginState : ::testing::Test {
  void Open(const std::string& name) {
    // Replaces the old exports before the old plugin. A test that opens more than one plugin
    // therefore resets Plugin beforehand, so that the wrapper is gone first.
    Exports = std::make_unique<TPluginExports>(VstTestPlugin(name));
    Plugin = LoadVst(VstTestPlugin(name), &Host);
    ASSERT_TRUE(Plugin->Effect);
  }
  void ChunkMode(int mode) {
    // The switch is a function exported by the test plugin and looked up by name. Calling it on a
    // module without that export would jump to a null address.
    reinterpret_cast<void (*)(int)>(DynLibSymbol(Exports->Lib, "KwVstSetChunkMode"))(mode);
  }
  std::vector<uint8_t> Save() {
    TMemoryStream s;
    Plugin->SaveRestoreState(&s, true);
    return s.Bytes();
  }
  void Restore(const std::vector<uint8_t>& bytes) {
    TMemoryStream s(bytes);
    Plugin->SaveRestoreState(&s, false);
  }
  void TearDown() override {
    // The mode belongs to the plugin module, not to this fixture, so it is put back for the tests
    // that follow. Modules without the switch are passed over.
    if (Exports && DynLibSymbol(Exports->Lib, "KwVstSetChunkMode")) ChunkMode(0);
  }
  TStateHost Host;
  std::unique_ptr<TPluginExports> Exports;
  std::unique_ptr<TVSTPlugin> Plugin;
};

TEST_F(VSTPluginState, ParametersOfOneProgramAreWrittenFieldByField) {
  Open("Effect");
  Plugin->SetProperties(kPropAllPrograms, false);
  Plugin->SetProgram(2);
  Plugin->SetParameter(1, true, false, 0.625f);
  const std::vector<uint8_t> b = Save();
  // The fields add up as 4 + 1 + 4 + 8 + 4 + 4 + 3 * 4 + 4 + 25 = 66: layout, flags, marker, chunk
  // size, program, value count, three values, name count and one name.
  ASSERT_EQ(b.size(), 66u);
  EXPECT_EQ(I32At(b, 0), -9);
  EXPECT_EQ(b[4], 4);  // follows programs; cycle positions on; no chunks; one program
  EXPECT_EQ(I32At(b, 5), -2);
  EXPECT_EQ(I64At(b, 9), 0);
  EXPECT_EQ(I32At(b, 17), 2);
  EXPECT_EQ(I32At(b, 21), 3);
  // The outer values are program 2's own, 0.3 and 0.32; the one between them is the edit made
  // above.
  EXPECT_FLOAT_EQ(At(b, 25), 0.3f);
  EXPECT_FLOAT_EQ(At(b, 29), 0.625f);
  EXPECT_FLOAT_EQ(At(b, 33), 0.32f);
  EXPECT_EQ(I32At(b, 37), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 41)), "Prog 2");
  // The name field spans bytes 41 to 65, and its last byte is the terminator.
  EXPECT_EQ(b[65], 0);

  // Read back into a plugin whose values and program have moved on.
  Plugin->SetProgram(0);
  Plugin->SetParameter(1, true, false, 0.0f);
  Restore(b);
  EXPECT_EQ(Plugin->GetProgram(), 2);
  EXPECT_FLOAT_EQ(Exports->ProgramValue(2, 1), 0.625f);
  EXPECT_FALSE(Plugin->GetProperties(kPropAllPrograms));
  EXPECT_TRUE(Host.Messages.empty());
}

TEST_F(VSTPluginState, AnEmptyChunkLeavesTheProgramAndNoValues) {
  Open("Synth");
  // In this mode the plugin hands out an empty chunk, which must neither count as an error nor
  // bring the parameter values into the state.
  ChunkMode(1);
  Plugin->SetProperties(kPropAllPrograms, true);
  const std::vector<uint8_t> b = Save();
  // The 66 bytes of the earlier layout shrink to 29, because both lists are reduced to their
  // counts of 0.
  ASSERT_EQ(b.size(), 29u);
  EXPECT_EQ(I32At(b, 0), -9);
  EXPECT_EQ(b[4] & 9, 9);  // chunks, all programs
  EXPECT_EQ(I32At(b, 5), -2);
  EXPECT_EQ(I64At(b, 9), 0);
  EXPECT_EQ(I32At(b, 17), 0);
  EXPECT_EQ(I32At(b, 21), 0);  // value count
  EXPECT_EQ(I32At(b, 25), 0);  // name count
  ChunkMode(0);
  Restore(b);
  EXPECT_TRUE(Host.Messages.empty());
}

TEST_F(VSTPluginState, AChunkRoundTripsAndADisplayUpdateWaitsForIt) {
  Open("Synth");
  ChunkMode(2);
  Plugin->SetProgram(1);
  Plugin->SetParameter(0, true, false, 0.875f);
  Host.Lines.clear();
  const std::vector<uint8_t> b = Save();
  // Once a chunk is present the state ends with it; no value count or name count follows.
  ASSERT_EQ(b.size(), 4u + 1 + 4 + 8 + 4 + 8);
  EXPECT_EQ(I64At(b, 9), 8);
  EXPECT_EQ(I32At(b, 17), 1);
  EXPECT_FLOAT_EQ(At(b, 21), 0.875f);
  std::vector<std::string> seen;
  // Keeps the three kinds of line whose order matters and drops the rest, so other logging does
  // not disturb the comparison.
  for (const auto& l : Host.Lines)
    if (l == "before effGetChunk" || l == "before audioMasterUpdateDisplay" || l.rfind("changed", 0) == 0)
      seen.push_back(l);
  // The plugin asks for a display update while it is producing its chunk. The host hears of the
  // change last, after the chunk request.
  EXPECT_EQ(seen, (std::vector<std::string>{"before effGetChunk", "before audioMasterUpdateDisplay", "changed 7"}));

  ChunkMode(0);
  Plugin->SetProgram(3);
  Exports->ClearLog();
  Restore(b);
  EXPECT_EQ(Plugin->GetProgram(), 1);
  EXPECT_NE(Exports->Log().find("chunk 0 8"), std::string::npos);  // as the bank chunk
  // The chunk's first value lands in program 0, although the state selects program 1.
  EXPECT_FLOAT_EQ(Exports->ProgramValue(0, 0), 0.875f);
}

TEST_F(VSTPluginState, AChunkThatCannotBeWrittenLeavesTheEmptyState) {
  Open("Synth");
  // The limit is 34 bytes. The chunk begins at 10 + 21 = 31, so writing breaks off three bytes
  // into it, after the layout, flags, size and program are already out.
  TLimitedStream s(10 + 4 + 1 + 4 + 8 + 4 + 3);  // fails inside the chunk
  s.WriteBuffer("OWNERDATA!", 10);
  Plugin->SaveRestoreState(&s, true);
  // The wrapper returns to where its own part began, 10, and puts the 4-byte empty state there.
  // Going back to 0 instead would destroy the owner's data in front of it.
  EXPECT_EQ(s.Position(), 14);
  EXPECT_EQ(I32At(s.Bytes(), 10), kEmptyState);
  ASSERT_EQ(Host.Messages.size(), 1u);
  EXPECT_EQ(Host.Messages[0],
            "Error|There was an error writing the settings for the vst plugin \"Kw Test Synth\".\r\nThe settings may not "
            "have been saved.");
  // Every reader accepts what is left.
  s.SetPosition(10);
  Host.Messages.clear();
  Plugin->SaveRestoreState(&s, false);
  EXPECT_TRUE(Host.Messages.empty());
}

TEST_F(VSTPluginState, TheEmptyStateOnlySelectsProgramZeroAndAllPrograms) {
  Open("Effect");
  Plugin->SetProperties(kPropAllPrograms, false);
  Plugin->SetProgram(2);
  const float before = Exports->ProgramValue(2, 0);
  // The state consists of this one number and nothing else, so the reader has to stop right after
  // it.
  Restore(TBytes().I32(kEmptyState).b);
  EXPECT_EQ(Plugin->GetProgram(), 0);
  EXPECT_TRUE(Plugin->GetProperties(kPropAllPrograms));
  EXPECT_FALSE(Plugin->Restoring);
  // Program 2 was current before. Its value must survive the change to program 0.
  EXPECT_FLOAT_EQ(Exports->ProgramValue(2, 0), before);
  EXPECT_TRUE(Host.Logged("Finished (early)"));
}

TEST_F(VSTPluginState, AllProgramsAreWrittenAndABankVisitsEveryProgram) {
  Open("Effect");
  Plugin->SetProperties(kPropAllPrograms, true);
  const std::vector<uint8_t> b = Save();
  ASSERT_EQ(b.size(), 4u + 1 + 12 + 4 + 4 + 48 + 4 + 4 * 25);
  // Four programs of three values make 12. They fill bytes 25 to 72, which puts the name count at
  // 73.
  EXPECT_EQ(I32At(b, 21), 12);
  EXPECT_EQ(I32At(b, 73), 4);

  TBytes bank;
  bank.I32(-9).U8(1).I32(-2).I64(0).I32(3).I32(12);
  // The values differ for each program and parameter, from 0.5 to 0.82 for program 3, parameter 2,
  // so an interchanged index would show.
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 3; ++i) bank.F(0.5f + 0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(i));
  bank.I32(4).Text("Zero", 25).Text("One", 25).Text("Two", 25).Text("Three", 25);
  Restore(bank.b);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(Exports->ProgramValue(p, i), 0.5f + 0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(i));
  EXPECT_EQ(Plugin->GetProgramName(3), "Three");
  // The bank's program field is 3. After all four programs have been filled, that one has to be
  // current.
  EXPECT_EQ(Plugin->GetProgram(), 3);
}

TEST_F(VSTPluginState, TheOldestLayoutSetsTheFirstValuesOfTheCurrentProgram) {
  Open("Five");
  // A positive first number is itself the count of values. Neither program nor names follow, so
  // the values go to the program that is current.
  Restore(TBytes().I32(5).F(0.5f).F(0.51f).F(0.52f).F(0.53f).F(0.54f).b);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(Exports->ProgramValue(0, i), 0.5f + 0.01f * static_cast<float>(i));
  // Program 1 still has its initial value, which shows that the restore stayed within one program.
  EXPECT_FLOAT_EQ(Exports->ProgramValue(1, 0), 0.2f);
}

// Each earlier layout as another program wrote it, and what it must leave in the plugin.
TEST_F(VSTPluginState, EveryEarlierLayoutIsReadBack) {
  // Appends the 8 chunk bytes, two floats, to the builder it is given; the cases then return that
  // same builder.
  const auto chunk = [](TBytes& t) { return std::ref(t.F(0.25f).F(0.75f)); };
  // Program is the one selected afterwards and ValueProgram the one holding the values. They
  // differ where a bank chunk is restored: case "-4" selects 2, but the values are found in
  // program 0.
  struct TCase {
    const char* Name;
    const char* Plugin;
    std::function<TBytes()> Bytes;
    int32_t Program;
    int32_t ValueProgram;
    std::vector<float> Values;
    const char* ChunkLine;  // the chunk request the plugin must see, or null
  };
  // The chunk size is a 4-byte number in -1, -4 and -5, and an 8-byte one behind a -2 marker in -3
  // and from -6 on. With flags 0, layout -6 sends its chunk for the current program ("chunk 1"),
  // while -8 sends it as a bank ("chunk 0").
  const TCase cases[] = {
      {"3 values", "Effect", [] { return TBytes().I32(3).F(0.5f).F(0.6f).F(0.7f).I32(1).Text("Old", 25); }, 0, 0,
       {0.5f, 0.6f, 0.7f}, nullptr},
      {"-1", "Synth", [&] { TBytes t; t.I32(-1).I32(8); chunk(t); return t; }, 0, 0, {0.25f, 0.75f}, "chunk 0 8"},
      {"-2", "Effect", [] { return TBytes().I32(-2).I32(0).I32(3).F(0.5f).F(0.6f).F(0.7f).I32(1).Text("N", 25); }, 0,
       0, {0.5f, 0.6f, 0.7f}, nullptr},
      {"-3", "Synth", [&] { TBytes t; t.I32(-3).I32(-2).I64(8); chunk(t); return t; }, 0, 0, {0.25f, 0.75f},
       "chunk 0 8"},
      {"-4", "Synth", [&] { TBytes t; t.I32(-4).I32(2).I32(8); chunk(t); return t; }, 2, 0, {0.25f, 0.75f},
       "chunk 0 8"},
      {"-5 chunk", "Synth", [&] { TBytes t; t.I32(-5).I32(8).I32(1); chunk(t); return t; }, 1, 0, {0.25f, 0.75f},
       "chunk 0 8"},
      {"-5 values", "Effect",
       [] { return TBytes().I32(-5).I32(0).I32(3).F(0.5f).F(0.6f).F(0.7f).I32(1).Text("N", 25).I32(2); }, 2, 0,
       {0.5f, 0.6f, 0.7f}, nullptr},
      {"-6 program chunk", "Synth", [&] { TBytes t; t.I32(-6).U8(0).I32(-2).I64(8).I32(3); chunk(t); return t; }, 3, 3,
       {0.25f, 0.75f}, "chunk 1 8"},
      {"-6 values", "Effect",
       [] { return TBytes().I32(-6).U8(0).I32(-2).I64(0).I32(1).I32(3).F(0.5f).F(0.6f).F(0.7f).I32(1).Text("N", 25); },
       1, 1, {0.5f, 0.6f, 0.7f}, nullptr},
      {"-7 empty chunk", "Synth",
       [] { return TBytes().I32(-7).U8(9).I32(-2).I64(0).I32(77).I32(1).I32(2).F(0.5f).F(0.6f).I32(0); }, 1, 1,
       {0.5f, 0.6f}, nullptr},
      {"-8", "Synth", [&] { TBytes t; t.I32(-8).U8(0).I32(-2).I64(8).I32(2); chunk(t); return t; }, 2, 0,
       {0.25f, 0.75f}, "chunk 0 8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The wrapper has to go before Open replaces the exports of the previous case.
    Plugin.reset();
    Host.Messages.clear();
    Open(c.Plugin);
    // Makes sure that a chunk line found below stems from this restore.
    Exports->ClearLog();
    Restore(c.Bytes().b);
    EXPECT_TRUE(Host.Messages.empty());
    EXPECT_EQ(Plugin->GetProgram(), c.Program);
    for (size_t i = 0; i < c.Values.size(); ++i)
      EXPECT_FLOAT_EQ(Exports->ProgramValue(c.ValueProgram, static_cast<int32_t>(i)), c.Values[i]) << i;
    if (c.ChunkLine) EXPECT_NE(Exports->Log().find(c.ChunkLine), std::string::npos) << Exports->Log();
  }
}

// Sizes and counts beyond the end of the state are refused before anything is made for them.
TEST_F(VSTPluginState, DamagedStatesGiveTheReadingError) {
  Open("Synth");
  const std::vector<uint8_t> good = Save();
  // In order: a chunk size of 2^60, a huge value count, a huge name count, a negative size in
  // layout -2, and a real state that lacks its last three bytes.
  std::vector<std::vector<uint8_t>> damaged = {
      TBytes().I32(-9).U8(8).I32(-2).I64(int64_t{1} << 60).b,
      TBytes().I32(-9).U8(0).I32(-2).I64(0).I32(0).I32(0x7FFFFFFF).b,
      TBytes().I32(-9).U8(0).I32(-2).I64(0).I32(0).I32(0).I32(0x7FFFFFFF).b,
      TBytes().I32(-2).I32(-5).b,
      std::vector<uint8_t>(good.begin(), good.end() - 3),
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    Host.Messages.clear();
    Restore(damaged[i]);
    ASSERT_EQ(Host.Messages.size(), 1u) << i;
    EXPECT_EQ(Host.Messages[0].rfind("Error|An error occurred reading the state of the plugin \"Kw Test Synth\".", 0),
              0u)
        << i;
    // The flag has to be cleared on the failing path too, or the plugin would go on as if a
    // restore were still running.
    EXPECT_FALSE(Plugin->Restoring);
  }
}

// Every state with one byte damaged is read or refused with the reading error, never past
// its end and never allocating what a damaged size asks for (the sanitizer watches).
TEST_F(VSTPluginState, OneDamagedByteNeverHurts) {
  // The two plugins cover both forms of state: "Effect" writes lists of values and names, "Synth"
  // a chunk.
  for (const char* name : {"Effect", "Synth"}) {
    Plugin.reset();
    Open(name);
    Plugin->SetProperties(kPropAllPrograms, true);
    const std::vector<uint8_t> good = Save();
    for (size_t i = 0; i < good.size(); ++i) {
      // In the highest byte of a little-endian number, 0x7F makes it huge and 0xFF makes it
      // negative: a count of 12 becomes 0x7F00000C or 0xFF00000C.
      for (uint8_t value : {uint8_t{0x7F}, uint8_t{0xFF}}) {
        std::vector<uint8_t> damaged = good;
        damaged[i] = value;
        Host.Messages.clear();
        Restore(damaged);
        // Damage to a value or a name can still be read without complaint, so no message is as
        // acceptable as one; two would mean that the error was reported twice.
        EXPECT_LE(Host.Messages.size(), 1u);
        EXPECT_FALSE(Plugin->Restoring);
      }
    }
  }
}

}  // namespace
}  // namespace kw::test
