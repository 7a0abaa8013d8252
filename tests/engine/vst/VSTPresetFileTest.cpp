// Program and bank files of VST 2 plugins: the bytes written, what loading them sets, the ID
// question, refused presets and damaged files.
#include <gtest/gtest.h>

#include "engine/vst/VstPresetChunks.h"
#include "engine/vst/VstStateBytes.h"
#include "platform/MessageBox.h"

namespace kw::test {
namespace {

// Saves and loads VST 2 program and bank files through TVSTPlugin and memory streams, and checks
// both the bytes and the values that reach the plugin. The fixture holds a test plugin twice: as
// the wrapper under test, and as an exports handle that reads program values past the wrapper. A
// question to the user lands in Asked and gets Answer back, and a refusal lands in Host.Hints.
// These lists keep growing until cleared, which matters where one test loads several files.
int32_t BE(const std::vector<uint8_t>& b, size_t pos) {
  return static_cast<int32_t>(uint32_t{b[pos]} << 24 | uint32_t{b[pos + 1]} << 16 | uint32_t{b[pos + 2]} << 8 |
                              b[pos + 3]);
}

// Ask is a free function, so its record and its answer live outside the fixture. SetUp empties
// Asked but leaves Answer as the last test set it.
std::vector<std::string> Asked;
int32_t Answer = IDNO;
int32_t Ask(const std::string&, const std::string& body, uint32_t) {
  Asked.push_back(body);
  return Answer;
}

struct VSTPresetFile : ::testing::Test {
  void SetUp() override {
    Asked.clear();
    Previous = SetMessageBoxPresenter(&Ask);
  }
  void TearDown() override { SetMessageBoxPresenter(Previous); }
  void Open(const std::string& name) {
    // The old plugin is destroyed while the old Exports still holds a handle to its module; only
    // then is that handle replaced.
    Plugin.reset();
    Exports = std::make_unique<TPluginExports>(VstTestPlugin(name));
    Plugin = LoadVst(VstTestPlugin(name), &Host);
    ASSERT_TRUE(Plugin->Effect);
  }
  std::vector<uint8_t> Save(bool oneProgram) {
    TMemoryStream s;
    Plugin->SaveCubasePreset(&s, oneProgram);
    return s.Bytes();
  }
  void Load(const std::vector<uint8_t>& b) {
    TMemoryStream s(b);
    Plugin->LoadCubasePreset(&s);
  }
  // A program chunk as another program writes it.
  static TBytes& Program(TBytes& t, int32_t id, const std::string& name, const std::vector<float>& values) {
    // The size field leaves out itself and the CcnK before it: 20 bytes of fields, 28 of name and
    // 4 per value, so 60 for three values. Set t.Big before calling, or the numbers come out
    // little-endian.
    t.Four("CcnK").I32(48 + 4 * static_cast<int32_t>(values.size())).Four("FxCk").I32(1).I32(id).I32(1);
    t.I32(static_cast<int32_t>(values.size())).Text(name, 28);
    for (float v : values) t.F(v);
    return t;
  }
  TMessageBoxPresenter Previous = nullptr;
  TStateHost Host;
  std::unique_ptr<TPluginExports> Exports;
  std::unique_ptr<TVSTPlugin> Plugin;
};

TEST_F(VSTPresetFile, WrittenFilesHaveTheirSizes) {
  struct TCase {
    const char* Plugin;
    bool OneProgram;
    const char* Magic;
    int32_t ByteSize, Count;
  };
  // A chunk file has a 4-byte length before its data, so FPCh is 48 + 4 + 8 and FBCh 20 + 128 + 4
  // + 8. In FxBk every program brings its own 56-byte header, giving 148 + 4 * 68 = 420.
  const TCase cases[] = {
      {"Quad", true, "FxCk", 64, 4},                         // 4 parameters
      {"Synth", true, "FPCh", 52 + 8, 1},                    // a chunk of two floats
      {"Synth", false, "FBCh", 152 + 8, 4},                  // four programs
      {"Effect", false, "FxBk", 148 + 4 * (56 + 4 * 3), 4},  // 3 parameters
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Magic);
    Open(c.Plugin);
    const std::vector<uint8_t> b = Save(c.OneProgram);
    ASSERT_EQ(b.size(), static_cast<size_t>(c.ByteSize) + 8);
    EXPECT_EQ(IntToFourCC(BE(b, 0)), "CcnK");
    EXPECT_EQ(BE(b, 4), c.ByteSize);
    EXPECT_EQ(IntToFourCC(BE(b, 8)), c.Magic);
    EXPECT_EQ(BE(b, 12), 1);
    EXPECT_EQ(BE(b, 16), Plugin->Effect->uniqueID);
    EXPECT_EQ(BE(b, 24), c.Count);
  }
  // The one-program file of 4 parameters: header 28, name 28, values 16.
  Open("Quad");
  Plugin->SetParameter(3, true, false, 0.5f);
  const std::vector<uint8_t> b = Save(true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 28)), "Prog 0");
  EXPECT_EQ(BE(b, 56 + 12), 0x3F000000);  // 0.5
}

