// Zip archives against Info-ZIP's zip, unzip and zipinfo and Python's zipfile: archives made by
// them unpack, ours pass their checks, and hostile entries write nothing outside the folder.
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a tool or the archive code opens it. An existing file is replaced.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing with expected contents also
// checks that the file exists.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ZipArchive, InfoZipAndPythonArchivesUnpackWithTheirFolders) {
  test::TTempDir dir;
  fs::create_directories(dir.File("src/Samples"));
  WriteBytes(dir.File("src/beat.kwp"), std::string(5000, 'k'));
  WriteBytes(dir.File("src/Samples/kick.wav"), "RIFF kick");
  // Starts as a failure value, so 0 can only come from a tool that reported success.
  int code = -1;
  // The shell changes into src first, so the entry names are relative to it and the archive has no
  // src/ prefix.
  test::ToolOutput({"sh", "-c", "cd '" + dir.File("src") + "' && zip -qr ../info.zip beat.kwp Samples"}, &code);
  ASSERT_EQ(code, 0);
  // The folder entry comes after the file inside it. Unpacking must therefore create Song for the
  // file and then accept an entry for a folder that already exists.
  test::RunPython(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('Song/beat.kwp', b'k' * 5000)\n"
      "    z.writestr('Song/', b'')\n",
      {dir.File("py.zip")}, &code);
  ASSERT_EQ(code, 0);
  struct {
    const char* Archive;
    const char* Project;
  } cases[] = {{"info.zip", "beat.kwp"}, {"py.zip", "Song/beat.kwp"}};
  for (const auto& c : cases) {
    const std::string out = dir.File(std::string("out-") + c.Archive);
    fs::create_directory(out);
    uint64_t last = 0, total = 0;
    // The progress may repeat a value but must not go back, and its last report has to equal the
    // total.
    TZipResult r = ExtractZipArchive(dir.File(c.Archive), out, [&](uint64_t done, uint64_t all) {
      EXPECT_GE(done, last);
      last = done;
      total = all;
    });
    ASSERT_TRUE(r.Ok) << c.Archive << ": " << r.Error;
    EXPECT_TRUE(r.Skipped.empty());
    EXPECT_EQ(ReadBytes(out + "/" + c.Project), std::string(5000, 'k')) << c.Archive;
    EXPECT_EQ(last, total);
  }
  EXPECT_EQ(ReadBytes(dir.File("out-info.zip/Samples/kick.wav")), "RIFF kick");
}

// Absolute names, names climbing out, a link and a file written through that link: nothing
// lands outside the folder, the plain entry still does.
TEST(ZipArchive, HostileEntriesWriteNothingOutsideTheFolder) {
  test::TTempDir dir;
  const std::string outside = dir.File("outside");
  fs::create_directory(outside);
  // Two levels deep, so that names climbing one or two folders up still land inside the temporary
  // folder, where the test can look for them.
  const std::string out = dir.File("out/deeper");
  fs::create_directories(out);
  int code = -1;
  // A zip entry is a link when its Unix mode says so: create_system 3 marks Unix, the mode sits in
  // the upper 16 bits of external_attr, and the entry's data is the target, here the outside
  // folder. The process id keeps the absolute name unique to this run.
  test::RunPython(
      "import sys, zipfile, stat\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('../evil.wav', b'up')\n"
      "    z.writestr('../../outside/evil2.wav', b'up2')\n"
      "    z.writestr('ok/../../evil3.wav', b'up3')\n"
      "    z.writestr('/tmp/kw-zip-abs-' + sys.argv[3] + '.wav', b'abs')\n"
      "    z.writestr('..\\\\evil4.wav', b'up4')\n"
      "    link = zipfile.ZipInfo('link')\n"
      "    link.create_system = 3\n"
      "    link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
      "    z.writestr(link, sys.argv[2])\n"
      "    z.writestr('link/through.wav', b'through')\n"
      "    z.writestr('fine.wav', b'fine')\n",
      {dir.File("evil.zip"), outside, std::to_string(getpid())}, &code);
  ASSERT_EQ(code, 0);
  TZipResult r = ExtractZipArchive(dir.File("evil.zip"), out, nullptr);
  // Skipping entries is not a failure: the archive as a whole still succeeds, and the skipped ones
  // are reported separately.
  EXPECT_TRUE(r.Ok) << r.Error;
  // Of the eight entries, the six skipped are the three climbing with slashes, the absolute one,
  // the one with a backslash and the link itself. link/through.wav is not counted, since without
  // the link its name is an ordinary path.
  EXPECT_EQ(r.Skipped.size(), 6u);
  EXPECT_EQ(ReadBytes(out + "/fine.wav"), "fine");
  EXPECT_FALSE(fs::exists(dir.File("out/evil.wav")));
  EXPECT_FALSE(fs::exists(dir.File("evil3.wav")));
  EXPECT_FALSE(fs::exists(outside + "/evil2.wav"));
  EXPECT_FALSE(fs::exists(outside + "/through.wav"));
  EXPECT_FALSE(fs::exists("/tmp/kw-zip-abs-" + std::to_string(getpid()) + ".wav"));
  EXPECT_FALSE(fs::is_symlink(out + "/link"));
  // The entry below the skipped link became a real folder of its own, or nothing.
  if (fs::exists(out + "/link")) {
    // symlink_status looks at the entry itself; a following status call would also accept a link
    // that leads to a folder.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(out + "/link")));
  }
  // This walk has to come before the next step, which puts a link into the folder itself.
  for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << e.path();

  // A link already in the folder is never written through.
  fs::create_directory_symlink(outside, out + "/Samples");
  test::RunPython(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('Samples/kick.wav', b'kick')\n",
      {dir.File("through.zip")}, &code);
  r = ExtractZipArchive(dir.File("through.zip"), out, nullptr);
  // The name Samples/kick.wav is harmless by itself; it is skipped because of what already stands
  // in the destination, so checking names alone would not be enough.
  EXPECT_EQ(r.Skipped.size(), 1u);
  EXPECT_FALSE(fs::exists(outside + "/kick.wav"));
}

