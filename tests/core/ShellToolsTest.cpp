// File types, verbs and launchers written into a temporary home, checked with the desktop's
// own tools (gio, xdg-mime, desktop-file-validate); the desktop opener is a recording fake.
#include "core/ShellTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/DesktopEntry.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Error output is merged in, so a tool that should be silent can be checked against empty text.
// The exit status is not looked at.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Single quotes keep spaces, dollars and backquotes from the shell. The text itself must hold no
// single quote, which would end the quoting.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// HOME and the XDG folders in a temporary folder for one test.
class ShellTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVars) {
      const char* v = std::getenv(name);
      // nullopt marks a variable that was unset, so that TearDown removes it again instead of
      // setting it to empty text.
      saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.Path() + "/cache").c_str(), 1);
    // Desktop tools may choose their behaviour by these two; unset, they do not depend on the
    // session running the tests.
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("DESKTOP_SESSION");
    program = home.File("bin/veldane");
    fs::create_directories(home.File("bin"));
    // A real file with execute permission, so that tools looking for the program find one. The
    // stream closes with its statement, before the permissions change.
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  void TearDown() override {
    // saved runs parallel to kVars, filled in the same order, so the index pairs each value with
    // its name.
    for (size_t i = 0; i < std::size(kVars); ++i) {
      if (saved[i]) setenv(kVars[i], saved[i]->c_str(), 1);
      else unsetenv(kVars[i]);
    }
  }
  static void ExpectValid(const std::string& entry) {
    // Without the validator the check passes silently. With it, printed text of any kind counts as
    // a failure, warnings included.
    if (!ProgramAvailable("desktop-file-validate")) return;
    EXPECT_EQ(RunCommand("desktop-file-validate " + Quoted(entry)), "") << entry;
  }
  // One list drives both saving and restoring; a variable changed in SetUp but missing here would
  // leak into later tests.
  static constexpr const char* kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                          "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"};
  std::vector<std::optional<std::string>> saved;
  test::TTempDir home;
  std::string program;
};

TEST_F(ShellTools, AProjectTypeIsRegisteredWithTheDesktop) {
  if (!ProgramAvailable("update-mime-database") || !ProgramAvailable("gio") || !ProgramAvailable("xdg-mime"))
    GTEST_SKIP() << "shared-mime-info, libglib2.0-bin or xdg-utils missing";
  ASSERT_TRUE(RegisterFileType(".KWP", program, "KwPFile", true, "Veldane project file"));
  ASSERT_TRUE(RegisterFileType(".TST", program, "TSTFile", true, "Veldane channel state file"));
  const std::string entry = home.File("data/applications/KwPFile.desktop");
  ASSERT_TRUE(fs::exists(entry));
  ExpectValid(entry);
  ExpectValid(home.File("data/applications/TSTFile.desktop"));

  std::ofstream(home.File("song.kwp")) << "KwhdKwdt";
  // The type is registered as ".KWP" and the file ends in ".kwp", so this also shows that the
  // extension's case does not matter. The MIME type comes from the class name in lower case:
  // KwPFile gives application/x-kwpfile.
  const std::string info = RunCommand("gio info -a standard::content-type " + Quoted(home.File("song.kwp")));
  EXPECT_NE(info.find("application/x-kwpfile"), std::string::npos) << info;
  const std::string def = RunCommand("xdg-mime query default application/x-kwpfile");
  EXPECT_EQ(def, "KwPFile.desktop\n");

  EXPECT_EQ(MimeTypeOfExtension(".kwp"), "application/x-kwpfile");
  EXPECT_EQ(GetOpenCommand(".KWP"), "\"" + program + "\" %f");
  EXPECT_TRUE(IsFileTypeOurs(".kwp", program));
  // The full program path has to match; one more letter makes it another program.
  EXPECT_FALSE(IsFileTypeOurs(".kwp", program + "x"));

  DeleteClassesKey(".kwp");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(GetOpenCommand(".kwp"), "");
  // Deleting one type leaves the other registered.
  EXPECT_TRUE(IsFileTypeOurs(".tst", program));
}

TEST_F(ShellTools, VerbsOnExtensionsGoToTheirAutoFileType) {
  ASSERT_TRUE(RegisterFileType(".KWP", program, "KwPFile", true, "Veldane project file"));
  ASSERT_TRUE(RegisterShellVerb("KwPFile", "Open with Veldane 12", "Open with Veldane 12",
                                "\"" + program + "\" \"%1\""));
  // The entry is named after the file type, a hyphen and the verb, with spaces turned into
  // underscores.
  const std::string verb = home.File("data/applications/KwPFile-Open_with_Veldane_12.desktop");
  ASSERT_TRUE(fs::exists(verb));
  ExpectValid(verb);
  // The quoted "%1" becomes a bare %f, since the desktop entry format does not allow a field code
  // inside quotes.
  EXPECT_EQ(ReadKeyFileValue(verb, "Desktop Entry", "Exec"), "\"" + program + "\" %f");

  // .wav is the system's audio type; the verb's entry is named after wav_auto_file.
  if (MimeTypeOfExtension(".wav").empty()) GTEST_SKIP() << "no MIME database for .wav";
  // With no verb name given, the label supplies the file name. The switch /edit comes out quoted
  // as an argument of its own.
  ASSERT_TRUE(RegisterShellVerb(".wav", "", "Edit in Veldane", "\"" + program + "\" /edit \"%1\""));
  const std::string wav = home.File("data/applications/wav_auto_file-Edit_in_Veldane.desktop");
  ASSERT_TRUE(fs::exists(wav));
  ExpectValid(wav);
  EXPECT_EQ(ReadKeyFileValue(wav, "Desktop Entry", "Exec"), "\"" + program + "\" \"/edit\" %f");
}

