#include "x11/X11TestFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/HostGlobals.h"
#include "gui/vcl/Application.h"
#include "platform/PngCodec.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/X11Backend.h"
#include "support/ChildProcess.h"
#include "ui/main/TarlomixMainForm.h"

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
    form->ModalResult = mrCancel;
    return;
  }
  if (Next >= Steps.size()) return;
  FlushWinBackend();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (Steps[Next]()) ++Next;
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
  const bool standalone = !Hosted;
  ShutDownProgram();
  if (standalone) RunMessageLoop();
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
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (capture) {
      dup2(out[1], 1);
    } else {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(path.c_str(), args.data());
    _exit(127);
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
  for (int i = 0; i < 400; ++i) {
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

TPoint TX11Fixture::PointerLocation() {
  const TToolResult r = Tool({"xdotool", "getmouselocation", "--shell"});
  TPoint p{-1, -1};
  size_t at = r.Out.find("X=");
  if (at != std::string::npos) p.X = std::atoi(r.Out.c_str() + at + 2);
  at = r.Out.find("Y=");
  if (at != std::string::npos) p.Y = std::atoi(r.Out.c_str() + at + 2);
  return p;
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

uint32_t TX11Fixture::RootPixel(const std::string& name, int x, int y) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  if (!RootScreenshot(name, w, h, rgb) || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
  const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
  return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

}  // namespace kw::test
