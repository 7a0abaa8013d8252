// Two projects an independent writer made (a full song of version 12.0.0, and one of 11.5.13
// in performance mode whose live blocks hold pattern instances), opened as the user opens
// files and saved with Save: every event comes back as the file holds it, apart from the
// normalisations the reader and the writer make by design; a load gives the same song
// whatever was open before it; a refused load leaves the open song as it was, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/HostedEngineStart.h"
#include "app/TarloInstance.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "song/ModelHooks.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "support/KwPBuilder.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "engine/TransportHooks.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using test::TKwPEvent;

double FixedClock() { return 46000.5; }

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const char* name) { return std::string(KW_TEST_DATA_DIR "/projects/roundtrip/") + name; }

template <class T>
T Get(const std::vector<uint8_t>& b, size_t at) {
  T v{};
  if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

template <class T>
void Put(std::vector<uint8_t>& b, size_t at, T v) {
  if (at + sizeof(T) <= b.size()) std::memcpy(b.data() + at, &v, sizeof(T));
}

// An articulator's curve stream (Part of 234) from `at`: its points hold singles in memory,
// and their segment kinds are computed, not read. Answers the offset after the stream.
size_t NormaliseCurve(std::vector<uint8_t>& b, size_t at) {
  const int32_t cls = Get<int32_t>(b, at), count = Get<int32_t>(b, at + 8);
  if (count < 0 || count > 100000 || at + 12 + size_t(count) * 24 > b.size()) return b.size();
  size_t p = at + 12;
  for (int32_t i = 0; i < count; ++i, p += 24) {
    Put<double>(b, p, double(float(Get<double>(b, p))));
    Put<double>(b, p + 8, double(float(Get<double>(b, p + 8))));
    b[p + 23] = 0;
  }
  // The settings block, then the class part: an envelope's four knobs, an LFO's five words.
  return p + 20 + (cls == 1 || cls == 4 ? 16 : cls == 2 || cls == 5 ? 20 : 0);
}

// The normalisations made by design, applied to both lists: the writer's own version (199);
// the working time that runs on (the second value of 237); colours (128 of a holder, whose
// missing sample gives it that colour, 150 of a pattern, 238 of a track, softened); the
// identity formula of a link, which is not written (230 "Input"); an articulator's curves
// (234); and the selection, which a read clears (233, the selected bit of every item).
std::vector<TKwPEvent> Normalised(const std::vector<TKwPEvent>& events) {
  const std::vector<uint8_t> identity = {'I', 0, 'n', 0, 'p', 0, 'u', 0, 't', 0, 0, 0};
  std::vector<TKwPEvent> out;
  for (TKwPEvent e : events) {
    switch (e.ID) {
      case 199: e.Payload.clear(); break;
      case 237: e.Payload.resize(std::min<size_t>(e.Payload.size(), 8)); break;
      case 128:
      case 150: e.Value = 0; break;
      case 238: Put<int32_t>(e.Payload, 4, 0); break;
      case 230:
        if (e.Payload == identity) continue;
        break;
      case 234: NormaliseCurve(e.Payload, NormaliseCurve(e.Payload, 9)); break;
      case 233:
        for (size_t i = 19; i < e.Payload.size(); i += 32) e.Payload[i] &= 0x7F;
        break;
      default: break;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string Hex(const std::vector<uint8_t>& b) {
  std::ostringstream o;
  for (size_t i = 0; i < std::min<size_t>(b.size(), 96); ++i) o << std::hex << (b[i] < 16 ? "0" : "") << int(b[i]);
  return o.str() + (b.size() > 96 ? "..." : "");
}

// The first event that differs, or empty when none does.
std::string FirstDifference(const std::vector<uint8_t>& fileA, const std::vector<uint8_t>& fileB) {
  const auto a = Normalised(test::KwPEvents(fileA)), b = Normalised(test::KwPEvents(fileB));
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i].ID != b[i].ID || a[i].Value != b[i].Value || a[i].Payload != b[i].Payload) {
      std::ostringstream o;
      o << "event " << i << ": id " << int(a[i].ID) << " value " << a[i].Value << " " << Hex(a[i].Payload)
        << "\n  became id " << int(b[i].ID) << " value " << b[i].Value << " " << Hex(b[i].Payload);
      return o.str();
    }
  if (a.size() != b.size()) return std::to_string(a.size()) + " events became " + std::to_string(b.size());
  return {};
}

class ProjectRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedFolders = ProgramFolders;
    ProgramFolders.Program = Dir.Path() + "/prog/";
    ProgramFolders.TempZip = Dir.Path() + "/run/Zip/";
    fs::create_directories(ProgramFolders.Program + "Data/Projects");
    Instance = test::StartHostedTestEngine();
    SetModelHooks(&WindowHooks());
    SetTransportHooks(&TransportWindowHooks());
    PreviousClock = ProjectClock;
    ProjectClock = &FixedClock;
    SetProjectModified(false);
  }
  void TearDown() override {
    ProjectClock = PreviousClock;
    Instance->Release();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    ProgramFolders = SavedFolders;
    SetProjectModified(false);
    SetPPQ(96);
    SetTempo(140.0, false);
  }
  // Save as the user saves: into a file of the test's folder; its bytes.
  std::vector<uint8_t> Saved(const std::string& name) {
    const std::string file = Dir.File(name);
    EXPECT_TRUE(MainForm->SaveProjectTo(file));
    return ReadAll(file);
  }
  bool Open(const std::string& file) { return Instance->OpenFile(file.c_str(), 0); }

  test::TTempDir Dir;
  // Save keeps the file it replaces among the user's backups.
  test::TScopedHome Home;
  test::TScopedSettingsFile Settings;
  TProgramFolders SavedFolders;
  TTarloInstance* Instance = nullptr;
  double (*PreviousClock)() = nullptr;
  test::TScriptedMsgBox Boxes;  // the missing samples' and plugins' warnings
};