TEST_F(VSTPresetFile, ABankOfThreeProgramsSetsThemAndSkipsExtraValues) {
  Open("Synth");
  const int32_t id = Plugin->Effect->uniqueID;
  TBytes t;
  t.Big = true;
  // Three programs of 68 bytes bring the size to 352. The third value of each is the extra one; a
  // loader that failed to step over it would read the next program from the wrong place.
  t.Four("CcnK").I32(148 + 3 * (56 + 12)).Four("FxBk").I32(1).I32(id).I32(1).I32(3).Text("", 128);
  for (int p = 0; p < 3; ++p)
    Program(t, id, "Bank " + std::to_string(p), {0.5f + 0.1f * static_cast<float>(p), 0.05f, 0.99f});
  // Program 1 is made current so that the load, which writes programs 0 to 2, can be seen to leave
  // the selection alone.
  Plugin->SetProgram(1);
  Load(t.b);
  for (int p = 0; p < 3; ++p) {
    EXPECT_FLOAT_EQ(Exports->ProgramValue(p, 0), 0.5f + 0.1f * static_cast<float>(p));
    EXPECT_FLOAT_EQ(Exports->ProgramValue(p, 1), 0.05f);
    EXPECT_EQ(Plugin->GetProgramName(p), "Bank " + std::to_string(p));
  }
  // The file holds no fourth program, so this one keeps the value it had.
  EXPECT_FLOAT_EQ(Exports->ProgramValue(3, 0), 0.4f);
  EXPECT_EQ(Plugin->GetProgram(), 1);
  EXPECT_TRUE(Host.Hints.empty());
}

