// A beat made from start to finish as a new user makes it: the program started by its launcher
// with a fresh home, its sound on a JACK server of the test's own, driven with the real pointer
// and keyboard only (xdotool); what each step did is read from the screen, and a screenshot of
// every step is kept in the fixture's folder ("beat/*.png").
#include <jack/jack.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "platform/Geometry.h"
#include "platform/Registry.h"
#include "support/JackTestServer.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "x11/ScreenLook.h"
#include "x11/X11TestFixture.h"
#include "x11/XdndSource.h"

namespace kw {

// Screen helpers of the key routes' test (KeyRoutesX11Test.cpp).
std::vector<uint32_t> GrabScreen(const TRect& r);
TPoint ScreenSize();
int ScreenDpi();
std::vector<std::string> MappedStack();

namespace {

using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 6000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

int Luma(uint32_t c) { return int((c >> 16) & 0xFF) * 3 + int((c >> 8) & 0xFF) * 6 + int(c & 0xFF); }

// Runs of pixels along a line that differ from the background: [begin, end) pairs.
std::vector<std::pair<int32_t, int32_t>> Runs(const std::vector<uint32_t>& line, uint32_t background, int32_t origin) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == background) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != background) ++j;
    runs.emplace_back(origin + int32_t(i), origin + int32_t(j));
    i = j;
  }
  return runs;
}

// The output ports the program registered on the test's JACK server.
size_t ProgramPorts() {
  jack_status_t status;
  jack_client_t* c = jack_client_open("beatprobe", JackNoStartServer, &status);
  if (!c) return 0;
  size_t n = 0;
  if (const char** ports = jack_get_ports(c, "^Veldane:", nullptr, JackPortIsOutput)) {
    while (ports[n]) ++n;
    jack_free(ports);
  }
  jack_client_close(c);
  return n;
}