// Each project opened after each of the others (and after nothing), saved, opened and saved
// again: its events as the file holds them, and the second save the first one's bytes.
TEST_F(ProjectRoundTrip, TheIndependentProjectsComeBackWhateverWasOpenBefore) {
  const std::string a = Fixture("A-full.kwp"), b = Fixture("B-perf.kwp");
  const std::string empty = Dir.File("empty.kwp");
  std::ofstream(empty).close();
  // A song of the program's own at 96 PPQ, the files' being 192.
  SetPPQ(96);
  const std::string own = Dir.File("own.kwp");
  ASSERT_EQ(KwPSaveToFile(own, kwpProject, nullptr, true), kKwPDone);
  const struct {
    const char* What;
    std::vector<std::string> Before;
    std::string File;
  } cases[] = {
      {"A first", {}, a},
      {"B after A", {a}, b},
      {"A after B and a refused empty file", {b, empty}, a},
      {"B after B", {b}, b},
      {"A after a song of 96 PPQ", {own}, a},
      {"B after a song of 96 PPQ", {own}, b},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const std::string& before : c.Before) Open(before);
    ASSERT_TRUE(Open(c.File));
    const std::vector<uint8_t> first = Saved("first" + std::to_string(n) + ".kwp");
    EXPECT_EQ(FirstDifference(ReadAll(c.File), first), "");
    ASSERT_TRUE(Open(Dir.File("first" + std::to_string(n) + ".kwp")));
    const std::vector<uint8_t> second = Saved("second" + std::to_string(n) + ".kwp");
    EXPECT_EQ(FirstDifference(first, second), "");
    EXPECT_TRUE(first == second) << "a file of this version saves as it was read";
    ++n;
  }
}

// Refused loads (an empty file, a cut one, one of a newer version declined, a folder named as
// a project): saving after them writes the very bytes saving before them wrote.
TEST_F(ProjectRoundTrip, ARefusedLoadLeavesTheOpenSongAsItWas) {
  const std::vector<uint8_t> fullBytes = ReadAll(Fixture("A-full.kwp"));
  const std::string empty = Dir.File("empty.kwp"), cut = Dir.File("cut.kwp"), newer = Dir.File("newer.kwp");
  std::ofstream(empty).close();
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(fullBytes.data()), 4000);
  // The same song with a version of the future, whose question the user answers No.
  std::vector<uint8_t> future = fullBytes;
  const size_t version = std::string(future.begin(), future.end()).find("12.0.0");
  ASSERT_NE(version, std::string::npos);
  std::memcpy(future.data() + version, "99.0.0", 6);
  std::ofstream(newer, std::ios::binary).write(reinterpret_cast<const char*>(future.data()), long(future.size()));
  fs::create_directory(Dir.File("folder.kwp"));
  for (const char* song : {"A-full.kwp", "B-perf.kwp"}) {
    SCOPED_TRACE(song);
    ASSERT_TRUE(Open(Fixture(song)));
    const std::vector<uint8_t> before = Saved("before.kwp");
    for (const std::string& refused : {empty, cut, newer, Dir.File("folder.kwp")}) {
      Boxes.Answers = {IDNO};
      EXPECT_FALSE(Open(refused)) << refused;
      EXPECT_EQ(FirstDifference(before, Saved("after.kwp")), "") << refused;
      EXPECT_TRUE(Saved("after.kwp") == before) << refused;
    }
  }
}

}  // namespace
}  // namespace kw
