/*
 * Drives the shared-library code with real files and settings: which folders it takes from the
 * registry, where a DLL name is looked up, what it declines to load, and what it reads from an ELF
 * header or symbol table. A registry test stores values through SetPath, then InitQmLibrary
 * resolves them into the globals EngineFolder and SharedDllFolder; the finding and loading tests
 * set those globals directly. Globals, environment and registry cache belong to the whole process,
 * so the fixture puts them back after each test. The export tests compare names with nm's, then
 * feed damaged bytes to ElfExportNames.
 */
#include "core/QmLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Registry.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Both roots use this same key, so a test can store one name in each and see which value wins.
const char* const kPathsKey = "Software\\Quillmark\\Shared\\Paths";

// canonical resolves links and throws if the folder is missing. The added slash matches the form
// the folder globals carry, so results compare directly and a file name can be appended as it is.
std::string ProgramDir() {
  return std::filesystem::canonical(KW_PROGRAM_DIR).string() + "/";
}

// Makes the parent folders first, since ofstream creates none. The temporary stream closes at the
// end of its statement, so the bytes are on file when this returns.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Both settings roots point at empty temporary files; the folders are resolved again from
// them, and the load-time folders come back afterwards.
class QmLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv, which may invalidate the pointer from getenv. HadMachine
    // tells a variable that was unset from one that was set but empty.
    if (const char* p = std::getenv("KW_MACHINE_SETTINGS_FILE")) HadMachine = true, Machine = p;
    setenv("KW_MACHINE_SETTINGS_FILE", Dir.File("machine.reg").c_str(), 1);
    // Settings read before the redirection could still be cached; dropping them makes the next
    // read use the new files.
    ResetRegistryCache();
  }
  void TearDown() override {
    if (HadMachine) setenv("KW_MACHINE_SETTINGS_FILE", Machine.c_str(), 1);
    else unsetenv("KW_MACHINE_SETTINGS_FILE");
    ResetRegistryCache();
    EngineFolder = SavedEngine;
    SharedDllFolder = SavedShared;
  }
  void SetPath(TRegRoot root, const char* name, const std::string& value) {
    if (root == TRegRoot::LocalMachine) {
      // The machine root is read-only to the program; write its file as a user file would be.
      const std::string user = std::getenv("KW_SETTINGS_FILE");
      // For the machine root the user root is pointed at the machine file for a moment, and the
      // call repeats itself as CurrentUser, which skips this branch, so it recurses once. The
      // cache is reset after each switch: first so the write goes to the machine file, then so
      // later reads see both files afresh.
      setenv("KW_SETTINGS_FILE", Dir.File("machine.reg").c_str(), 1);
      ResetRegistryCache();
      SetPath(TRegRoot::CurrentUser, name, value);
      setenv("KW_SETTINGS_FILE", user.c_str(), 1);
      ResetRegistryCache();
      return;
    }
    TRegistry reg(root);
    // A failed ASSERT leaves just this helper, which must return void for it; the calling test
    // goes on.
    ASSERT_TRUE(reg.OpenKey(kPathsKey, true));
    reg.WriteString(name, value);
  }

  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
  // Member initialisers run when the fixture is constructed, before SetUp and before a test can
  // call InitQmLibrary, so these hold the folders as they were.
  std::string SavedEngine = EngineFolder, SavedShared = SharedDllFolder;
  std::string Machine;
  bool HadMachine = false;
};

TEST_F(QmLibraryTest, WithoutRegistryValuesBothFoldersAreTheProgramFolder) {
  // The getters report the bare registry values, empty here. The fall-back to the program folder
  // happens in InitQmLibrary, and DoneQmLibrary empties the engine folder again.
  EXPECT_EQ(GetEngineDllPath(), "");
  EXPECT_EQ(GetSharedDllFolder(), "");
  InitQmLibrary();
  EXPECT_EQ(ProgramFolder(), ProgramDir());
  EXPECT_EQ(EngineFolder, ProgramDir());
  EXPECT_EQ(SharedDllFolder, ProgramDir());
  DoneQmLibrary();
  EXPECT_EQ(EngineFolder, "");
}

