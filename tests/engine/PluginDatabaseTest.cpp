// The plugin database's presets as the project reader and the wrapper plugin read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/AllTools.h"
#include "engine/DSPPlugin.h"
#include "engine/PluginDatabase.h"
#include "song/FileTools.h"
#include "song/ProjectFileLayout.h"
#include "engine/NativePlugin.h"
#include "engine/PluginHolderFixture.h"

namespace kw {
namespace {

// Copies the bytes instead of casting the pointer, because callers pass odd offsets such as data()
// + 1 inside a wrapper chunk. No bounds are checked, so p must point at four readable bytes.
int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Header keeps the first 22 bytes of the preset. Data holds one payload per id, so a repeated
// event replaces the earlier one.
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
  // The last four header bytes, at offset 18, give the length of the event data, so the end is 22
  // plus that value: a length of 100 stops the reader at 122.
  r.StopAt(22 + I32(s.Memory() + 18));
  while (!r.AtEnd() && r.Next()) {
    // Events with ids below 192 are passed over unrecorded. From 192 up the payload is copied
    // first, since SkipPayload then moves the reader past it.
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
  // Eighteen values are given and the last four stay zero. Those four are the place of the data
  // length, which varies with the content, so the comparison stops at 18 bytes.
  const uint8_t header[22] = {'K', 'w', 'h', 'd', 6, 0, 0, 0, 48, 0, 2, 0, 48, 0, 'K', 'w', 'd', 't'};
  EXPECT_EQ(std::memcmp(e.Header.data(), header, 18), 0);
  EXPECT_EQ(e.Texts.at(evVersion), "11.5.5");
  // Name and Name2 are equal here and also in the VST test below, where this event is written, so
  // equal names are not what leaves it out.
  EXPECT_EQ(e.Data.count(evHolderName), 0u);
  // An empty state is still written, as an event without payload. The count is asserted first
  // because at() throws on an absent id.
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
    // Each chunk is a 4-byte id, an 8-byte length and the payload. With the sizes expected below,
    // 25, 16, 4, 4 and 4, the chunks start at 4, 41, 69, 85 and 101 and the state ends at 117.
    for (size_t pos = 4; pos + 12 <= s.size();) {
      const int32_t id = I32(s.data() + pos);
      int64_t len;
      std::memcpy(&len, s.data() + pos + 4, 8);
      chunks.push_back({id, std::vector<uint8_t>(s.begin() + pos + 12, s.begin() + pos + 12 + len)});
      pos += 12 + len;
    }
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].first, 2);
    // The 25 bytes are one byte, three integers at offsets 1, 5 and 9, and twelve zero bytes from
    // 13.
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

namespace fs = std::filesystem;

class PluginDatabaseFiles : public ::testing::Test, public test::TPluginFolders {
 protected:
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The folder must end in a slash for the cut paths to be relative. A missing folder gives an
  // empty list, not an exception, and sorting is needed because directory iteration has no
  // specified order.
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) out.push_back(e.path().string().substr(folder.size()));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(PluginDatabaseFiles, EntriesAreStoredByKindBitnessAndName) {
  std::vector<TPluginScanResult> entries(5);
  entries[0].Name = "Quick";  // a VST 2 plugin only found, never opened
  entries[0].Kind = pidVSTEffect;
  entries[0].Files[1] = "/vst/Quick.so";
  entries[1].Name = "Inst";  // a deep-scanned 64-bit VST 3 instrument
  entries[1].Kind = pidVST3Generator;
  entries[1].Scanned = entries[1].Is64Bit = true;
  // Bytes 1 to 16 make the order of the text form visible: the first three groups are
  // byte-swapped, 04030201-0605-0807, and the last eight bytes stay in sequence.
  for (int i = 0; i < 16; ++i) entries[1].ClassID[i] = static_cast<uint8_t>(i + 1);
  entries[2].Name = "Twin";
  entries[2].Kind = entries[3].Kind = pidNativeEffect;
  entries[3].Name = "Twin";
  entries[4].Name = "A/B|C";
  entries[4].Kind = pidNativeGenerator;
  const TDatabaseFolders folders = DatabaseFolders(ProgramRoot());
  StoreDatabase(folders, entries, {});
  const std::string installed = folders.Installed;
  // An entry is stored as an .NFO and a .tst in its kind's folder and again under New. Quick,
  // never opened, goes under both Effects and Generators: 8 files. The two Twins add 8, A/B|C 4,
  // Inst 4 and the class ID file 1, which makes 25.
  const std::vector<std::string> expected = {
      "Effects/New/Quick.NFO", "Effects/New/Quick.tst", "Effects/New/Twin.NFO", "Effects/New/Twin.tst",
      "Effects/New/Twin_2.NFO", "Effects/New/Twin_2.tst", "Effects/Tarlo/Twin.NFO", "Effects/Tarlo/Twin.tst",
      "Effects/Tarlo/Twin_2.NFO", "Effects/Tarlo/Twin_2.tst", "Effects/VST/Quick.NFO", "Effects/VST/Quick.tst",
      "Generators/New/A-B-C.NFO", "Generators/New/A-B-C.tst", "Generators/New/Inst [64bit].NFO",
      "Generators/New/Inst [64bit].tst", "Generators/New/Quick.NFO", "Generators/New/Quick.tst",
      "Generators/Tarlo/A-B-C.NFO", "Generators/Tarlo/A-B-C.tst", "Generators/VST/Quick.NFO",
      "Generators/VST/Quick.tst", "Generators/VST3/Inst [64bit].NFO", "Generators/VST3/Inst [64bit].tst",
      "Plugin IDs/VST3/{04030201-0605-0807-090A-0B0C0D0E0F10} [64bit].NFO"};
  EXPECT_EQ(Files(installed), expected);
  // The same entry reads back as kind 0 from one folder and 4 from the other, so the kind belongs
  // to the stored copy.
  EXPECT_EQ(ReadNfo(installed + "Effects/VST/Quick.NFO").Kind, 0);
  EXPECT_EQ(ReadNfo(installed + "Generators/VST/Quick.NFO").Kind, 4);
  const std::string nfo = Read(installed + "Generators/VST3/Inst [64bit].NFO");
  EXPECT_EQ(nfo.rfind("iconindex=48\r\ncolor=$40B6F6\r\nps_name=Inst\r\n", 0), 0u) << nfo;
  EXPECT_NE(nfo.find("ps_guid={04030201-0605-0807-090A-0B0C0D0E0F10}\r\n"), std::string::npos);
  EXPECT_EQ(Read(installed + "Plugin IDs/VST3/{04030201-0605-0807-090A-0B0C0D0E0F10} [64bit].NFO"), nfo);
  EXPECT_EQ(entries[3].PresetFile, installed + "Effects/Tarlo/Twin_2.tst");

  // Stored again with the same presets known: nothing is new.
  std::vector<std::string> known;
  // The known presets are upper-cased paths relative to the installed folder, six of them here,
  // without the copies under New.
  for (const std::string& f : Files(installed))
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".tst") == 0 && f.find("/New/") == std::string::npos)
      known.push_back(UpperCaseAscii(f));
  StoreDatabase(folders, entries, known);
  // The first store made this folder, so the second one has to remove it, not just add nothing to
  // it.
  EXPECT_FALSE(fs::exists(installed + "Effects/New"));
  EXPECT_EQ(Read(installed + "Effects/VST/Quick.NFO").rfind("ps_name=Quick\r\n", 0), 0u);
}

