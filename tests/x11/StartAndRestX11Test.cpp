// The program as a new user starts it, seen from outside: the launcher on the display with a
// home of its own. On a JACK server (the stored output, as the user chooses it) the title
// picture is gone a few seconds after the main window maps, only the main window stays mapped,
// and the program at rest takes next to no processor time. A command-line render that failed
// ends with status 5 when an interrupt ends the program, with its error box on the screen or
// without a display. What a session keeps for its user (settings, the news cache, the plugin
// database) lands in the user's home, and the program folder, a read-only copy here, is only
// read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "platform/Registry.h"
#include "support/JackTestServer.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "x11/ScreenLook.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Processor time (user and system) of a process in seconds, from /proc.
double ProcessSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// A loopback server answering each request for /news.rss with a feed, anything else with 404,
// on a thread of its own until it goes.
class TFeedServer {
 public:
  TFeedServer() {
    Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (Socket < 0 || bind(Socket, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(Socket, 8) != 0 ||
        getsockname(Socket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    Port = ntohs(a.sin_port);
    Thread = std::thread([this] { Serve(); });
  }
  ~TFeedServer() {
    Stopping = true;
    if (Socket >= 0) shutdown(Socket, SHUT_RDWR);
    if (Thread.joinable()) Thread.join();
    if (Socket >= 0) close(Socket);
  }
  std::string Address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port) + path;
  }
  int Port = -1;

 private:
  void Serve() {
    while (!Stopping) {
      const int c = accept(Socket, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buffer[1024];
      for (ssize_t n; request.find("\r\n\r\n") == std::string::npos && (n = read(c, buffer, sizeof buffer)) > 0;)
        request.append(buffer, size_t(n));
      const std::string feed =
          "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Quillmark news</title>"
          "<item><title>Fresh from the loopback</title></item></channel></rss>\n";
      const bool news = request.rfind("GET /news.rss ", 0) == 0;
      const std::string answer =
          news ? "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " + std::to_string(feed.size()) +
                     "\r\n\r\n" + feed
               : std::string("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = write(c, answer.data() + sent, answer.size() - sent);
        if (n <= 0) break;
        sent += size_t(n);
      }
      close(c);
    }
  }
  int Socket = -1;
  std::atomic<bool> Stopping{false};
  std::thread Thread;
};

class X11StartAndRest : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }
  // The settings a user's choices leave in the home's settings file.
  static void Store(const std::function<void(TQuickRegIniFile&)>& write) {
    test::TScopedEnv file("KW_SETTINGS_FILE", RegistryFilePath(TRegRoot::CurrentUser));
    ResetRegistryCache();
    {
      TQuickRegIniFile store(SettingsKeyPath);
      write(store);
    }
    ResetRegistryCache();
  }
  // The output entry of that kind and name, stored as the device the program opens.
  static bool StoreOutput(int32_t kind, const std::string& name, int32_t rate) {
    BuildOutputDeviceList();
    const int32_t entry = FindOutput(kind, name);
    if (entry < 0) return false;
    Store([&](TQuickRegIniFile& s) {
      s.WriteString("Devices\\Audio output", "Device name", OutputDeviceName(entry));
      s.WriteInteger("Devices\\Audio output", "Sample rate", rate);
    });
    return true;
  }
  // Where the screen shows a text inside an area: the centre of its words, (-1, -1) when not found.
  TPoint TextOnScreen(const std::string& text, const TRect& area) {
    if (!HasTool("tesseract") || !HasTool("convert")) return {-1, -1};
    return test::TextOnScreen(text, area, FixtureDir + "/text-search.png");
  }
  // The program's windows now mapped on the display.
  static std::vector<std::string> MappedWindows(pid_t pid) {
    return OutputLines(
        Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--classname", "veldane"}).Out);
  }
  // As a new user starts it: the settings go where the user's home has them.
  test::TScopedHome Home;
  test::TScopedEnv SettingsEnv{"KW_SETTINGS_FILE", nullptr};
};

TEST_F(X11StartAndRest, OnAJackServerTheTitleGoesAndTheProgramRestsOnItsOutput) {
  if (!HasTool("jackd")) GTEST_SKIP() << "jackd is not installed";
  test::TTempDir dir;
  // The dummy driver's own period (1024 frames): the server wakes its clients as a desktop's does.
  test::TOwnJackServer server("kwx11rest", 2, 0, dir.File("jackd.log"), 1024);
  ASSERT_TRUE(server.Running()) << "the test's JACK server";
  test::TScopedEnv jack("JACK_DEFAULT_SERVER", server.Name);
  test::TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
  ASSERT_TRUE(StoreOutput(okMultiChannel, "JACK", 48000));

  test::TRunningProgram program;
  ASSERT_TRUE(StartLauncher(program)) << program.Seen;
  const auto mapped = std::chrono::steady_clock::now();
  const std::vector<std::string> mains = WindowsNamed("^Veldane 12$", true);
  ASSERT_EQ(mains.size(), 1u);
  // The program plays into the server: its ports are there.
  {
    jack_client_t* c = jack_client_open("kwx11look", JackNoStartServer, nullptr);
    ASSERT_NE(c, nullptr);
    const char** ports = jack_get_ports(c, "^Veldane:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    size_t n = 0;
    while (ports && ports[n]) ++n;
    if (ports) jack_free(ports);
    jack_client_close(c);
    EXPECT_EQ(n, 2u) << "the program's output ports on the server";
  }
  // Six seconds after the main window mapped the title picture is gone: the main window is the
  // program's one mapped window.
  std::this_thread::sleep_until(mapped + std::chrono::seconds(6));
  EXPECT_EQ(MappedWindows(program.Id()), mains);

  // At rest (stopped, nothing open) the program takes next to nothing. The bound is loose: this
  // checking build answers each server period several times slower than a release one (about
  // 1.7% of a core on a busy machine, where a spinning worker took half a core); the release
  // figure is the benchmark's.
  const double before = ProcessSeconds(program.Id());
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double used = ProcessSeconds(program.Id()) - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(100 * used / wall, 3.0) << used << " s of processor time in " << wall << " s";
  EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
}

TEST_F(X11StartAndRest, AFailedCommandLineRenderEndedByAnInterruptEndsWithStatusFive) {
  test::TTempDir dir;
  test::TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
  // The null device: the only box on the screen is the render's.
  ASSERT_TRUE(StoreOutput(okOwnDevice, "Null device", 44100));
  const std::string target = dir.File("out.wav");
  for (bool onScreen : {true, false}) {
    SCOPED_TRACE(onScreen ? "with the error box on the screen" : "without a display");
    test::TScopedEnv display("DISPLAY", onScreen ? Display.c_str() : nullptr);
    test::TRunningProgram program;
    ASSERT_TRUE(program.Launch({dir.File("missing.kwp"), "/R" + target}));
    if (onScreen) {
      ASSERT_TRUE(PumpUntil([&] { return !WindowsNamed("^Error$", true).empty(); }, 60000)) << program.Seen;
    } else {
      // Headless the boxes answer on standard error and the program runs on.
      ASSERT_TRUE(program.WaitFor("is running", 60000)) << program.Seen;
      EXPECT_NE(program.Seen.find("Nothing was rendered."), std::string::npos) << program.Seen;
    }
    EXPECT_EQ(program.Stop(SIGINT), 5) << program.Seen;
    EXPECT_FALSE(fs::exists(target));
  }
}

// Every file below a folder, relative to it.
std::set<std::string> FileList(const std::string& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files.insert(fs::relative(it->path(), folder, ec).string());
  return files;
}

// A copy of the build's program folder (its test programs left out) that nobody can write:
// small files are copied, large ones linked (the launcher itself is a copy, so that it finds
// the library beside it).
void CopyProgramFolder(const std::string& to) {
  const fs::path from = KW_PROGRAM_DIR;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), from);
    const std::string top = rel.begin()->string();
    if (top.rfind("kwtest_", 0) == 0 || top.rfind("replay_", 0) == 0) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const fs::path target = fs::path(to) / rel;
    if (it->is_directory()) {
      fs::create_directories(target);
    } else if (it->path().filename() != "veldane" && fs::file_size(it->path()) > (1u << 20)) {
      fs::create_symlink(fs::canonical(it->path()), target);
    } else {
      fs::copy_file(it->path(), target);
    }
  }
}