// "Veldane engine" names a library file, so its folder is what remains after cutting the file
// name: "/home/u/engine/libKwEngine.so" gives "/home/u/engine/". "Shared DLLs" names a folder and
// just gains the closing slash.
TEST_F(QmLibraryTest, RegistryValuesNameTheFoldersUserBeforeMachine) {
  SetPath(TRegRoot::LocalMachine, "Shared DLLs", "/opt/machine/shared");
  SetPath(TRegRoot::LocalMachine, "Veldane engine", "/opt/machine/engine/libKwEngine.so");
  SetPath(TRegRoot::CurrentUser, "Veldane engine", "/home/u/engine/libKwEngine.so");
  SetPath(TRegRoot::CurrentUser, "Shared DLLs", "");  // empty: the machine's value holds
  InitQmLibrary();
  EXPECT_EQ(GetEngineDllPath(), "/home/u/engine/libKwEngine.so");
  EXPECT_EQ(EngineFolder, "/home/u/engine/");
  EXPECT_EQ(SharedDllFolder, "/opt/machine/shared/");
}

// A relative folder would depend on the current directory. It is not joined to the program folder
// either: the whole value is dropped and the default holds.
TEST_F(QmLibraryTest, RelativeRegistryFoldersAreIgnored) {
  SetPath(TRegRoot::CurrentUser, "Shared DLLs", "libs");
  SetPath(TRegRoot::CurrentUser, "Veldane engine", "engine/libKwEngine.so");
  InitQmLibrary();
  EXPECT_EQ(EngineFolder, ProgramDir());
  EXPECT_EQ(SharedDllFolder, ProgramDir());
}