TEST_F(PluginDatabaseFiles, ANfoReadsBackInItsCodePage) {
  TPluginScanResult e;
  e.Name = "Caf\xC3\xA9";  // UTF-8 here, one byte in the file
  e.Vendor = "V";
  e.Kind = pidVSTEffect;
  e.Magic = 1094861636;
  e.Scanned = e.Merged = true;
  e.Files[1] = "/a.so";
  e.NumInputs = 2;
  e.NumOutputs = 2;
  const std::string path = Program.File("x.NFO");
  ASSERT_TRUE(WriteNfo(4, path, e, false));
  EXPECT_NE(Read(path).find("ps_name=Caf\xE9\r\n"), std::string::npos);
  EXPECT_NE(Read(path).find("ps_scanflags=5\r\n"), std::string::npos);
  // A leading apostrophe disables a line, so Vendor stays V; keys match in either case; an empty
  // number leaves the earlier 2; an unknown key is ignored.
  std::ofstream(path, std::ios::app) << "'ps_vendorname=Skipped\r\nPS_CATEGORY=Fx\r\nps_numinputs=\r\nBitmap=x\r\n";
  const TPluginScanResult back = ReadNfo(path);
  EXPECT_EQ(back.Name, e.Name);
  EXPECT_EQ(back.Vendor, "V");
  EXPECT_EQ(back.Category, "Fx");
  EXPECT_EQ(back.Kind, 4);
  EXPECT_EQ(back.Magic, e.Magic);
  EXPECT_TRUE(back.Scanned && back.Merged && !back.Is64Bit && !back.Presetless);
  EXPECT_EQ(back.Files[1], "/a.so");
  EXPECT_EQ(back.NumInputs, 2);
  const TPluginScanResult missing = ReadNfo(Program.File("none.NFO"));
  // A missing file has to differ from kind 0, which a stored effect can have.
  EXPECT_EQ(missing.Kind, -1);
  EXPECT_TRUE(missing.Files[1].empty());
}

}  // namespace
}  // namespace kw