TEST_F(VSTPresetFile, TheIDDecidesWhatLoads) {
  struct TCase {
    const char* Name;
    const char* Plugin;
    bool ZeroID;
    int32_t Answer;
    const char* Magic;
    bool Loads;
  };
  const TCase cases[] = {
      {"own ID", "Effect", false, IDNO, "FxCk", true},
      {"zero ID, yes", "Effect", true, IDYES, "FxCk", true},
      {"zero ID, no", "Effect", true, IDNO, "FxCk", false},
      {"another plugin's ID", "Quad", false, IDYES, "FxCk", false},
      {"bank chunk without chunks", "Effect", false, IDYES, "FBCh", false},
      {"garbage before the chunk", "Effect", false, IDYES, "junk", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Effect is opened first just for its ID; the plugin under test then takes its place, and for
    // Quad that makes the ID foreign.
    Open("Effect");
    const int32_t effectID = Plugin->Effect->uniqueID;
    Open(c.Plugin);
    Asked.clear();
    Answer = c.Answer;
    Host.Hints.clear();
    const int32_t id = c.ZeroID ? 0 : effectID;
    TBytes t;
    t.Big = true;
    if (std::string(c.Magic) == "junk") t.Four("abcd").Four("efgh");
    // The size and length fields are right here (20 + 128 + 4 + 8 = 160), so the refusal comes
    // from the plugin having no chunks, not from damage.
    if (std::string(c.Magic) == "FBCh")
      t.Four("CcnK").I32(160).Four("FBCh").I32(1).I32(id).I32(1).I32(4).Text("", 128).I32(8).F(0.9f).F(0.9f);
    else
      Program(t, id, "Loaded", {0.9f, 0.8f, 0.7f});
    const float before = Exports->ProgramValue(0, 0);
    Load(t.b);
    EXPECT_EQ(Asked.size(), c.ZeroID ? 1u : 0u);
    if (c.ZeroID)
      EXPECT_EQ(Asked[0], "This preset has an invalid ID. Do you want to try to load it anyway?");
    EXPECT_FLOAT_EQ(Exports->ProgramValue(0, 0), c.Loads ? 0.9f : before);
    EXPECT_EQ(Host.Hints, c.Loads ? std::vector<std::string>{}
                                  : std::vector<std::string>{"^eThis preset is not for this plugin"});
  }
}

TEST_F(VSTPresetFile, FilesRoundTripThroughThePlugin) {
  for (const char* name : {"Effect", "Synth"}) {
    for (bool one : {true, false}) {
      SCOPED_TRACE(std::string(name) + (one ? " program" : " bank"));
      Open(name);
      Plugin->SetParameter(0, true, false, 0.123f);
      const std::vector<uint8_t> b = Save(one);
      // Moved away from the saved value, so that 0.123 can come back from the file alone.
      Plugin->SetParameter(0, true, false, 0.9f);
      Load(b);
      EXPECT_FLOAT_EQ(Exports->ProgramValue(0, 0), 0.123f);
      EXPECT_TRUE(Host.Hints.empty());
    }
  }
}

TEST_F(VSTPresetFile, NamesAreCutOnACharacterBoundary) {
  const std::pair<std::string, std::string> names[] = {
      {"short", "short"},
      {std::string(27, 'a'), std::string(27, 'a')},
      {std::string(30, 'b'), std::string(27, 'b')},
      {std::string(26, 'c') + "\xC3\xA9", std::string(26, 'c')},  // the two-byte letter would not fit
  };
  for (const auto& [in, out] : names) {
    char field[28];
    // Filled with x so that the zero check below proves the whole tail is cleared, not just one
    // terminator.
    std::memset(field, 'x', sizeof field);
    SetFixedName(field, sizeof field, in);
    EXPECT_EQ(FixedName(field, sizeof field), out);
    for (size_t i = out.size(); i < sizeof field; ++i) EXPECT_EQ(field[i], 0) << i;
  }
  EXPECT_EQ(FourCCToInt("Ab"), 0x41620000);
  EXPECT_EQ(IntToFourCC(0x43636E4B), "CcnK");
}

// Every file with one byte damaged loads or is refused, and never reads past its end (the
// sanitizer watches) nor allocates what a damaged count asks for.
TEST_F(VSTPresetFile, OneDamagedByteNeverHurts) {
  Open("Effect");
  const std::vector<uint8_t> bank = Save(false);
  Open("Synth");
  const std::vector<uint8_t> chunk = Save(false);
  for (const auto* file : {&bank, &chunk}) {
    for (size_t i = 0; i < file->size(); ++i) {
      // In the top byte of a count 0x7F makes it huge and 0xFF makes it negative. Files of 428 and
      // 168 bytes give 1192 loads.
      for (uint8_t value : {uint8_t{0x7F}, uint8_t{0xFF}}) {
        std::vector<uint8_t> damaged = *file;
        damaged[i] = value;
        Load(damaged);
        EXPECT_LE(Host.Hints.size(), 1u);
        Host.Hints.clear();
      }
    }
  }
  // A count beyond the end is refused as a whole.
  TBytes t;
  t.Big = true;
  // The size leaves room for three values (48 + 12), the count claims 0x7FFFFFFF, and none follow.
  t.Four("CcnK").I32(60).Four("FxCk").I32(1).I32(Plugin->Effect->uniqueID).I32(1).I32(0x7FFFFFFF).Text("", 28);
  Load(t.b);
  EXPECT_EQ(Host.Hints, std::vector<std::string>{"^eThis preset is not for this plugin"});
}

}  // namespace
}  // namespace kw::test
