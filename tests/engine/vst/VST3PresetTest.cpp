// Preset files of a plugin's VST 3 edition: the class ID worked out, the chunk list, the
// window stream and the state reaching the VST 2 plugin as its bank chunk.
#include <gtest/gtest.h>

#include "engine/vst/VST3Preset.h"
#include "engine/vst/VstStateBytes.h"

namespace kw::test {
namespace {

// A preset file: header, the chunks' data, then the list of (id, data).
std::vector<uint8_t> PresetFile(const std::string& classID, const std::vector<std::pair<std::string, std::string>>& chunks,
                                int32_t listedCount = -1) {
  TBytes t;
  t.Four("VST3").I32(1).Text(classID, 32);
  int64_t offset = 48;
  for (const auto& c : chunks) offset += static_cast<int64_t>(c.second.size());
  t.I64(offset);
  std::vector<int64_t> starts;
  for (const auto& c : chunks) {
    starts.push_back(static_cast<int64_t>(t.b.size()));
    t.Text(c.second, c.second.size());
  }
  t.Four("List").I32(listedCount < 0 ? static_cast<int32_t>(chunks.size()) : listedCount);
  for (size_t i = 0; i < chunks.size(); ++i)
    t.Text(chunks[i].first, 4).I64(starts[i]).I64(static_cast<int64_t>(chunks[i].second.size()));
  return t.b;
}

FUID FromText(const std::string& text) {
  FUID id;
  id.FromString(text);
  return id;
}

struct VST3Preset : ::testing::Test {
  void SetUp() override {
    Exports = std::make_unique<TPluginExports>(VstTestPlugin("Synth"));
    Plugin = LoadVst(VstTestPlugin("Synth"), &Host);
    ASSERT_TRUE(Plugin->Effect);
    SavedID = Plugin->Effect->uniqueID;
  }
  void TearDown() override {
    Plugin->Effect->uniqueID = SavedID;
    ClassAnswer(false);
  }
  void ClassAnswer(bool on) {
    reinterpret_cast<void (*)(bool)>(DynLibSymbol(Exports->Lib, "KwVstSetClassAnswer"))(on);
  }
  TStateHost Host;
  std::unique_ptr<TPluginExports> Exports;
  std::unique_ptr<TVSTPlugin> Plugin;
  int32_t SavedID = 0;
};

TEST_F(VST3Preset, TheClassIDComesFromThePluginOrItsIDAndName) {
  Plugin->Effect->uniqueID = 0x41424344;
  Plugin->Name = "Synth";
  const FUID made = GetVST3ClassID(*Plugin);
  EXPECT_TRUE(made.Equals(FromText("565354" "41424344" "73796e746800000000")));
  // The first groups are numbers stored little-endian, the rest in order.
  const uint8_t bytes[16] = {0x41, 0x54, 0x53, 0x56, 0x43, 0x42, 0x73, 0x44,
                             0x79, 0x6e, 0x74, 0x68, 0x00, 0x00, 0x00, 0x00};
  EXPECT_TRUE(made.Equals(bytes));
  ClassAnswer(true);
  const uint8_t answered[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_TRUE(GetVST3ClassID(*Plugin).Equals(answered));
}

TEST_F(VST3Preset, TheComponentStateReachesThePluginAsItsBankChunk) {
  const std::string id = "565354" "4b775432" "6b7720746573742073";  // 'KwT2', "kw test s"
  ASSERT_TRUE(GetVST3ClassID(*Plugin).Equals(FromText(id)));
  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
    bool Loads;
  };
  const TCase cases[] = {
      {"own class", PresetFile(id, {{"Cont", "xx"}, {"Comp", "ABCDEFGH"}}), true},
      {"another class", PresetFile("565354" "4b775433" "6b7720746573742073", {{"Comp", "ABCDEFGH"}}), false},
      {"ID under 32 digits", PresetFile(id.substr(0, 31), {{"Comp", "ABCDEFGH"}}), false},
      {"no component state", PresetFile(id, {{"Cont", "ABCDEFGH"}}), false},
      {"no entries", PresetFile(id, {}), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exports->ClearLog();
    TMemoryStream s(c.File);
    Plugin->LoadVST3Preset(&s);
    EXPECT_EQ(Exports->Log().find("chunk 0 8 ABCDEFGH") != std::string::npos, c.Loads) << Exports->Log();
    EXPECT_TRUE(Host.Messages.empty());
  }
}

TEST_F(VST3Preset, TheChunkListTakesAtMost128Entries) {
  std::vector<std::pair<std::string, std::string>> chunks(200, {"Info", "i"});
  std::vector<uint8_t> file = PresetFile("565354" "4b775432" "6b7720746573742073", chunks);
  TMemoryStream s(file);
  TVSTPresetFile preset(&s);
  ASSERT_TRUE(preset.ReadChunkList());
  EXPECT_EQ(preset.EntryCount(), 128);
  EXPECT_EQ(preset.FindEntry(TVSTPresetFile::ciMetaInfo), 0);
  EXPECT_FALSE(preset.HasEntry(TVSTPresetFile::ciComponentState));
  // A shorter text never matches: the file's ID stays zero.
  file = PresetFile("565354", {{"Comp", "x"}});
  TMemoryStream shortID(file);
  TVSTPresetFile other(&shortID);
  ASSERT_TRUE(other.ReadChunkList());
  EXPECT_TRUE(other.ClassID().Equals(FUID()));
}

TEST_F(VST3Preset, TheWindowStreamAnswersAsPublished) {
  TMemoryStream data(std::vector<uint8_t>(300, 7));
  auto* window = new TBStream(&data, true, 100, 100);
  window->addRef();
  int64_t at = -1;
  EXPECT_EQ(window->seek(10, 2, &at), kVst3ResultOk);
  EXPECT_EQ(at, 100);
  EXPECT_EQ(window->seek(-500, 1, &at), kVst3ResultOk);
  EXPECT_EQ(at, 0);
  uint8_t buffer[150];
  int32_t done = -1;
  EXPECT_EQ(window->read(buffer, 150, &done), kVst3ResultOk);  // cut to the window
  EXPECT_EQ(done, 100);
  EXPECT_EQ(window->write(buffer, 4, &done), kVst3NotImplemented);
  void* obj = nullptr;
  EXPECT_EQ(window->queryInterface(kIBStreamIID, &obj), kVst3ResultOk);
  EXPECT_EQ(obj, static_cast<IBStream*>(window));
  const uint8_t other[16] = {1};
  EXPECT_EQ(window->queryInterface(other, &obj), kVst3ResultFalse);
  EXPECT_EQ(obj, nullptr);
  window->release();
  EXPECT_EQ(window->release(), 0u);  // freed (the sanitizer would see a second free)

  auto* loose = new TBStream(nullptr, true, 0, 10);
  loose->addRef();
  EXPECT_EQ(loose->read(buffer, 4, &done), kVst3NotInitialized);
  loose->release();
}

// Every file with one byte damaged loads or is refused silently, never reading past its end
// nor sizing anything on a damaged offset or size (the sanitizer watches).
TEST_F(VST3Preset, OneDamagedByteNeverHurts) {
  const std::vector<uint8_t> good =
      PresetFile("565354" "4b775432" "6b7720746573742073", {{"Comp", "ABCDEFGH"}, {"Cont", "xy"}});
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t value : {uint8_t{0x7F}, uint8_t{0xFF}}) {
      std::vector<uint8_t> damaged = good;
      damaged[i] = value;
      TMemoryStream s(damaged);
      Plugin->LoadVST3Preset(&s);
    }
  }
  EXPECT_TRUE(Host.Messages.empty());
  EXPECT_TRUE(Host.Hints.empty());
}

}  // namespace
}  // namespace kw::test