class X11Beat : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "jackd", "sox", "aubioonset", "mpg123"})
      if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed";
    Shots = FixtureDir + "/beat";
    std::filesystem::create_directories(Shots);
    // A server of the test's own at 48 kHz with a long period: the X11 tests run beside the
    // JACK tests' server, and a loaded machine must not make it miss cycles.
    Server = std::make_unique<test::TOwnJackServer>("kwx11beat", 2, 0, Work.File("jackd.log"), 1024);
    ASSERT_TRUE(Server->Running());
    Server->Use();
    // The user's settings name the JACK output, as Settings leaves them once chosen there.
    BuildOutputDeviceList();
    const int32_t jack = FindOutput(okMultiChannel, "JACK");
    ASSERT_GE(jack, 0);
    {
      test::TScopedEnv file("KW_SETTINGS_FILE", RegistryFilePath(TRegRoot::CurrentUser));
      ResetRegistryCache();
      TQuickRegIniFile store(SettingsKeyPath);
      store.WriteString("Devices\\Audio output", "Device name", OutputDeviceName(jack));
      store.WriteInteger("Devices\\Audio output", "Sample rate", 48000);
    }
    ResetRegistryCache();
  }
  void TearDown() override {
    for (test::TRunningProgram* p : {&Program, &Again})
      if (p->Alive()) EXPECT_EQ(End(*p), 0) << p->Seen;
    Server.reset();
    unsetenv("JACK_DEFAULT_SERVER");
    TX11Fixture::TearDown();
  }

  // Ends the program with a termination request, answering No when it asks to save the song.
  int End(test::TRunningProgram& program) {
    program.Signal(SIGTERM);
    WaitUntil([&] {
      if (!WindowsNamed("^Confirm$", true).empty()) Key("n");
      return !program.Alive();
    }, 20000);
    return program.Alive() ? program.Stop(SIGKILL) : program.Wait();
  }
  static void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Tool(argv);
  }
  static void Move(TPoint p) { Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}); }
  static void Click(TPoint p) {
    Move(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Xdo({"click", "1"});
  }
  static void Key(const std::string& key) { Xdo({"key", key}); }
  void Shot(const std::string& name) {
    RootShot("beat/" + name);
    std::filesystem::remove(FixtureDir + "/beat/" + name + ".xwd");
  }

  // The region once it has kept still (two grabs alike).
  static std::vector<uint32_t> Settled(const TRect& r) {
    std::vector<uint32_t> last = GrabScreen(r);
    WaitUntil([&] {
      std::vector<uint32_t> now = GrabScreen(r);
      const bool still = now == last;
      last = std::move(now);
      return still;
    }, 4000);
    return last;
  }
  // The bounding box of what differs between two grabs of the same rectangle.
  static TRect ChangedBox(const TRect& r, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const int32_t w = r.Width();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) {
        const int32_t x = r.Left + int32_t(i % size_t(w)), y = r.Top + int32_t(i / size_t(w));
        box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
      }
    return box.Left > box.Right ? TRect{} : box;
  }
  // What a key changed in the region, once it has settled.
  static TRect KeyOpens(const std::string& key, const TRect& region) {
    const std::vector<uint32_t> before = Settled(region);
    Key(key);
    std::vector<uint32_t> after;
    WaitUntil([&] { return (after = GrabScreen(region)) != before; }, 10000);
    after = Settled(region);
    return ChangedBox(region, before, after);
  }

  // The program's windows above its main window (open menus and dialogs), top first.
  std::vector<TRect> Popups() {
    std::vector<std::string> stack = MappedStack();
    std::vector<TRect> rects;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (*it != MainWindow) rects.push_back(WindowRect(*it));
    return rects;
  }
  // Hovers item `index` of `count` equal items of the newest open menu, waits for its submenu
  // (when `opens`, which becomes the newest) or clicks it.
  bool MenuItem(int index, int count, bool opens) {
    const std::vector<TRect> open = Popups();
    if (open.empty()) return false;
    if (open.size() == 1) Newest = open.front();
    const TRect m = Newest;
    const TPoint at{m.Left + m.Width() / 4, m.Top + m.Height() * (2 * index + 1) / (2 * count)};
    Move(at);
    if (opens) {
      std::vector<TRect> now;
      if (!WaitUntil([&] { return (now = Popups()).size() == open.size() + 1; }, 4000)) return false;
      // The submenu: the one window that was not open before, once it keeps its place.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      now = Popups();
      // (A hint window may show too: the submenu is the tallest new one.)
      int32_t tallest = 0;
      for (const TRect& r : now)
        if (std::find(open.begin(), open.end(), r) == open.end() && r.Height() > tallest) {
          tallest = r.Height();
          Newest = r;
        }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Xdo({"click", "1"});
    // The menus close (a dialog the item opens may already show).
    return WaitUntil([&] {
      const std::vector<TRect> now = Popups();
      return std::none_of(open.begin(), open.end(),
                          [&](const TRect& r) { return std::find(now.begin(), now.end(), r) != now.end(); });
    }, 4000);
  }
  // The main menu's first word (FILE): the bright ink at the menu bar's left.
  TPoint FileMenu() {
    const TRect band{4, 4, 90, 90};
    const std::vector<uint32_t> px = GrabScreen(band);
    TRect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i < px.size(); ++i)
      if (Luma(px[i]) > 1800) {
        const int32_t x = band.Left + int32_t(i % size_t(band.Width())), y = band.Top + int32_t(i / size_t(band.Width()));
        if (ink.Left != INT32_MAX && x > ink.Right + 12) continue;  // the next word
        ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1), std::max(ink.Bottom, y + 1)};
      }
    return {(ink.Left + ink.Right) / 2, (ink.Top + ink.Bottom) / 2};
  }

  void Start(test::TRunningProgram& program, const std::vector<std::string>& params = {}) {
    ASSERT_TRUE(StartLauncher(program, params)) << program.Seen;
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<std::string> w = WindowsNamed(".*Veldane 12$", true);
      if (w.size() == 1) MainWindow = w[0];
      return w.size() == 1;
    }, 10000));
    Settled({0, 0, ScreenSize().X, ScreenSize().Y});
    EXPECT_TRUE(WaitUntil([] { return ProgramPorts() > 0; })) << "the JACK output did not open: " << program.Seen;
  }

  // The channel rack's rows (their centres) and each row's step buttons (their centres).
  struct TRack {
    std::vector<int32_t> Rows;
    std::vector<std::vector<int32_t>> Steps;
    std::vector<int32_t> Names;  // the name buttons' centres
    uint32_t Background = 0;
  };
  static TRack ReadRack(const TRect& r) {
    TRack rack;
    // Columns near the rack's middle: one through the step buttons shows them as the tallest
    // runs of one colour that are shorter than a row (every row's button has the same shade
    // there), with the rack's background just above each.
    std::vector<std::pair<int32_t, int32_t>> buttons;
    std::vector<uint32_t> column;
    int32_t height = INT32_MAX;
    for (int32_t x = (r.Left + r.Right) / 2; x < (r.Left + r.Right) / 2 + 32; x += 4) {
      const std::vector<uint32_t> c = GrabScreen({x, r.Top, x + 1, r.Bottom});
      std::map<uint32_t, std::vector<std::pair<int32_t, int32_t>>> tall;
      for (size_t i = 0; i < c.size();) {
        size_t j = i;
        while (j < c.size() && c[j] == c[i]) ++j;
        if (j - i >= 16 && j - i <= 80 && i > 1) tall[c[i]].emplace_back(r.Top + int32_t(i), r.Top + int32_t(j));
        i = j;
      }
      if (tall.empty()) continue;
      const auto& most =
          std::max_element(tall.begin(), tall.end(), [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); })
              ->second;
      if (most.size() < 2 || most[0].second - most[0].first >= height) continue;
      height = most[0].second - most[0].first;
      buttons = most;
      column = c;
    }
    if (buttons.empty()) return rack;
    rack.Background = column[size_t(buttons[0].first - r.Top - 2)];
    for (const auto& run : buttons) rack.Rows.push_back((run.first + run.second) / 2);
    for (int32_t y : rack.Rows) {
      // A step button is tall: it shows a few pixels above and below the row's centre, where
      // the smaller selection box beside the name does not.
      const int32_t reach = 15;
      const std::vector<uint32_t> mid = GrabScreen({r.Left, y, r.Right, y + 1});
      const std::vector<uint32_t> top = GrabScreen({r.Left, y - reach, r.Right, y - reach + 1});
      std::vector<int32_t> steps;
      int32_t name = 0, widest = 0;
      for (const auto& run : Runs(mid, rack.Background, r.Left)) {
        if (run.second - run.first > widest && run.second - run.first < r.Width() / 3) {
          widest = run.second - run.first;
          name = (run.first + run.second) / 2;
        }
        const int32_t c = (run.first + run.second) / 2, w = run.second - run.first;
        if (w < 8 || w > 60 || top[size_t(c - r.Left)] == rack.Background) continue;
        steps.push_back(c);
      }
      // The steps are the last run of evenly spaced buttons.
      std::vector<int32_t> even;
      for (int32_t s : steps) {
        if (even.size() >= 2 && std::abs((s - even.back()) - (even[1] - even[0])) > 4) even.clear();
        even.push_back(s);
      }
      rack.Steps.push_back(even);
      rack.Names.push_back(name);
    }
    return rack;
  }

  // The notes along a line of the piano roll's grid (their green against the grid): [begin, end).
  static std::vector<std::pair<int32_t, int32_t>> NotesOn(int32_t y, int32_t left, int32_t right) {
    const std::vector<uint32_t> line = GrabScreen({left, y, right, y + 1});
    std::vector<std::pair<int32_t, int32_t>> notes;
    auto green = [](uint32_t c) { return int((c >> 8) & 0xFF) > int((c >> 16) & 0xFF) + 20; };
    for (size_t i = 0; i < line.size();) {
      if (!green(line[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < line.size() && green(line[j])) ++j;
      notes.emplace_back(left + int32_t(i), left + int32_t(j));
      i = j;
    }
    return notes;
  }
  static void Drag(TPoint from, TPoint to) {
    // A hand's pace: a press held a moment, then the pointer moving in small steps.
    Move(from);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdo({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (int k = 1; k <= 10; ++k) {
      Move({from.X + (to.X - from.X) * k / 10, from.Y + (to.Y - from.Y) * k / 10});
      std::this_thread::sleep_for(std::chrono::milliseconds(70));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdo({"mouseup", "1"});
  }

  test::TScopedHome Home;
  test::TScopedEnv SettingsEnv{"KW_SETTINGS_FILE", nullptr};
  test::TTempDir Work;
  test::TScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Work.Path()};
  std::unique_ptr<test::TOwnJackServer> Server;
  test::TRunningProgram Program, Again;  // the first start, and the one on the saved song
  std::string MainWindow;
  TRect Newest;  // the menu opened last
  std::string Shots;
};

TEST_F(X11Beat, ABeatFromTheTemplateToTheExportedFiles) {
  // A WAV made by sox (a 3 kHz tone, apart from the kit and the synth) in the user's projects
  // folder, where the browser shows it.
  const std::string projects = Home.Path() + "/Documents/Veldane/Projects/";
  const std::string tone = projects + "tone.wav";
  std::filesystem::create_directories(projects);
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "0.5", "sine", "3000",
                  "vol", "0.5"})
                .ExitCode,
            0);
  Start(Program);
  const TPoint screen = ScreenSize();
  const TRect work{screen.X / 6, screen.Y / 4, screen.X, screen.Y};
  Shot("00-start");

  // 1. File > New from template > Basic > Drums and synth > Drums and synth.
  Click(FileMenu());
  ASSERT_TRUE(WaitUntil([&] { return Popups().size() == 1; })) << "FILE opened no menu";
  ASSERT_TRUE(MenuItem(1, 10, true)) << "New from template opened nothing";
  ASSERT_TRUE(MenuItem(0, 1, true)) << "Basic opened nothing";
  ASSERT_TRUE(MenuItem(1, 3, true)) << "Drums and synth opened nothing";
  Shot("01-template-menu");
  ASSERT_TRUE(MenuItem(0, 1, false)) << "the template's item left its menu open";
  EXPECT_TRUE(WaitUntil([] { return WindowsNamed("^Drums and synth - Veldane 12$", true).size() == 1; }))
      << "the caption does not name the new song";
  Shot("01-template");

  // 2. F6 shows the rack: six channels, the drum kit's five and the synth.
  const TRect rackBox = KeyOpens("F6", work);
  ASSERT_GT(rackBox.Width(), 200) << "F6 showed no channel rack";
  Shot("02-rack");
  TRack rack = ReadRack(rackBox);
  ASSERT_EQ(rack.Rows.size(), 6u) << "the rack's rows in " << rackBox.Left << "," << rackBox.Top << " "
                                  << rackBox.Right << "," << rackBox.Bottom;
  for (size_t row = 0; row < 2; ++row) ASSERT_GE(rack.Steps[row].size(), 16u) << "row " << row << "'s steps";
  const std::vector<std::pair<int, int>> drawn = {{0, 1}, {0, 5}, {0, 9}, {0, 13}, {1, 5}, {1, 13}};
  for (const auto& d : drawn) {
    const TPoint at{rack.Steps[size_t(d.first)][size_t(d.second - 1)], rack.Rows[size_t(d.first)]};
    const std::vector<uint32_t> before = GrabScreen({at.X, at.Y, at.X + 1, at.Y + 1});
    Click(at);
    EXPECT_TRUE(WaitUntil([&] { return GrabScreen({at.X, at.Y, at.X + 1, at.Y + 1}) != before; }, 3000))
        << "step " << d.second << " of row " << d.first << " did not light";
  }
  Move({rackBox.Left + 4, rackBox.Bottom - 4});
  Shot("02-steps");
  // Space plays (the song position moves, so the tool bars change) and Space stops.
  // The transport's row (the play button, the pattern / song switch), without the meters.
  const TRect bars = ScreenDpi() >= 120 ? TRect{screen.X * 53 / 100, 0, screen.X * 88 / 100, screen.Y * 7 / 100}
                                        : TRect{screen.X * 385 / 1000, 0, screen.X * 80 / 100, screen.Y * 7 / 100};
  const std::vector<uint32_t> stopped = Settled(bars);
  Key("space");
  EXPECT_TRUE(WaitUntil([&] { return GrabScreen(bars) != stopped; }, 5000)) << "Space did not play";
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  Shot("02-playing");
  Key("space");
  EXPECT_TRUE(WaitUntil([&] { return Settled(bars) == stopped; }, 8000)) << "Space did not stop";

  // 3. The synth channel chosen by a click on its name (which opens its window, that Escape
  // closes), F7 shows the piano roll on it.
  const int32_t synthRow = rack.Rows[5];
  const std::vector<uint32_t> synthBefore = Settled({rackBox.Left, synthRow - 10, rackBox.Right, synthRow + 10});
  Click({rack.Names[5], synthRow});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Key("Escape");
  const TRect roll = KeyOpens("F7", work);
  ASSERT_GT(roll.Width(), 200) << "F7 showed no piano roll";
  Shot("03-piano-roll");
  // The grid: the pink area around the roll's middle.
  const TPoint mid{(roll.Left + roll.Right) / 2, (roll.Top + roll.Bottom) / 2};
  auto pink = [](uint32_t c) { return int((c >> 16) & 0xFF) > int((c >> 8) & 0xFF) + 40; };
  const std::vector<uint32_t> across = GrabScreen({roll.Left, mid.Y, roll.Right, mid.Y + 1});
  int32_t left = mid.X - roll.Left, right = left;
  while (left > 0 && pink(across[size_t(left - 1)])) --left;
  while (right < int32_t(across.size()) && pink(across[size_t(right)])) ++right;
  left += roll.Left;
  right += roll.Left;
  ASSERT_GT(right - left, 100) << "no grid in the piano roll";
  // The first note shows the step's width; the others go on steps 5, 9 and 13 of the row.
  const int32_t y = mid.Y;
  Click({left + 3, y});
  std::vector<std::pair<int32_t, int32_t>> notes;
  ASSERT_TRUE(WaitUntil([&] { return (notes = NotesOn(y, left, right)).size() == 1; })) << "the pencil drew no note";
  const int32_t step = notes[0].second - notes[0].first + 1;
  ASSERT_GE(step, 4);
  for (int k : {4, 8, 12}) Click({left + step * k + step / 2, y});
  EXPECT_TRUE(WaitUntil([&] { return (notes = NotesOn(y, left, right)).size() == 4; })) << "four notes drawn";
  Shot("03-notes-drawn");
  ASSERT_EQ(notes.size(), 4u);
  // The step as the drawn notes show it (they lie on steps 1 and 13).
  const double pitch = (notes[3].first - notes[0].first) / 12.0;
  // The grid snaps to beats: the last note moves a beat later (to step 17).
  const int32_t firstAt = notes[0].first;
  Drag({(notes[3].first + notes[3].second) / 2, y}, {(notes[3].first + notes[3].second) / 2 + int32_t(4 * pitch), y});
  EXPECT_TRUE(WaitUntil([&] {
    notes = NotesOn(y, left, right);
    return notes.size() == 4 && std::abs(notes[3].first - (firstAt + int32_t(16 * pitch))) <= 2;
  })) << "the note did not move";
  // The third note's end, taken at its last pixel, goes a beat later: the note lasts five steps
  // from where it was.
  const std::pair<int32_t, int32_t> third = notes[2];
  Drag({third.second - 1, y}, {third.second - 1 + int32_t(4 * pitch), y});
  EXPECT_TRUE(WaitUntil([&] {
    notes = NotesOn(y, left, right);
    return notes.size() == 4 && notes[2].first == third.first && notes[2].second - notes[2].first >= int32_t(4.5 * pitch);
  })) << "the note was not lengthened";
  Shot("03-notes-edited");
  // A right click deletes the second; Ctrl+Z brings it back.
  Move({(notes[1].first + notes[1].second) / 2, y});
  Xdo({"click", "3"});
  EXPECT_TRUE(WaitUntil([&] { return NotesOn(y, left, right).size() == 3; })) << "the right click deleted nothing";
  Key("ctrl+z");
  std::vector<std::pair<int32_t, int32_t>> drawnNotes;
  EXPECT_TRUE(WaitUntil([&] { return (drawnNotes = NotesOn(y, left, right)).size() == 4; }))
      << "Ctrl+Z did not bring the note back";
  Shot("03-notes-undone");
  // The notes are the synth channel's: its row in the rack shows them.
  EXPECT_NE(Settled({rackBox.Left, synthRow - 10, rackBox.Right, synthRow + 10}), synthBefore)
      << "the notes did not go to the synth channel";

  // 4. F7 and F6 hide the piano roll and the rack; F5 shows the playlist. B takes the paint
  // tool: one drag lays the pattern, two bars long with the moved note, on track 1 at bars 1
  // and 3.
  Key("F7");
  Key("F6");
  const TRect list = KeyOpens("F5", work);
  ASSERT_GT(list.Width(), 200) << "F5 showed no playlist";
  Key("b");
  // The grid's top along the playlist's middle column (below the ruler's darker band), then
  // its left edge on track 1's line.
  const int32_t cx = (list.Left + list.Right) / 2;
  const std::vector<uint32_t> down = GrabScreen({cx, list.Top, cx + 1, list.Bottom});
  int32_t gridTop = -1;
  for (size_t i = 0; i < down.size() && gridTop < 0; ++i)
    if (pink(down[i]) && Luma(down[i]) > 1500) gridTop = list.Top + int32_t(i);
  ASSERT_GE(gridTop, 0) << "no clip tracks in the playlist";
  const int32_t track1 = gridTop + 40;
  const std::vector<uint32_t> line = GrabScreen({list.Left, track1, list.Right, track1 + 1});
  int32_t gridLeft = cx - list.Left;
  while (gridLeft > 0 && pink(line[size_t(gridLeft - 1)])) --gridLeft;
  gridLeft += list.Left;
  // The lanes' light pink (a selected clip is a darker red).
  auto lane = [&](uint32_t c) { return pink(c) && Luma(c) > 1500; };
  // The clips along a line of the lanes from x `from` to `to`: runs that are not the lanes' pink.
  auto clipsOn = [&](int32_t lineY, int32_t from, int32_t to) {
    const std::vector<uint32_t> l = GrabScreen({from, lineY, to, lineY + 1});
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (size_t i = 0; i < l.size();) {
      if (lane(l[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < l.size() && !lane(l[j])) ++j;
      if (j - i > 6) runs.emplace_back(from + int32_t(i), from + int32_t(j));
      i = j;
    }
    return runs;
  };
  auto clips = [&] { return clipsOn(track1, gridLeft, list.Right); };
  // The press lays the first clip; the pointer then goes on into bar 3, where the drag lays the
  // second, and is let go there.
  Move({gridLeft + 3, track1});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Xdo({"mousedown", "1"});
  std::vector<std::pair<int32_t, int32_t>> placed;
  const bool first = WaitUntil([&] { return (placed = clips()).size() == 1; });
  const int32_t clipWidth = first ? placed[0].second - placed[0].first : 0;
  for (int k = 1; first && k <= 8; ++k) {
    Move({gridLeft + 3 + (clipWidth + clipWidth / 4) * k / 8, track1});
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
  }
  Xdo({"mouseup", "1"});
  Shot("04-painted");
  ASSERT_TRUE(first) << "the paint tool laid no clip on track 1";
  // The two clips meet: one run of four bars from bar 1.
  EXPECT_TRUE(WaitUntil([&] {
    placed = clips();
    return placed.size() == 1 && std::abs(placed[0].second - placed[0].first - 2 * clipWidth) <= 3;
  })) << "the drag did not lay the second clip at bar 3";
  ASSERT_EQ(placed.size(), 1u);
  // The tone, dragged from another program as a file manager drags, onto track 2 at bar 3.
  // Track 2 lies one clip box below track 1's line.
  const int32_t bar3 = placed[0].first + clipWidth;
  auto boxHeight = [&](int32_t x, int32_t yIn) {
    const std::vector<uint32_t> col = GrabScreen({x, list.Top, x + 1, list.Bottom});
    int32_t top = yIn - list.Top, bottom = top;
    while (top > 0 && !lane(col[size_t(top - 1)])) --top;
    while (bottom < int32_t(col.size()) && !lane(col[size_t(bottom)])) ++bottom;
    return bottom - top;
  };
  const int32_t track2 = track1 + boxHeight(placed[0].first + clipWidth / 2, track1) + 4;
  {
    test::TXdndSource source(Display, {bar3 + 2, track2}, test::UriListOf({tone}), "XdndActionCopy");
    EXPECT_TRUE(WaitUntil([&] { return source.Ended(); }, 8000)) << "the drop did not end";
    EXPECT_TRUE(source.FinishedOk) << "the program refused the WAV";
  }
  std::vector<std::pair<int32_t, int32_t>> audio;
  EXPECT_TRUE(WaitUntil([&] {
    audio = clipsOn(track2, gridLeft, list.Right);
    return audio.size() == 1 && std::abs(audio[0].first - bar3) <= 2;
  })) << "no audio clip on track 2 at bar 3";
  Move({list.Left + 4, list.Bottom - 4});
  Shot("04-playlist");

  // 6. In the browser (docked at the left), a click on "Projects" opens the folder; the right
  // click on the tone's row shows its menu, whose "Edit in audio editor" opens the file in the
  // audio editor. Ctrl+F fades the whole sample in; Escape closes the editor, which asks to
  // save: Yes writes the file.
  const TRect browser{0, screen.Y / 12, screen.X / 3, screen.Y};
  const std::string ocr = FixtureDir + "/beat/ocr.png";
  const TPoint folder = test::TextOnScreen("Projects", browser, ocr);
  ASSERT_GE(folder.X, 0) << "no Projects folder in the browser";
  Click(folder);
  TPoint toneRow{-1, -1};
  EXPECT_TRUE(WaitUntil([&] { return (toneRow = test::TextOnScreen("tone", browser, ocr)).X >= 0; }, 8000))
      << "the tone is not in the Projects folder";
  Shot("06-browser");
  ASSERT_GE(toneRow.X, 0);
  const auto toneBefore = std::filesystem::last_write_time(tone);
  Move(toneRow);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Xdo({"click", "3"});
  ASSERT_TRUE(WaitUntil([&] { return Popups().size() == 1; })) << "the tone's row has no menu";
  const TRect menuBox = Popups().front();
  Settled(menuBox);
  const TPoint edit = test::TextOnScreen("Edit in audio editor", menuBox, ocr);
  Shot("06-browser-menu");
  ASSERT_GE(edit.X, 0) << "no Edit in audio editor in the menu";
  Click(edit);
  EXPECT_TRUE(WaitUntil([&] { return Popups().empty(); })) << "the menu stayed open";
  // The editor's caption names the sample once it has loaded.
  TPoint caption{-1, -1};
  const TRect captions{work.Left, list.Top - 40, work.Right, list.Top + 60};
  EXPECT_TRUE(WaitUntil([&] { return (caption = test::TextOnScreen("editor - tone", captions, ocr)).X >= 0; }, 10000))
      << "the audio editor did not open the tone";
  Shot("06-audio-editor");
  // Opened by the menu, the editor has the keyboard: Ctrl+F is its fade, not the browser's search.
  ASSERT_GE(caption.X, 0);
  Key("ctrl+f");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shot("06-faded");
  Key("Escape");
  ASSERT_TRUE(WaitUntil([] { return WindowsNamed("^Confirm$", true).size() == 1; })) << "no question to save";
  Shot("06-save-question");
  Key("y");
  EXPECT_TRUE(WaitUntil([&] {
    return WindowsNamed("^Confirm$", true).empty() && std::filesystem::last_write_time(tone) != toneBefore;
  }, 8000)) << "Yes did not write the tone";
  // The file's start rises from silence: its first 10 ms are far quieter than its last.
  auto rms = [&](const std::string& file, double from, double length) {
    const std::string out = Tool({"sh", "-c",
                                  "sox '" + file + "' -n trim " + std::to_string(from) + " " + std::to_string(length) +
                                      " stat 2>&1 | sed -n 's/^RMS.*amplitude: *//p' | head -1"})
                                .Out;
    return std::atof(out.c_str());
  };
  EXPECT_LT(rms(tone, 0, 0.01), 0.01) << "the tone does not start from silence";
  EXPECT_LT(rms(tone, 0.1, 0.05), rms(tone, 0.3, 0.05)) << "the tone does not rise";
  EXPECT_GT(rms(tone, 0.44, 0.05), 0.2) << "the fade lowered the tone's end";

  // 7. File > Export > Wave file...: the name typed in the file dialog, then in the render
  // dialog WAV (ticked by the chosen file type) and MP3 ticked, Start, the progress seen.
  Click(FileMenu());
  ASSERT_TRUE(WaitUntil([&] { return Popups().size() == 1; })) << "FILE opened no menu";
  ASSERT_TRUE(MenuItem(8, 10, true)) << "Export opened nothing";
  ASSERT_TRUE(MenuItem(3, 7, false)) << "Wave file... left the menu open";
  ASSERT_TRUE(WaitUntil([] { return WindowsNamed("^Save as$", true).size() == 1; })) << "no file dialog";
  Xdo({"type", "beat"});
  Key("Return");
  ASSERT_TRUE(WaitUntil([] { return WindowsNamed("^Rendering to .*beat.wav$", true).size() == 1; }))
      << "no render dialog";
  Settled({0, 0, screen.X, screen.Y});
  const TRect render = WindowRect(WindowsNamed("^Rendering to .*beat.wav$", true)[0]);
  // The MP3 box beside WAV, and Start at the bottom right (the dialog's own proportions).
  Click({render.Left + render.Width() * 159 / 575, render.Top + render.Height() * 229 / 810});
  Shot("07-export-dialog");
  const std::vector<uint32_t> idle = GrabScreen(render);
  Click({render.Left + render.Width() * 489 / 575, render.Top + render.Height() * 700 / 810});
  EXPECT_TRUE(WaitUntil([&] { return GrabScreen(render) != idle; }, 5000)) << "no progress shown";
  Shot("07-rendering");
  EXPECT_TRUE(WaitUntil([] { return WindowsNamed("^Rendering to ", true).empty(); }, 60000)) << "the render did not end";
  const std::string wav = projects + "beat.wav", mp3 = projects + "beat.mp3";
  ASSERT_TRUE(std::filesystem::exists(wav)) << "no WAV written";
  ASSERT_TRUE(std::filesystem::exists(mp3)) << "no MP3 written";

  // The onsets: every beat of bars 1 and 3 (the kick, with the snare and the synth's notes on
  // some) and the first beat of bars 2 and 4 (the moved note), at 140 BPM.
  const double beat = 60.0 / 140.0;
  const std::vector<double> expected = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12};
  auto onsetsMatch = [&](const std::string& file, double tolerance) {
    const std::vector<std::string> lines = OutputLines(Tool({"aubioonset", "-i", file}).Out);
    std::vector<double> found;
    for (const std::string& l : lines) found.push_back(std::atof(l.c_str()));
    std::string missing;
    for (double b : expected) {
      const double t = b * beat;
      if (std::none_of(found.begin(), found.end(), [&](double f) { return std::abs(f - t) <= tolerance; }))
        missing += " " + std::to_string(t);
    }
    std::string all;
    for (double f : found) all += " " + std::to_string(f);
    return missing.empty() ? std::string() : "missing" + missing + "; found" + all;
  };
  EXPECT_EQ(onsetsMatch(wav, 0.03), "") << "the WAV's onsets";
  // The song's length: four bars, and the release the render leaves after them.
  const double seconds = std::atof(Tool({"soxi", "-D", wav}).Out.c_str());
  EXPECT_GE(seconds, 16 * beat - 0.01);
  EXPECT_LE(seconds, 16 * beat + 3);
  // The tone starts at bar 3: around 3 kHz the start of bar 3 is loud, that of bar 1 (the
  // same pattern without the clip) is not.
  auto band = [&](const std::string& file, double from) {
    const std::string out = Tool({"sh", "-c",
                                  "sox '" + file + "' -n remix - trim " + std::to_string(from) +
                                      " 0.3 sinc 2800-3200 stat 2>&1 | sed -n 's/^RMS.*amplitude: *//p' | head -1"})
                                .Out;
    return std::atof(out.c_str());
  };
  const double barSeconds = 4 * beat;
  EXPECT_GT(band(wav, 2 * barSeconds + 0.1), 8 * band(wav, 0.1)) << "the tone is not at bar 3";
  // The MP3 decodes to the same onsets.
  const std::string decoded = Work.File("decoded.wav");
  ASSERT_EQ(Tool({"mpg123", "-q", "-w", decoded, mp3}).ExitCode, 0);
  EXPECT_EQ(onsetsMatch(decoded, 0.06), "") << "the MP3's onsets";

  // 8. File > Save names the untitled song in the file dialog; the window's close ends the
  // program; the launcher starts it again on the saved song.
  Click(FileMenu());
  ASSERT_TRUE(WaitUntil([&] { return Popups().size() == 1; })) << "FILE opened no menu";
  ASSERT_TRUE(MenuItem(3, 10, false)) << "Save left the menu open";
  ASSERT_TRUE(WaitUntil([] { return WindowsNamed("^Save as$", true).size() == 1; })) << "Save asked no name";
  Xdo({"type", "beat"});
  Key("Return");
  const std::string song = projects + "beat.kwp";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(song); })) << "no project written";
  // (The song keeps its template's title, which the caption shows.)
  EXPECT_TRUE(WaitUntil([] { return WindowsNamed("^Drums and synth - Veldane 12$", true).size() == 1; }))
      << "the caption does not name the song";
  Shot("08-saved");
  ASSERT_TRUE(SendCloseRequest(MainWindow));
  bool ended = WaitUntil([&] { return !Program.Alive(); }, 20000);
  if (!ended) Shot("08-close-left-open");
  ASSERT_TRUE(ended) << "the window's close did not end the program";
  EXPECT_EQ(Program.Wait(), 0) << Program.Seen;
  Start(Again, {song});
  Shot("08-restarted");
  // The rack shows the drawn steps lit and no other of the first sixteen of the two rows.
  const TRect rackAgain = KeyOpens("F6", work);
  Shot("08-rack-again");
  const TRack back = ReadRack(rackAgain);
  // (The synth's row shows its notes instead of step buttons now.)
  ASSERT_GE(back.Rows.size(), 5u) << "the rack after the restart";
  for (size_t row = 0; row < 2; ++row) {
    ASSERT_GE(back.Steps[row].size(), 16u);
    for (int stepNo = 1; stepNo <= 16; ++stepNo) {
      const int32_t x = back.Steps[row][size_t(stepNo - 1)], y = back.Rows[row];
      const bool lit = Luma(GrabScreen({x, y, x + 1, y + 1})[0]) > 1500;
      const bool drawnHere = std::find(drawn.begin(), drawn.end(), std::make_pair(int(row), stepNo)) != drawn.end();
      EXPECT_EQ(lit, drawnHere) << "row " << row << " step " << stepNo << " after the restart";
    }
  }
  // F6 hides the rack, F5 shows the playlist (at a size and zoom of its own): the pattern's
  // run of four bars from the lanes' left on track 1, the audio clip from its middle (bar 3)
  // on track 2.
  Key("F6");
  const TRect again = KeyOpens("F5", work);
  Shot("08-playlist-again");
  ASSERT_GT(again.Width(), 200) << "F5 showed no playlist after the restart";
  // The lanes' top along their right edge (no clip reaches there), track 2's line a track
  // below track 1's, and the lanes' left where track 2 is empty.
  const std::vector<uint32_t> edge = GrabScreen({again.Right - 6, again.Top, again.Right - 5, again.Bottom});
  int32_t topAgain = -1;
  for (size_t i = 0; i < edge.size() && topAgain < 0; ++i)
    if (lane(edge[i])) topAgain = again.Top + int32_t(i);
  ASSERT_GE(topAgain, 0) << "no clip tracks in the playlist after the restart";
  const int32_t line1 = topAgain + 40, line2 = line1 + (track2 - track1);
  const std::vector<uint32_t> row2 = GrabScreen({again.Left, line2, again.Right, line2 + 1});
  int32_t leftAgain = -1;
  for (size_t i = 0; i < row2.size() && leftAgain < 0; ++i)
    if (lane(row2[i])) leftAgain = again.Left + int32_t(i);
  ASSERT_GE(leftAgain, 0);
  const std::vector<std::pair<int32_t, int32_t>> run1 = clipsOn(line1, leftAgain, again.Right - 5),
                                                  run2 = clipsOn(line2, leftAgain, again.Right - 5);
  ASSERT_EQ(run1.size(), 1u) << "track 1's clips after the restart";
  EXPECT_LE(std::abs(run1[0].first - leftAgain), 2) << "track 1's clips start at bar 1";
  ASSERT_EQ(run2.size(), 1u) << "track 2's clip after the restart";
  EXPECT_LE(std::abs(run2[0].first - (run1[0].first + run1[0].second) / 2), 3) << "the audio clip is at bar 3";

  // F5 hides the playlist; in the rack a click on the synth's name chooses it (its window,
  // which Escape closes), F7 shows its piano roll: some line of the grid shows the four notes
  // as they were left, starts and lengths in steps (the roll may have another zoom now).
  Key("F5");
  const TRect rackBack = KeyOpens("F6", work);
  // (The dropped tone has a channel of its own now: the synth's is found by its name.)
  const TPoint synthName = test::TextOnScreen("Bass synth", rackBack, ocr);
  ASSERT_GE(synthName.X, 0) << "no Bass synth in the rack after the restart";
  Click(synthName);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Key("Escape");
  const TRect rollAgain = KeyOpens("F7", work);
  Shot("08-piano-roll-again");
  ASSERT_GT(rollAgain.Width(), 200) << "F7 showed no piano roll after the restart";
  auto shape = [](const std::vector<std::pair<int32_t, int32_t>>& n) {
    // Starts and lengths in steps (the last note starts 16 steps after the first).
    std::vector<double> v;
    const double unit = std::max(1, n[3].first - n[0].first) / 16.0;
    for (const auto& r : n) {
      v.push_back((r.first - n[0].first) / unit);
      v.push_back((r.second - r.first) / unit);
    }
    return v;
  };
  const std::vector<double> want = shape(drawnNotes);
  const std::vector<uint32_t> roll2 = Settled(rollAgain);
  bool found = false;
  for (int32_t row = 0; row < rollAgain.Height() && !found; ++row) {
    std::vector<std::pair<int32_t, int32_t>> n;
    const size_t w = size_t(rollAgain.Width());
    for (size_t i = 0; i < w;) {
      auto green = [&](size_t k) {
        const uint32_t c = roll2[size_t(row) * w + k];
        return int((c >> 8) & 0xFF) > int((c >> 16) & 0xFF) + 20;
      };
      if (!green(i)) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < w && green(j)) ++j;
      n.emplace_back(int32_t(i), int32_t(j));
      i = j;
    }
    if (n.size() != 4) continue;
    const std::vector<double> got = shape(n);
    found = std::equal(got.begin(), got.end(), want.begin(), [](double a, double b) { return std::abs(a - b) < 0.35; });
  }
  EXPECT_TRUE(found) << "the notes are not back in the piano roll";
}

}  // namespace
}  // namespace kw