void SetWritable(const std::string& folder, bool writable) {
  std::error_code ec;
  std::vector<fs::path> folders{folder};
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
  for (const fs::path& f : folders)
    fs::permissions(f, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    writable ? fs::perm_options::add : fs::perm_options::remove, ec);
}

TEST_F(X11StartAndRest, ASessionKeepsItsFilesInTheHomeAndOnlyReadsTheProgramFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  test::TTempDir dir;
  test::TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
  const std::string copy = dir.File("program");
  CopyProgramFolder(copy);
  const std::set<std::string> shipped = FileList(copy);
  SetWritable(copy, false);
  struct TWritableAgain {
    std::string Folder;
    ~TWritableAgain() { SetWritable(Folder, true); }
  } again{copy};

  TFeedServer feeds;
  ASSERT_GT(feeds.Port, 0);
  ASSERT_TRUE(StoreOutput(okOwnDevice, "Null device", 44100));
  Store([&](TQuickRegIniFile& s) {
    s.WriteBool("General\\TarlomixMainForm", "EnableNews", true);
    s.WriteString("General\\Online", "NewsAddress", feeds.Address("/news.rss"));
  });
  const std::string data = Home.Path() + "/data/Quillmark/Veldane/";
  test::TRunningProgram program;
  program.ProgramDir = copy;
  ASSERT_TRUE(StartLauncher(program)) << program.Seen;
  // The news the online panel asked for at the start are cached in the home.
  EXPECT_TRUE(PumpUntil([&] { return fs::exists(data + "System/Internet/Default news.rss"); }, 20000));
  // The browser's plugin database is the user's: opening its row makes it there.
  const TPoint row = TextOnScreen("Plugin database", {0, 0, 700, 900});
  ASSERT_GE(row.X, 0) << "the browser shows the user's plugin database";
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(row.X), std::to_string(row.Y), "click", "1"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return fs::is_directory(data + "Plugin database/Installed"); }, 30000))
      << "the scan wrote the database into the home";
  EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
  EXPECT_TRUE(fs::exists(Home.Path() + "/config/Quillmark/settings.reg"));
  EXPECT_EQ(FileList(copy), shipped) << "nothing was written into the program folder";
}

}  // namespace
}  // namespace kw
