#include "x11/X11TestFixture.h"

// Before Xlib, whose None macro the program's headers would meet.
#include "ui/main/TarlomixMainForm.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/HostGlobals.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Application.h"
#include "platform/PngCodec.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/X11Backend.h"
#include "support/ChildProcess.h"
#include "support/RunningProgram.h"

extern char** environ;

namespace kw::test {

std::string TX11Fixture::Display;
std::string TX11Fixture::FixtureDir = KW_XVFB_DIR;

void TX11Fixture::SetUpTestSuite() {
  std::ifstream in(FixtureDir + "/display");
  std::getline(in, Display);
  if (Display.empty()) return;
  setenv("DISPLAY", Display.c_str(), 1);
  SetGUIThread();
  if (!x11::Install(Display)) Display.clear();
}

void TIdleSteps::Start(std::function<TCustomForm*()> window, std::vector<std::function<bool()>> steps,
                       int seconds) {
  Window = std::move(window);
  Steps = std::move(steps);
  Next = 0;
  Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  Application->OnIdle = MakeEvent<&TIdleSteps::Idle>(this);
}

void TIdleSteps::Stop() {
  if (Application) Application->OnIdle = {};
}

void TIdleSteps::Idle(TObject*, bool& done) {
  done = true;
  TCustomForm* form = Window ? Window() : nullptr;
  if (!form) return;
  if (std::chrono::steady_clock::now() > Deadline) {
    // A pop-up menu open over the window runs its own loop, which never looks at the
    // window's result: closed first, or the cancel below is never seen and the test hangs.
    CloseOpenQuickPopup();
    form->ModalResult = mrCancel;
    done = false;  // the modal loop sees the result without waiting for a message
    return;
  }
  if (Next >= Steps.size()) {
    // Nothing may be posted while the window waits: poll so the deadline still ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = false;
    return;
  }
  // Settled: the window's drawing has reached the server, and the events the server made
  // before (of a tool's input too) are in the queue. Whatever they brought is handled first.
  FlushWinBackend();
  if (GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_PAINT) != 0) {
    done = false;
    return;
  }
  if (Steps[Next]()) {
    ++Next;
  } else {
    // What it waits for comes from a thread, a timer or the server: looked at again soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  done = false;
}

void TX11Fixture::TearDownTestSuite() { x11::Uninstall(); }

void TX11Fixture::SetUp() {
  if (Display.empty()) GTEST_SKIP() << "no Xvfb (the xvfb package): the X11 tests skip";
  for (const char* tool : {"xdotool", "xclip", "xwd"})
    if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed";
}

void TX11Fixture::TearDown() {
  for (auto it = Forms.rbegin(); it != Forms.rend(); ++it) delete *it;
  Forms.clear();
  ReleaseCapture();
  PumpFor(50);
  // Every modal loop of the later tests would end at once.
  EXPECT_FALSE(Application->Terminated()) << "the test left the application terminated";
}

void TX11Fixture::ShutDownMainWindow() {
  if (!MainForm) return;
  ShutDownProgram();
  // A test that ended the program left the quit that ends its loop: taken here, and cleared as
  // a later start in the process clears it, so no later test's pump finds it.
  Application->ProcessMessages();
  Application->ClearTerminated();
}

TForm* TX11Fixture::ShowForm(const TRect& r, TColor colour) {
  auto* f = Adopt(new TForm(nullptr));
  f->SetBorderStyle(TFormBorderStyle::bsNone);
  f->SetBoundsRect(r);
  f->SetColor(colour);
  f->Show();
  Application->ProcessMessages();
  FlushWinBackend();
  return f;
}

bool TX11Fixture::PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    Application->ProcessMessages();
    FlushWinBackend();
    Application->ProcessMessages();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

void TX11Fixture::PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

bool TX11Fixture::HasTool(const std::string& name) { return !FindProgram(name).empty(); }

TToolResult TX11Fixture::Tool(const std::vector<std::string>& argv, const std::string& stdinText, bool capture,
                              int timeoutMs) {
  TToolResult result;
  const std::string path = FindProgram(argv.at(0));
  if (path.empty()) return result;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  // Spawned, not forked: the test process has other threads (a typist beside a modal loop),
  // and a forked child that allocates before its exec can wait forever on a lock one of them
  // held at the fork.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return result;
  }
  close(in[0]);
  close(out[1]);
  if (!stdinText.empty()) (void)!write(in[1], stdinText.data(), stdinText.size());
  close(in[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{out[0], POLLIN, 0};
    if (poll(&fd, 1, int(left.count())) <= 0) break;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    result.Out.append(buf, size_t(n));
  }
  close(out[0]);
  int status = 0;
  // A tool without captured output (one that starts a server and waits for it) has the whole
  // time given; one whose output ended has two seconds more to exit.
  const auto waitEnd = std::max(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(2000));
  while (std::chrono::steady_clock::now() < waitEnd) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);  // the tool this call started, by its id
  waitpid(pid, &status, 0);
  return result;
}

