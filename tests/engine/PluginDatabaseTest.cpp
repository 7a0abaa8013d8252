// The plugin database's presets as the project reader and the wrapper plugin read them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/DSPPlugin.h"
#include "engine/PluginDatabase.h"
#include "song/FileTools.h"
#include "song/ProjectFileLayout.h"

namespace kw {
namespace {

int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct TPresetEvents {
  std::vector<uint8_t> Header;
  std::map<int, std::vector<uint8_t>> Data;  // event id -> payload
  std::map<int, std::string> Texts;
};

TPresetEvents ReadPreset(const TKwPluginInfo& info) {
  TMemoryStream s;
  WritePluginPreset(s, kwpPluginState, info);
  TPresetEvents out;
  out.Header.assign(s.Memory(), s.Memory() + 22);
  s.SetPosition(0);
  TEventsHandler_Read r(s);
  r.Pos = 22;
  r.StopAt(22 + I32(s.Memory() + 18));
  while (!r.AtEnd() && r.Next()) {
    if (r.ID >= 192) {
      out.Data[r.ID].assign(r.Payload(), r.Payload() + r.Len);
      if (r.ID == evVersion) out.Texts[r.ID] = r.GetText();
      r.SkipPayload();
    }
  }
  EXPECT_FALSE(r.Failed);
  return out;
}

TEST(PluginDatabase, ANativePresetHasNoSecondNameAndAnEmptyState) {
  TKwPluginInfo info;
  info.Name = info.Name2 = "Gain";
  info.Kind = pidNativeEffect;
  const TPresetEvents e = ReadPreset(info);
  const uint8_t header[22] = {'K', 'w', 'h', 'd', 6, 0, 0, 0, 48, 0, 2, 0, 48, 0, 'K', 'w', 'd', 't'};
  EXPECT_EQ(std::memcmp(e.Header.data(), header, 18), 0);
  EXPECT_EQ(e.Texts.at(evVersion), "11.5.5");
  EXPECT_EQ(e.Data.count(evHolderName), 0u);
  ASSERT_EQ(e.Data.count(evPluginState), 1u);
  EXPECT_TRUE(e.Data.at(evPluginState).empty());
  ASSERT_EQ(e.Data.at(evPluginRecord).size(), 52u);
  EXPECT_EQ(I32(e.Data.at(evPluginRecord).data() + 8), 2);
}

TEST(PluginDatabase, AVstPresetCarriesTheWrapperState) {
  struct Case {
    bool Is64, Generator;
    int32_t Options, Class, Flags;
  } cases[] = {{false, false, 0x7908 + 0x100000, 2, 0}, {true, true, 0x7908 + 0x100000 + 0x400, 2, 0x10}};
  for (const Case& c : cases) {
    TPluginScanResult entry;
    entry.Name = "Verb";
    entry.Kind = c.Generator ? pidVSTGenerator : pidVSTEffect;
    entry.Magic = 0x41424344;
    entry.Is64Bit = c.Is64;
    entry.Files[c.Is64 ? 2 : 1] = "/usr/lib/vst/Verb.so";
    TKwPluginInfo info;
    info.Name = info.Name2 = entry.Name;
    info.Kind = entry.Kind;
    info.Generator = c.Generator;
    BuildWrapperState(info, entry);
    const TPresetEvents e = ReadPreset(info);
    ASSERT_EQ(e.Data.count(evHolderName), 1u);
    EXPECT_EQ(I32(e.Data.at(evPluginRecord).data() + 8), c.Class);
    EXPECT_EQ(I32(e.Data.at(evPluginRecord).data() + 16), c.Flags);
    const std::vector<uint8_t>& s = e.Data.at(evPluginState);
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(I32(s.data()), 8);
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> chunks;
    for (size_t pos = 4; pos + 12 <= s.size();) {
      const int32_t id = I32(s.data() + pos);
      int64_t len;
      std::memcpy(&len, s.data() + pos + 4, 8);
      chunks.push_back({id, std::vector<uint8_t>(s.begin() + pos + 12, s.begin() + pos + 12 + len)});
      pos += 12 + len;
    }
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].first, 2);
    ASSERT_EQ(chunks[0].second.size(), 25u);
    EXPECT_EQ(chunks[0].second[0], 0);
    EXPECT_EQ(I32(chunks[0].second.data() + 1), -1);
    EXPECT_EQ(I32(chunks[0].second.data() + 5), -1);
    EXPECT_EQ(I32(chunks[0].second.data() + 9), c.Options);
    EXPECT_EQ(std::vector<uint8_t>(chunks[0].second.begin() + 13, chunks[0].second.end()), std::vector<uint8_t>(12));
    EXPECT_EQ(chunks[1].first, 50);
    ASSERT_EQ(chunks[1].second.size(), 16u);
    EXPECT_EQ(I32(chunks[1].second.data()), entry.Kind);
    EXPECT_EQ(chunks[2].first, 51);
    ASSERT_EQ(chunks[2].second.size(), 4u);
    EXPECT_EQ(I32(chunks[2].second.data()), 0x41424344);
    EXPECT_EQ(chunks[3].first, 54);
    EXPECT_EQ(std::string(chunks[3].second.begin(), chunks[3].second.end()), "Verb");
    EXPECT_EQ(chunks[4].first, 55);
    EXPECT_EQ(std::string(chunks[4].second.begin(), chunks[4].second.end()), "Verb");
  }
}

}  // namespace
}  // namespace kw