// A name is first mapped to its .so form ("both.dll" to "both.so", "engineonly" to
// "engineonly.so", "codec.so.1" unchanged), then tried in each folder. As both.so exists in both,
// getting the shared path proves the order. With no match the mapped name comes back without a
// folder, so a non-empty result does not mean a file was found.
TEST_F(QmLibraryTest, FindSharedDllLooksInTheSharedFolderThenTheEngineFolder) {
  EngineFolder = Dir.Path() + "/engine/";
  SharedDllFolder = Dir.Path() + "/shared/";
  WriteFile(EngineFolder + "both.so", "e");
  WriteFile(SharedDllFolder + "both.so", "s");
  WriteFile(EngineFolder + "engineonly.so", "e");
  WriteFile(EngineFolder + "codec.so.1", "e");
  WriteFile(EngineFolder + "sub/inner.so", "e");
  const struct {
    const char* Name;
    // When true, the folder part of the name is dropped before the search, so "elsewhere/both.dll"
    // is looked up as both.so.
    bool FileNameOnly;
    std::string Expected;
  } cases[] = {
      {"oggio", false, "oggio.so"},  // nowhere: the mapped name comes back
      {"oggio.dll", false, "oggio.so"},
      {"both.dll", false, SharedDllFolder + "both.so"},
      {"BOTH.DLL", false, "BOTH.so"},  // file names are case-sensitive here
      {"engineonly", false, EngineFolder + "engineonly.so"},
      {"codec.so.1", false, EngineFolder + "codec.so.1"},
      {"sub/inner.dll", false, EngineFolder + "sub/inner.so"},
      {"elsewhere/both.dll", true, SharedDllFolder + "both.so"},
      {"../engine/both.dll", false, "../engine/both.so"},  // never climbs out of a folder
      {"/etc/both.dll", false, "/etc/both.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(FindSharedDll(c.Name, c.FileNameOnly), c.Expected) << c.Name;
}

TEST_F(QmLibraryTest, LibrariesLoadOnlyFromTheTwoFolders) {
  EngineFolder = SharedDllFolder = ProgramDir();
  TLibHandle h = LoadSharedDll("dsp_ipp.dll");
  // ASSERT rather than EXPECT, because the lines below use the handle.
  ASSERT_NE(h, nullptr) << DynLibLastError();
  EXPECT_NE(DynLibSymbol(h, "ippsCopy_32f"), nullptr);
  EXPECT_EQ(DynLibSymbol(h, "NoSuchExport"), nullptr);
  DynLibFree(h);

  // A library in the current folder, or one the system would find by name, is not loaded.
  std::filesystem::copy_file(ProgramDir() + "dsp_ipp.so", Dir.File("cwdlib.so"));
  // Just EXPECTs stand between here and the restore, so a failed check cannot leave the process in
  // a folder that is about to be deleted.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  EXPECT_EQ(LoadSharedDll("cwdlib.dll"), nullptr);
  EXPECT_EQ(LoadSharedDll("libm.so.6"), nullptr);
  // From the current folder this path leads to the real copy, so null means the name was refused,
  // not that the file was absent.
  EXPECT_EQ(LoadSharedDll("../" + std::filesystem::path(Dir.Path()).filename().string() + "/cwdlib"), nullptr);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(DynLibLoad("cwdlib.so"), nullptr);
  // dsp_ipp loaded from the program folder above, so the null below comes from the cleared folders
  // alone.
  EngineFolder.clear();
  SharedDllFolder.clear();
  EXPECT_EQ(LoadSharedDll("dsp_ipp"), nullptr);  // empty folders never mean the current one
}

TEST_F(QmLibraryTest, MachineTypeComesFromTheELFHeader) {
  // Builds a 64-byte header with the magic, the class in byte 4, the byte order in byte 5 and the
  // machine number in bytes 18 and 19, stored in that order. Machine 62 (0x3E) becomes 3E 00 when
  // data is 1 and 00 3E otherwise.
  auto elf = [](unsigned char cls, unsigned char data, uint16_t machine) {
    std::string h(64, '\0');
    h[0] = 0x7F, h[1] = 'E', h[2] = 'L', h[3] = 'F', h[4] = char(cls), h[5] = char(data);
    if (data == 1) h[18] = char(machine & 0xFF), h[19] = char(machine >> 8);
    else h[18] = char(machine >> 8), h[19] = char(machine & 0xFF);
    return h;
  };
  // The result is 1 for 32-bit x86, 2 for the 64-bit machines and 0 for the rest, so arm32 gives 0
  // despite a well-formed header. The big-endian row needs byte 5 honoured: read the other way
  // round, 62 would be 15872. The short file ends before the machine number.
  const struct {
    const char* Name;
    std::string Bytes;
    int Expected;
  } cases[] = {
      {"text.txt", "just some text, long enough to fill an ELF header\n", 0},
      {"x86.so", elf(1, 1, 3), 1},
      {"x64.so", elf(2, 1, 62), 2},
      {"arm64.so", elf(2, 1, 183), 2},
      {"arm32.so", elf(1, 1, 40), 0},
      {"bigendian.so", elf(2, 2, 62), 2},
      {"short.so", elf(2, 1, 62).substr(0, 12), 0},
  };
  for (const auto& c : cases) {
    WriteFile(Dir.File(c.Name), c.Bytes);
    EXPECT_EQ(GetDllMachine(Dir.File(c.Name)), c.Expected) << c.Name;
  }
  EXPECT_EQ(GetDllMachine(Dir.File("missing.so")), 0);
  EXPECT_EQ(GetDllMachine(ProgramDir() + "dsp_ipp.so"), 2);
  EXPECT_TRUE(IsDll64Bit(ProgramDir() + "dsp_ipp.so"));
  EXPECT_FALSE(IsWow64());
}

TEST(QmLibrary, VersionTexts) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"12.1.0.0", "12.1"}, {"12.1.3", "12.1.3"}, {"12.1.0.5", "12.1.0.5"}, {"x.2", "0.2"},
               {"", "0.0"},          {"7", "7.0"},          {"1.2.3.4.5", "1.2.3.4"}, {"1..3", "1.0.3"},
               {"65537.1", "1.1"}};
  for (const auto& c : cases) EXPECT_EQ(VersionToText(c.In), c.Out) << c.In;
  uint16_t v[4];
  // Parts keep their positions: -1 wraps to 65535 in 16 bits, "b" leaves 0, and 40 still lands in
  // the fourth slot.
  ParseVersion("3.-1.b.40", v);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 65535);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 40);
}

