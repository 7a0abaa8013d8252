// Preset files of a plugin's VST 3 edition: the class ID worked out, the chunk list, the
// window stream, the state reaching the VST 2 plugin as its bank chunk, and the states an edit
// controller takes.
#include <gtest/gtest.h>

#include <typeinfo>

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

// An edit controller as another program builds one: a table of functions in the published slot
// order, each taking the object first. It keeps the states it is given and answers as told.
struct TTableController {
  const void* const* Table;
  std::string ComponentState, OwnState;
  tresult ComponentAnswer = kVst3ResultOk, StateAnswer = kVst3ResultOk;
  int32_t Calls = 0;

  static tresult Take(IBStream* s, std::string& into) {
    std::vector<uint8_t> data;
    if (!ReadRestOfStream(s, data)) return kVst3ResultFalse;
    into.assign(data.begin(), data.end());
    return kVst3ResultOk;
  }
  static tresult QueryInterface(TTableController*, const uint8_t*, void** obj) {
    *obj = nullptr;
    return kVst3ResultFalse;
  }
  static uint32_t Count(TTableController*) { return 1; }
  static tresult Initialize(TTableController*, FUnknown*) { return kVst3ResultOk; }
  static tresult Terminate(TTableController*) { return kVst3ResultOk; }
  static tresult SetComponentState(TTableController* self, IBStream* s) {
    ++self->Calls;
    return Take(s, self->ComponentState) == kVst3ResultOk ? self->ComponentAnswer : kVst3ResultFalse;
  }
  static tresult SetState(TTableController* self, IBStream* s) {
    ++self->Calls;
    return Take(s, self->OwnState) == kVst3ResultOk ? self->StateAnswer : kVst3ResultFalse;
  }
  static tresult GetState(TTableController*, IBStream*) { return kVst3NotImplemented; }

  // The type the table names before its slots, as every such table does: an edit controller,
  // so that the sanitizer's dynamic type check accepts the calls.
  struct TForeignController : IEditController {};

  TTableController() {
    static const void* const kTable[] = {
        nullptr,  // offset to the top of the object
        &typeid(TForeignController),
        reinterpret_cast<const void*>(&QueryInterface),
        reinterpret_cast<const void*>(&Count),
        reinterpret_cast<const void*>(&Count),
        reinterpret_cast<const void*>(&Initialize),
        reinterpret_cast<const void*>(&Terminate),
        reinterpret_cast<const void*>(&SetComponentState),
        reinterpret_cast<const void*>(&SetState),
        reinterpret_cast<const void*>(&GetState)};
    Table = kTable + 2;
  }
  IEditController* Interface() { return reinterpret_cast<IEditController*>(this); }
};

// Takes the component state as the fake component does, without a plugin behind it.
class TKeepingComponent final : public TVSTPresetComponentBase {
 public:
  tresult setState(IBStream* state) override { return TTableController::Take(state, State); }
  tresult getState(IBStream*) override { return kVst3ResultFalse; }
  std::string State;
};

TEST(VST3PresetController, TheControllerTakesTheComponentStateAndItsOwn) {
  const std::string id = "565354" "4b775432" "6b7720746573742073";
  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
    tresult ComponentAnswer, StateAnswer;
    bool Loads;
    const char* Own;  // what reaches setState; null: not called
  };
  std::vector<uint8_t> beyond = PresetFile(id, {{"Comp", "ABCDEFGH"}, {"Cont", "xyz"}});
  beyond[beyond.size() - 8] = 0x40;  // the "Cont" window runs past the end of the file
  const TCase cases[] = {
      {"both states", PresetFile(id, {{"Cont", "xyz"}, {"Comp", "ABCDEFGH"}}), kVst3ResultOk, kVst3ResultOk, true, "xyz"},
      {"no controller state", PresetFile(id, {{"Comp", "ABCDEFGH"}}), kVst3ResultOk, kVst3ResultOk, true, nullptr},
      {"not implemented counts as taken", PresetFile(id, {{"Comp", "ABCDEFGH"}, {"Cont", "xyz"}}),
       kVst3NotImplemented, kVst3NotImplemented, true, "xyz"},
      {"component state refused", PresetFile(id, {{"Comp", "ABCDEFGH"}, {"Cont", "xyz"}}), kVst3ResultFalse,
       kVst3ResultOk, false, nullptr},
      {"own state refused", PresetFile(id, {{"Comp", "ABCDEFGH"}, {"Cont", "xyz"}}), kVst3ResultOk, kVst3ResultFalse,
       false, "xyz"},
      {"own state past the end", beyond, kVst3ResultOk, kVst3ResultOk, false, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream s(c.File);
    TTableController controller;
    controller.ComponentAnswer = c.ComponentAnswer;
    controller.StateAnswer = c.StateAnswer;
    TKeepingComponent component;
    EXPECT_EQ(LoadVST3PresetStream(&s, FromText(id), controller.Interface(), &component), c.Loads);
    EXPECT_EQ(component.State, "ABCDEFGH");
    EXPECT_EQ(controller.ComponentState, "ABCDEFGH");
    EXPECT_EQ(controller.OwnState, c.Own ? c.Own : "");
    EXPECT_EQ(controller.Calls, c.Own ? 2 : 1);
  }
  // Another class: neither the component nor the controller hears of the file.
  const std::vector<uint8_t> other = PresetFile("565354" "4b775433" "6b7720746573742073", {{"Comp", "A"}, {"Cont", "B"}});
  TMemoryStream s(other);
  TTableController controller;
  TKeepingComponent component;
  EXPECT_FALSE(LoadVST3PresetStream(&s, FromText(id), controller.Interface(), &component));
  EXPECT_EQ(controller.Calls, 0);
  EXPECT_TRUE(component.State.empty());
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