TEST_F(ShellTools, HostilePathsStayOneArgument) {
  // A program path with a quote, a dollar, a backquote, a backslash and a percent sign.
  fs::create_directories(home.File("we\"ird $x `y` \\z %d"));
  const std::string odd = home.File("we\"ird $x `y` \\z %d/prog");
  std::ofstream(odd) << "#!/bin/sh\n";
  fs::permissions(odd, fs::perms::owner_all);
  ASSERT_TRUE(RegisterFileType(".abc", odd, "AbcFile", true, "A & B <file>"));
  const std::string entry = home.File("data/applications/AbcFile.desktop");
  ExpectValid(entry);
  // The value is compared as it stands in the file, with two layers of escaping. Inside a quoted
  // argument a quote, dollar, backquote or backslash gets a backslash, then the key file doubles
  // each backslash: a quote ends up behind two, and a single backslash becomes four. A percent
  // sign is doubled so that it is not taken for a field code.
  EXPECT_EQ(ReadKeyFileValue(entry, "Desktop Entry", "Exec"),
            "\"" + home.File("we\\\\\"ird \\\\$x \\\\`y\\\\` \\\\\\\\z %%d/prog") + "\" %f");
  // A line break would start a new line in the entry, and an extension with a slash could lead to
  // another folder; both are refused, as is an empty type name.
  EXPECT_FALSE(RegisterFileType(".abc", "/tmp/line\nbreak", "AbcFile", true, "x"));
  EXPECT_FALSE(RegisterFileType("../x", program, "AbcFile", true, "x"));
  EXPECT_FALSE(RegisterFileType(".abc", program, "", true, "x"));
}

TEST_F(ShellTools, LaunchersAndSpecialFolders) {
  ASSERT_TRUE(CreateShortcut(program, "Veldane 12", "", "Quillmark/Veldane 12", "Programs"));
  // The group folder keeps its spaces, while the file name loses ".lnk" and gets underscores:
  // Advanced/Reset_settings.desktop.
  ASSERT_TRUE(CreateShortcut(program, "Reset settings.lnk", "/Reset", "Quillmark/Veldane 12/Advanced", "Programs"));
  std::ofstream(home.File("Help.html")) << "<html></html>";
  ASSERT_TRUE(CreateShortcut(home.File("Help.html"), "Help", "", "Quillmark/Veldane 12", "Programs"));
  // With no name given, the launcher is named after the program, veldane.desktop.
  ASSERT_TRUE(CreateProgramShortcut(program, "", "Desktop", ""));
  const std::string group = home.File("data/applications/Quillmark/Veldane 12/");
  for (const std::string& f : {group + "Veldane_12.desktop", group + "Advanced/Reset_settings.desktop",
                               group + "Help.desktop", home.File("Desktop/veldane.desktop")}) {
    ASSERT_TRUE(fs::exists(f)) << f;
    ExpectValid(f);
  }
  EXPECT_EQ(ReadKeyFileValue(group + "Advanced/Reset_settings.desktop", "Desktop Entry", "Exec"),
            "\"" + program + "\" \"/Reset\"");
  // A document cannot be run, so its launcher is a link and not an application.
  EXPECT_EQ(ReadKeyFileValue(group + "Help.desktop", "Desktop Entry", "Type"), "Link");
  EXPECT_FALSE(CreateShortcut(program, "x", "", "", "No such folder"));
  // Clearing the outer folder removes what lies in the groups below it too.
  ClearShortcutFolder("Programs", "Quillmark");
  EXPECT_FALSE(fs::exists(group + "Help.desktop"));

  // Folders asked for by number end in a slash, those asked for by name do not. An unknown number
  // still gives some folder, an unknown name gives empty text.
  EXPECT_EQ(GetSpecialFolder(0), home.File("Desktop/"));
  EXPECT_EQ(GetSpecialFolder(5), home.File("Documents/"));
  EXPECT_EQ(GetShellFolder("Programs"), home.File("data/applications"));
  EXPECT_EQ(GetShellFolder("Nothing"), "");
  EXPECT_NE(GetSpecialFolder(9999), "");
  EXPECT_FALSE(ShowFileProperties(nullptr, program));
}

std::vector<std::vector<std::string>> gOpened;
// Reports success each time, so a false from ShellOpen must come from its own checks and not from
// the runner.
bool Recorder(const std::vector<std::string>& argv) {
  gOpened.push_back(argv);
  return true;
}

TEST_F(ShellTools, TheOpenerGetsOnlyFilesAndWebAddresses) {
  gOpened.clear();
  const TShellRunner previous = SetShellRunner(Recorder);
  std::ofstream(home.File("-rf")) << "x";
  const struct {
    std::string Target;
    bool Opens;
  } cases[] = {
      {"https://example.org/a?b=c", true},
      {"HTTP://example.org", true},
      {program, true},
      {home.Path(), true},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"-rf", false},
      {home.File("missing.txt"), false},
      {"https://example.org/a b", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellOpen(c.Target), c.Opens) << c.Target;
  // Put back before the ASSERTs, which may leave the test early and would let the fake serve later
  // tests.
  SetShellRunner(previous);
  // Four rows expect to open, so the refused targets did not reach the runner at all.
  ASSERT_EQ(gOpened.size(), 4u);
  for (const auto& argv : gOpened) {
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "xdg-open");
    // A target starting with a hyphen would be read by xdg-open as an option.
    EXPECT_NE(argv[1][0], '-');
  }
  // The third accepted row is the program file, handed over with its path unchanged.
  EXPECT_EQ(gOpened[2][1], program);
}

}  // namespace
}  // namespace kw