// Our archives pass Info-ZIP's test; zipinfo shows the MP3 stored and the WAV deflated; a
// one-byte file is reported whole.
TEST(ZipArchive, WrittenArchivesStoreCompressedKindsAndPassUnzip) {
  test::TTempDir dir;
  WriteBytes(dir.File("beat.kwp"), std::string(20000, 'p'));
  WriteBytes(dir.File("loop.wav"), std::string(30000, 'w'));
  // As repetitive as the other two files, so it would shrink well: it is stored because of its
  // kind, and the capital extension shows that case does not matter.
  WriteBytes(dir.File("vocal.MP3"), std::string(10000, 'm'));
  TZipResult r = WriteZipArchive(dir.File("beat.zip"), {dir.File("beat.kwp"), dir.File("loop.wav"), dir.File("vocal.MP3")},
                                 nullptr);
  ASSERT_TRUE(r.Ok) << r.Error;
  int code = -1;
  // A variable named test does not hide the namespace, because the lookup before :: ignores
  // variables.
  const std::string test = test::ToolOutput({"unzip", "-t", dir.File("beat.zip")}, &code);
  EXPECT_EQ(code, 0) << test;
  EXPECT_NE(test.find("No errors detected"), std::string::npos);
  const std::string info = test::ToolOutput({"zipinfo", dir.File("beat.zip")}, &code);
  // zipinfo puts the name at the end of a line, so the line is found by its tail and the sixth
  // word is taken as the method. A name that is not listed gives "missing", which fails the
  // comparisons below.
  auto methodOf = [&](const std::string& name) {
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
      if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) {
        std::istringstream words(line);
        std::string w[6];
        for (auto& x : w) words >> x;
        return w[5];  // the method column: stor or defN/defX/defF/defS
      }
    return std::string("missing");
  };
  EXPECT_EQ(methodOf("vocal.MP3"), "stor");
  // Only the first three letters are compared, as the fourth varies with the compression level.
  EXPECT_EQ(methodOf("loop.wav").substr(0, 3), "def");
  EXPECT_EQ(methodOf("beat.kwp").substr(0, 3), "def");
  // What unzip unpacks of ours is what went in.
  fs::create_directory(dir.File("unz"));
  test::ToolOutput({"unzip", "-q", dir.File("beat.zip"), "-d", dir.File("unz")}, &code);
  EXPECT_EQ(ReadBytes(dir.File("unz/loop.wav")), std::string(30000, 'w'));

  WriteBytes(dir.File("one.kwp"), "x");
  std::vector<uint64_t> seen;
  r = WriteZipArchive(dir.File("one.zip"), {dir.File("one.kwp")}, [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, 1u);
    // Repeated equal reports are folded into one. Writing may report 0 first, so only the last
    // value is checked.
    if (seen.empty() || seen.back() != done) seen.push_back(done);
  });
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(seen.back(), 1u);
  fs::create_directory(dir.File("one"));
  seen.clear();
  r = ExtractZipArchive(dir.File("one.zip"), dir.File("one"), [&](uint64_t done, uint64_t) { seen.push_back(done); });
  ASSERT_TRUE(r.Ok);
  // Nothing is folded here: unpacking one byte must report exactly once, with 1.
  EXPECT_EQ(seen, std::vector<uint64_t>{1});

  // Not an archive, a missing file: an error, nothing written.
  WriteBytes(dir.File("bad.zip"), "PK not really");
  // The text starts with the letters PK like a real archive, so recognising it by those two alone
  // would not be enough to refuse it.
  EXPECT_FALSE(ExtractZipArchive(dir.File("bad.zip"), dir.File("one"), nullptr).Ok);
  EXPECT_FALSE(ExtractZipArchive(dir.File("none.zip"), dir.File("one"), nullptr).Ok);
}

}  // namespace
}  // namespace kw