TEST(QmLibrary, FolderHelpers) {
  test::TTempDir dir;
  const std::string deep = dir.Path() + "/a/b/c";
  EXPECT_FALSE(DirExists(deep));
  EXPECT_TRUE(ForceDirs(deep));
  EXPECT_TRUE(DirExists(deep));
  EXPECT_TRUE(ForceDirs(deep));  // already there
  std::ofstream(dir.File("file")) << "x";
  EXPECT_FALSE(DirExists(dir.File("file")));
  // A plain file stands where a parent folder would have to be, so creation fails.
  EXPECT_FALSE(ForceDirs(dir.File("file") + "/sub"));
  EXPECT_FALSE(DirExists(""));
  std::string p = "/x";
  IncludeBackslash(p);
  EXPECT_EQ(p, "/x/");
  IncludeBackslash(p);
  EXPECT_EQ(p, "/x/");
  std::string empty;
  // Empty text stays empty; a slash added to it would name the root folder.
  IncludeBackslash(empty);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The names a library exports, as the system's nm lists them.
std::vector<std::string> NmExports(const std::string& file) {
  // An empty result covers both a pipe that did not open and nm printing nothing, since its error
  // text is discarded. The caller takes either as a reason to skip.
  std::vector<std::string> names;
  FILE* p = popen(("nm -D --defined-only '" + file + "' 2>/dev/null").c_str(), "r");
  if (!p) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A line holds an address, a type letter and the name, so the name is what follows the last
    // space.
    const size_t last = s.rfind(' ');
    if (last != std::string::npos) names.push_back(s.substr(last + 1));
  }
  pclose(p);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(QmLibraryExports, ExportNamesAreThoseNmLists) {
  const std::string lib = ProgramDir() + "dsp_ipp.so";
  std::vector<std::string> ours = GetDllExportNames(lib);
  std::sort(ours.begin(), ours.end());
  const std::vector<std::string> nm = NmExports(lib);
  if (nm.empty()) GTEST_SKIP() << "nm is not installed";
  EXPECT_EQ(ours, nm);
  EXPECT_NE(std::find(ours.begin(), ours.end(), "AggCreateInstance"), ours.end());
  EXPECT_TRUE(GetDllExportNames(ProgramDir() + "missing.so").empty());
}

// Damaged copies of a real library: bytes changed across its headers, section table and
// symbol tables, and the file cut short at many lengths. Nothing is read outside the data
// (the address sanitizer watches), and a name given back is one the intact file exports.
TEST(QmLibraryExports, DamagedLibrariesGiveOnlyIntactNames) {
  std::ifstream in(ProgramDir() + "dsp_ipp.so", std::ios::binary);
  const std::vector<uint8_t> intact((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A size floor, so that a missing or stub file fails here and not in the offset arithmetic
  // below.
  ASSERT_GT(intact.size(), 4096u);
  std::vector<std::string> names = ElfExportNames(intact.data(), intact.size());
  // Sorted for the binary_search in the truncation loop.
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  uint64_t shoff = 0;
  // Offset 0x28 of a 64-bit ELF header holds the file offset of the section header table. The
  // check below keeps the length of the second region above zero, as it later serves as a divisor.
  std::memcpy(&shoff, intact.data() + 0x28, 8);
  ASSERT_LT(shoff, intact.size());
  // Where damage matters most: the file header, the section table, and a spread over the rest.
  const size_t regions[][2] = {{0, 64}, {shoff, intact.size() - shoff}, {0, intact.size()}};
  // A fixed seed repeats the same damage on each run, so a failing round can be reproduced. The
  // shift drops the low bits, which have short periods in this kind of generator.
  uint32_t seed = 0x1234567;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<uint8_t> damaged;
  // The round number picks the region, the number of changed bytes and their value. Round 10 hits
  // the section table (10 % 3 = 1), changes three bytes (1 + 10 % 4) and writes 0xFF to each (10 %
  // 5 = 0), which drives offsets and sizes to extremes.
  for (int round = 0; round < 1500; ++round) {
    damaged = intact;
    const auto& r = regions[round % 3];
    for (int k = 0; k < 1 + round % 4; ++k) {
      const size_t at = r[0] + next() % r[1];
      damaged[at] = static_cast<uint8_t>(round % 5 == 0 ? 0xFF : next());
    }
    // A changed byte in the string table can alter a name's letters, so these names are checked
    // for length alone; the truncation loop, where no byte changes, checks them against the intact
    // list.
    for (const std::string& name : ElfExportNames(damaged.data(), damaged.size())) {
      EXPECT_FALSE(name.empty());
      EXPECT_LT(name.size(), intact.size());
    }
  }
  // A file cut short never makes up a name: what it gives the whole file exports.
  for (size_t cut = 0; cut < intact.size(); cut += 1 + intact.size() / 700)
    for (const std::string& name : ElfExportNames(intact.data(), cut))
      EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << cut << " " << name;
  EXPECT_TRUE(ElfExportNames(nullptr, 0).empty());
}

}  // namespace
}  // namespace kw