TQuietTool::TQuietTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) Pid = pid;
  posix_spawn_file_actions_destroy(&actions);
}

TQuietTool::~TQuietTool() {
  if (Pid <= 0 || Reaped) return;
  kill(Pid, SIGTERM);  // the tool this object started, by its id
  waitpid(Pid, nullptr, 0);
}

bool TQuietTool::Ended() {
  if (Pid > 0 && !Reaped) Reaped = waitpid(Pid, nullptr, WNOHANG) == Pid;
  return Reaped;
}

std::unique_ptr<TQuietTool> TX11Fixture::OfferWithXclip(const std::string& text) {
  const std::string file = FixtureDir + "/xclip-offer.txt";
  { std::ofstream(file, std::ios::binary) << text; }
  auto xclip = std::make_unique<TQuietTool>(std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i", file});
  if (!xclip->Started() ||
      !PumpUntil([&] { return Tool({"xclip", "-o", "-selection", "clipboard"}).Out == text; }, 5000))
    return nullptr;
  return xclip;
}

TPoint TX11Fixture::PointerLocation() {
  const TToolResult r = Tool({"xdotool", "getmouselocation", "--shell"});
  TPoint p{-1, -1};
  size_t at = r.Out.find("X=");
  if (at != std::string::npos) p.X = std::atoi(r.Out.c_str() + at + 2);
  at = r.Out.find("Y=");
  if (at != std::string::npos) p.Y = std::atoi(r.Out.c_str() + at + 2);
  return p;
}

std::vector<std::string> TX11Fixture::OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> TX11Fixture::WindowsNamed(const std::string& pattern, bool visible) {
  std::vector<std::string> argv{"xdotool", "search"};
  if (visible) argv.push_back("--onlyvisible");
  argv.insert(argv.end(), {"--name", pattern});
  return OutputLines(Tool(argv).Out);
}

bool TX11Fixture::RootScreenshot(const std::string& name, int& width, int& height, std::vector<uint8_t>& rgb) {
  const std::string xwd = FixtureDir + "/" + name + ".xwd", png = FixtureDir + "/" + name + ".png";
  if (Tool({"xwd", "-root", "-silent", "-out", xwd}).ExitCode != 0) return false;
  if (Tool({"convert", xwd, png}).ExitCode != 0) return false;
  std::ifstream in(png, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPngPicture pic;
  if (!PngDecode(data.data(), data.size(), pic, size_t(1) << 24)) return false;
  width = pic.Width;
  height = pic.Height;
  rgb.clear();
  const size_t channels = pic.Alpha ? 4 : 3;
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    rgb.insert(rgb.end(), pic.Pixels.begin() + long(i * channels), pic.Pixels.begin() + long(i * channels + 3));
  return true;
}

uint32_t TScreenShot::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return 0xFFFFFFFFu;
  const size_t i = (size_t(y) * size_t(Width) + size_t(x)) * 3;
  return (uint32_t(Rgb[i]) << 16) | (uint32_t(Rgb[i + 1]) << 8) | Rgb[i + 2];
}

std::vector<uint32_t> TScreenShot::Crop(const TRect& r) const {
  std::vector<uint32_t> out;
  for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, Height); ++y)
    for (int x = std::max(r.Left, 0); x < std::min(r.Right, Width); ++x) out.push_back(Pixel(x, y));
  return out;
}

TScreenShot TX11Fixture::RootShot(const std::string& name) {
  TScreenShot shot;
  if (!RootScreenshot(name, shot.Width, shot.Height, shot.Rgb)) shot = TScreenShot();
  return shot;
}

int TX11Fixture::ShellValue(const std::string& out, const std::string& name) {
  for (size_t at = out.find(name + "="); at != std::string::npos; at = out.find(name + "=", at + 1))
    if (at == 0 || out[at - 1] == '\n') return std::atoi(out.c_str() + at + name.size() + 1);
  return -1;
}

TRect TX11Fixture::WindowRect(const std::string& window) {
  const std::string g = Tool({"xdotool", "getwindowgeometry", "--shell", window}).Out;
  const int x = ShellValue(g, "X"), y = ShellValue(g, "Y");
  return {x, y, x + ShellValue(g, "WIDTH"), y + ShellValue(g, "HEIGHT")};
}

bool TX11Fixture::StartLauncher(TRunningProgram& program, const std::vector<std::string>& params) {
  if (!program.Launch(params)) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!program.WaitFor("is running", 200)) {
    if (!program.Alive() || std::chrono::steady_clock::now() > end) return false;
    if (!WindowsNamed("^Error$", true).empty()) Tool({"xdotool", "key", "Return"});
  }
  for (int i = 0; i < 400; ++i) {
    if (!WindowsNamed("Veldane 12", true).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TX11Fixture::SendCloseRequest(const std::string& window) {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(std::stoul(window));
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e) != 0;
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return sent;
}

uint32_t TX11Fixture::RootPixel(const std::string& name, int x, int y) { return RootShot(name).Pixel(x, y); }

}  // namespace kw::test
