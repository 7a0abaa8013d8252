/*
 * Exercises a key and value store kept in a settings file: round trips, key trees, concurrent
 * processes, failed saves and file permissions. Tests write through one TRegistry, call
 * ResetRegistryCache, and read through another, so that the second sees what reached the file and
 * not what was left in memory. Fork supplies the competing and the killed writers. The location
 * test stands outside the fixture because it changes the environment variables that decide the
 * path.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/TempDir.h"

namespace kw {
namespace {

// GoogleTest constructs a new fixture object per test, so Settings is set up before each body and
// torn down after it. Tests that need the file itself take its path from here.
class RegistryTest : public ::testing::Test {
 protected:
  test::TScopedSettingsFile Settings;
};

TEST_F(RegistryTest, ValuesSurviveAReloadFromTheFile) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quillmark\\Veldane 12\\General", true));
    // A newline, quotes, a backslash and brackets could all be mistaken for syntax in a text file,
    // so the value proves that they are escaped on writing and restored on reading.
    reg.WriteString("Name", "line one\nwith \"quotes\" and \\ [brackets]");
    reg.WriteInteger("Count", -42);
    const uint8_t bytes[] = {0, 1, 0xFE, 0xFF};
    reg.WriteBinaryData("Blob", bytes, sizeof(bytes));
    reg.WriteString("Empty", "");
  }
  // Without this the reads below could be answered from memory and would say nothing about the
  // file.
  ResetRegistryCache();
  TRegistry reg;
  // Key and value names are found whatever their case: this path and "name" below differ in case
  // from what was written.
  ASSERT_TRUE(reg.OpenKey("software\\QUILLMARK\\veldane 12\\general", false));
  EXPECT_EQ(reg.ReadString("name"), "line one\nwith \"quotes\" and \\ [brackets]");
  EXPECT_EQ(reg.ReadInteger("Count"), -42);
  EXPECT_EQ(reg.ReadBinaryData("Blob"), (std::vector<uint8_t>{0, 1, 0xFE, 0xFF}));
  EXPECT_TRUE(reg.ValueExists("Empty"));
  EXPECT_EQ(reg.GetDataType("Blob"), TRegDataType::Binary);
  // Reading with the wrong type throws, as does reading a missing value; neither yields a default
  // that could pass for stored data.
  EXPECT_THROW(reg.ReadBinaryData("Name"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
}

TEST_F(RegistryTest, KeysFormATreeAndDeleteWithTheirChildren) {
  TRegistry reg;
  ASSERT_TRUE(reg.CreateKey("A\\B\\C"));
  ASSERT_TRUE(reg.CreateKey("A\\D"));
  EXPECT_TRUE(reg.KeyExists("A\\B"));
  ASSERT_TRUE(reg.OpenKey("A", false));
  auto names = reg.GetKeyNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B", "D"}));
  // "B" is resolved from the current key A. The checks below start with a backslash to count from
  // the root instead, since A is still open.
  EXPECT_TRUE(reg.DeleteKey("B"));
  EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
  EXPECT_TRUE(reg.KeyExists("\\A\\D"));
}

TEST_F(RegistryTest, OutsideTextNeverAddsAKeyLevel) {
  TRegistry reg;
  // In memory this is USB\..\/Device%1. RegKeyComponent turns each backslash into %5C and the
  // percent sign into %25, while the slash stays. Escaping the percent sign as well keeps a name
  // that already contains "%5C" distinct from one with a real backslash.
  const std::string device = "USB\\..\\/Device%1";
  ASSERT_TRUE(reg.OpenKey("MIDI\\" + RegKeyComponent(device), true));
  reg.WriteInteger("Port", 3);
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("MIDI", false));
  // One child under MIDI proves that the backslashes in the device name did not split it into
  // several keys.
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"USB%5C..%5C/Device%251"});
}

TEST_F(RegistryTest, ReadOnlyAndMissingKeysRefuseWrites) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Nowhere", false));
  EXPECT_FALSE(reg.OpenKeyReadOnly("Nowhere"));
  ASSERT_TRUE(reg.CreateKey("Here"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("Here"));
  // The key exists and is open, so the exception comes from the read-only mode and not from a
  // missing key.
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
}

TEST_F(RegistryTest, ChangesByAnotherProcessAreSeen) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Shared", true));
  reg.WriteInteger("A", 1);
  pid_t pid = fork();
  if (pid == 0) {
    // The child inherits the parent's memory through fork, so it drops that copy and loads the
    // file as an independent process would.
    ResetRegistryCache();
    TRegistry other;
    other.OpenKey("Shared", true);
    other.WriteInteger("B", 2);
    // _exit ends the child here, without running inherited exit handlers or returning into the
    // test runner, which would go on with the remaining tests a second time.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  reg.WriteInteger("C", 3);  // must not drop the other process's value
  // Dropping the cache makes the three reads below come from the file, where A, B and C must all
  // have been merged.
  ResetRegistryCache();
  TRegistry check;
  ASSERT_TRUE(check.OpenKey("Shared", false));
  EXPECT_EQ(check.ReadInteger("A"), 1);
  EXPECT_EQ(check.ReadInteger("B"), 2);
  EXPECT_EQ(check.ReadInteger("C"), 3);
}

// When the file cannot be written, no operation may leave memory claiming a key or value
// the file does not hold.
TEST_F(RegistryTest, UnsavedChangesAreNotReportedAsDone) {
  test::TTempDir dir;
  test::PointSettingsAtUnwritablePath(dir);
  TRegistry reg;
  EXPECT_FALSE(reg.CreateKey("Made"));
  EXPECT_FALSE(reg.KeyExists("Made"));
  EXPECT_FALSE(reg.OpenKey("Opened", true));
  EXPECT_FALSE(reg.KeyExists("Opened"));
  // A failed open must also leave no current key, or later writes would go to a key that was never
  // saved.
  EXPECT_FALSE(reg.HasCurrentKey());
}

// A writer killed at an arbitrary moment leaves either the old or the new file, never a
// truncated one: every value it wrote before is still there.
TEST_F(RegistryTest, KilledWriterNeverLeavesATruncatedFile) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Stable", true));
    // Fifty values of 200 characters put at least 10,000 characters in the file, so a cut-off copy
    // would show up as a missing or shortened value.
    for (int i = 0; i < 50; ++i) reg.WriteString("Value" + std::to_string(i), std::string(200, 'x'));
  }
  for (int round = 0; round < 5; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      ResetRegistryCache();
      TRegistry w;
      w.OpenKey("Busy", true);
      // The loop has no end; SIGKILL stops it. The modulo reuses 100 names, so the file is
      // rewritten over and over without growing with the number of writes.
      for (int i = 0;; ++i) w.WriteInteger("N" + std::to_string(i % 100), i);
    }
    // The delays run 20, 27, 34, 41 and 48 ms, so that the kills fall at different points of the
    // writer's work.
    usleep(20000 + round * 7000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ResetRegistryCache();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Stable", false));
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(reg.ReadString("Value" + std::to_string(i)), std::string(200, 'x')) << round;
  }
}

// Without HOME and XDG_CONFIG_HOME the file is in the home folder of the user's passwd entry,
// never in a folder every user shares.
TEST(RegistryLocation, WithoutHomeTheFileIsUnderThePasswdHome) {
  // Had keeps an unset variable apart from one set to an empty string, so that the restore below
  // can unset the former and set the latter.
  struct TSaved {
    const char* Name;
    std::string Value;
    bool Had;
  } saved[] = {{"HOME", "", false}, {"XDG_CONFIG_HOME", "", false}, {"KW_SETTINGS_FILE", "", false}};
  for (auto& v : saved)
    if (const char* p = std::getenv(v.Name)) v.Had = true, v.Value = p;
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("KW_SETTINGS_FILE");
  const std::string home = UserHomeFromPasswd();
  const std::string path = RegistryFilePath(TRegRoot::CurrentUser);
  setenv("HOME", "relative/home", 1);  // not a folder anyone can find again
  const std::string relative = RegistryFilePath(TRegRoot::CurrentUser);
  // The environment is put back before any assertion: a failing ASSERT returns at once and would
  // leave the changed variables to later tests.
  for (auto& v : saved) {
    if (v.Had) setenv(v.Name, v.Value.c_str(), 1);
    else unsetenv(v.Name);
  }
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(path, home + "/.config/Quillmark/settings.reg");
  EXPECT_EQ(relative, path);
}

// A settings file that someone else owns or may change, or one in such a folder, is neither
// read nor written: the defaults hold until it is private again.
TEST_F(RegistryTest, FilesOthersMayChangeAreRefused) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quillmark\\Shared\\Paths", true));
    reg.WriteString("Shared DLLs", "/opt/elsewhere/");
  }
  const std::string file = Settings.Path();
  const std::string dir = file.substr(0, file.rfind('/'));
  // The exact bytes are kept, so that each refused CreateKey below can be shown to have left the
  // file untouched.
  const std::string before = [&] {
    std::ifstream f(file);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  // Each case loosens one permission, on the folder or on the file, and names the mode that makes
  // it private again. Path is a reference, so dir and file must outlive the table.
  struct {
    const char* Name;
    const std::string& Path;
    mode_t Mode, Restore;
  } cases[] = {{"folder writable by others", dir, 0777, 0700},
               {"folder writable by the group", dir, 0770, 0700},
               {"file writable by others", file, 0606, 0600},
               {"file writable by the group", file, 0620, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(chmod(c.Path.c_str(), c.Mode), 0);
    ResetRegistryCache();
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Quillmark\\Shared\\Paths"));
    EXPECT_FALSE(reg.CreateKey("Software\\Planted"));
    // The settings file is the path reported even when its folder is what caused the refusal.
    EXPECT_EQ(RefusedRegistryFile(TRegRoot::CurrentUser), file);
    ASSERT_EQ(chmod(c.Path.c_str(), c.Restore), 0);
    std::ifstream f(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), before);
  }
  // Giving a file to another user needs root, so other accounts skip this part. The mode is still
  // 0600 here, which leaves ownership as the sole reason for refusal.
  if (geteuid() == 0) {
    // Owned by another user, even without write rights for anyone else.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    ResetRegistryCache();
    EXPECT_FALSE(TRegistry().KeyExists("Software\\Quillmark\\Shared\\Paths"));
    EXPECT_EQ(RefusedRegistryFile(TRegRoot::CurrentUser), file);
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
  }
  // With owner and modes restored, a fresh load must succeed and the reported refusal must clear;
  // a refusal does not last for the rest of the run.
  ResetRegistryCache();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Quillmark\\Shared\\Paths"));
  EXPECT_EQ(reg.ReadString("Shared DLLs"), "/opt/elsewhere/");
  EXPECT_EQ(RefusedRegistryFile(TRegRoot::CurrentUser), "");
}

}  // namespace
}  // namespace kw
