/*
 * Runs the window system without a display, for scripted use. Install sets a backend that counts
 * window changes and an idle hook that runs one queued step at a time, so steps advance whenever a
 * message loop goes idle, nested modal loops included. Input helpers turn their arguments into
 * calls of the Device* entries. Pictures are composed on demand from the window surfaces under the
 * window state's lock, then encoded and written after it is released. The change counts and the
 * step queue each have their own lock.
 */
#include "platform/WinHeadless.h"

#include <algorithm>
#include <deque>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/PngCodec.h"
#include "platform/Utf8.h"
#include "platform/WinInput.h"
#include "platform/WinInternal.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"

namespace kw::headless {

using namespace win;

namespace {

class THeadlessBackend : public TWinBackend {
 public:
  std::mutex Lock;
  std::map<HWND, int32_t> Changes;
  void WindowChanged(HWND wnd, const TRect&) override {
    std::lock_guard<std::mutex> g(Lock);
    ++Changes[wnd];
  }
  void WindowDestroyed(HWND wnd) override {
    std::lock_guard<std::mutex> g(Lock);
    // Forgetting the count lets a later window with the same handle start from zero.
    Changes.erase(wnd);
  }
  // The in-memory screen blends translucent windows itself.
  bool Composited() override { return true; }
};

// Created on first use and never deleted, so the pointer given to SetWinBackend stays valid while
// the program's static objects are torn down.
THeadlessBackend& Backend() {
  static THeadlessBackend* b = new THeadlessBackend;
  return *b;
}

struct TScript {
  std::mutex Lock;
  std::deque<std::function<void()>> Steps;
};

TScript& Scripts() {
  static TScript* s = new TScript;
  return *s;
}

uint32_t gDesktop = 0xFF000000;

// The idle hook: true means a step ran, false that the queue is empty or the caller isn't the GUI
// thread.
bool RunScriptStep() {
  if (!IsGUIThread()) return false;
  std::function<void()> step;
  {
    auto& s = Scripts();
    std::lock_guard<std::mutex> g(s.Lock);
    if (s.Steps.empty()) return false;
    // The step leaves the queue before it runs, and runs unlocked. It may therefore add or clear
    // steps, or open a modal loop whose idle hook goes on with the next one.
    step = std::move(s.Steps.front());
    s.Steps.pop_front();
  }
  step();
  return true;
}

uint32_t Over(uint32_t src, uint32_t dst, uint32_t alpha) {
  // Premultiplied source scaled by alpha (0..255), laid over an opaque destination.
  const uint32_t a = ((src >> 24) * alpha + 127) / 255;
  uint32_t out = 0xFF000000;
  for (int sh = 0; sh < 24; sh += 8) {
    // Adding 127 before dividing rounds to nearest. Half-transparent red 0x80800000 over white at
    // alpha 255 gives a = 128; red is 128 + 127 = 255, green and blue are 0 + 127, so the result
    // is 0xFFFF7F7F. The minimum catches sums that pass 255.
    const uint32_t s = (((src >> sh) & 0xFF) * alpha + 127) / 255;
    const uint32_t d = (dst >> sh) & 0xFF;
    out |= std::min<uint32_t>(255, s + (d * (255 - a) + 127) / 255) << sh;
  }
  return out;
}

// Lays one window over the picture built so far. The caller holds the state lock and has checked
// that the window has a surface.
void ComposeWindowL(const TWindow* w, const TRect& area, std::vector<uint32_t>& out) {
  const TSurface& sf = *w->Surface;
  const TRect r = ScreenRectL(w);
  const bool layered = (w->ExStyle & WS_EX_LAYERED) != 0;
  // LayeredFlags holds ULW_ flags for a window with a layered bitmap and LWA_ flags otherwise, so
  // the constant must match the kind.
  const uint32_t keyFlag = w->LayeredBitmap ? ULW_COLORKEY : LWA_COLORKEY;
  const bool keyed = layered && (w->LayeredFlags & keyFlag);
  const bool opaqueBitmap = w->LayeredBitmap && (w->LayeredFlags & ULW_OPAQUE);
  const uint32_t alpha = layered && (w->LayeredBitmap || (w->LayeredFlags & LWA_ALPHA)) ? w->LayeredAlpha : 255;
  // The limits are where the wanted area, the window and its surface overlap. Using the surface's
  // size instead of the window's right edge keeps reads inside Pixels; without overlap the loops
  // don't run.
  const int32_t x0 = std::max(area.Left, r.Left), x1 = std::min(area.Right, r.Left + sf.Width);
  const int32_t y0 = std::max(area.Top, r.Top), y1 = std::min(area.Bottom, r.Top + sf.Height);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      if (w->Shape && !w->Shape->Contains(x - r.Left, y - r.Top)) continue;
      uint32_t p = sf.Pixels[size_t(y - r.Top) * size_t(sf.Width) + size_t(x - r.Left)];
      // The key is a platform colour, red in the low byte.
      const uint32_t key = ((w->LayeredKey & 0xFF) << 16) | (w->LayeredKey & 0xFF00) | ((w->LayeredKey >> 16) & 0xFF);
      // The alpha byte is left out of the comparison. A key of 0x0000FF, red as a platform colour,
      // was turned into 0xFF0000 to match the pixel layout.
      if (keyed && (p & 0xFFFFFF) == key) continue;
      if (!w->LayeredBitmap || opaqueBitmap) p |= 0xFF000000;  // painted windows are opaque
      uint32_t& d = out[size_t(y - area.Top) * size_t(area.Width()) + size_t(x - area.Left)];
      // A fully opaque pixel replaces the destination without blending.
      d = alpha == 255 && (p >> 24) == 255 ? p : Over(p, d, alpha);
    }
  }
}

// The origin is negative when a monitor lies left of or above the primary one.
TRect VirtualScreen() {
  const int32_t x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool WritePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool alpha) {
  TPngPicture pic;
  pic.Width = width;
  pic.Height = height;
  pic.Alpha = alpha;
  pic.Pixels.reserve(size_t(width) * size_t(height) * (alpha ? 4 : 3));
  for (uint32_t p : pixels) {
    const uint32_t a = p >> 24;
    auto channel = [&](int sh) {
      const uint32_t c = (p >> sh) & 0xFF;
      // With alpha, the colour is divided back out of its premultiplied form: 64 at alpha 128
      // gives (16320 + 64) / 128 = 128. Alpha 0 is answered before the division.
      return uint8_t(!alpha || a == 255 ? c : a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    pic.Pixels.push_back(channel(16));
    pic.Pixels.push_back(channel(8));
    pic.Pixels.push_back(channel(0));
    if (alpha) pic.Pixels.push_back(uint8_t(a));
  }
  std::vector<uint8_t> data;
  if (!PngEncode(pic, 6, data)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // own result counts because buffered data may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

void Install() {
  SetWinBackend(&Backend());
  SetMessageIdleHook(&RunScriptStep);
}

void SetScreen(const TScreenConfig& config) { SetScreenConfig(config); }

void SetSingleMonitor(int32_t width, int32_t height, int32_t dpi, int32_t refreshHz, int32_t taskbarHeight) {
  // Starts from the current configuration, so settings other than the monitors and the density are
  // kept.
  TScreenConfig c = GetScreenConfig();
  TScreenMonitor m;
  m.Bounds = {0, 0, width, height};
  // The taskbar is taken from the bottom: height 1080 with a taskbar of 40 leaves a work area of
  // 1040.
  m.Work = {0, 0, width, height - taskbarHeight};
  m.DpiX = m.DpiY = dpi;
  m.RefreshHz = refreshHz;
  m.Primary = true;
  c.Monitors = {m};
  c.Density = dpi;
  SetScreenConfig(c);
}

std::vector<uint32_t> ComposeScreen(const TRect& area) {
  std::vector<uint32_t> out(size_t(std::max(0, area.Width())) * size_t(std::max(0, area.Height())), gDesktop);
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  // Windows are painted from the end of TopLevels to its start, so the first in the list ends up
  // on top.
  for (auto it = s.TopLevels.rbegin(); it != s.TopLevels.rend(); ++it) {
    const TWindow* w = FindL(*it);
    if (w && (w->Style & WS_VISIBLE) && w->Surface) ComposeWindowL(w, area, out);
  }
  return out;
}

// Composes a one-pixel area, so each call takes the lock and goes through all top-level windows;
// for many pixels, one ComposeScreen call is cheaper.
uint32_t ScreenPixel(int32_t x, int32_t y) { return ComposeScreen({x, y, x + 1, y + 1})[0]; }

void SetDesktopColour(uint32_t colour) { gDesktop = colour | 0xFF000000; }

bool SaveScreenPng(const std::string& path, const TRect* area) {
  const TRect r = area ? *area : VirtualScreen();
  return WritePng(path, r.Width(), r.Height(), ComposeScreen(r), false);
}

bool SaveWindowPng(HWND wnd, const std::string& path) {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w || !w->Surface) return false;
    // The pixels are copied under the lock so that the slow encoding and writing don't hold it.
    pixels = w->Surface->Pixels;
    width = w->Surface->Width;
    height = w->Surface->Height;
    // Painted windows count as opaque whatever their alpha byte holds, as in ComposeWindowL;
    // layered bitmaps keep theirs.
    if (!w->LayeredBitmap)
      for (uint32_t& p : pixels) p |= 0xFF000000;
  }
  return WritePng(path, width, height, pixels, true);
}

int32_t WindowChangeCount(HWND wnd) {
  auto& b = Backend();
  std::lock_guard<std::mutex> g(b.Lock);
  auto it = b.Changes.find(wnd);
  return it == b.Changes.end() ? 0 : it->second;
}

void MouseMove(int32_t x, int32_t y, uintptr_t extraInfo) { DeviceMouseMove({x, y}, extraInfo); }
void MouseButton(int32_t button, bool down, uintptr_t extraInfo) { DeviceMouseButton(button, down, extraInfo); }

void Click(int32_t x, int32_t y, int32_t button) {
  MouseMove(x, y);
  MouseButton(button, true);
  MouseButton(button, false);
}

void Wheel(int32_t delta, bool horizontal) { DeviceMouseWheel(delta, horizontal); }
void Key(uint32_t vk, bool down) { DeviceKey(vk, 0, down, false, 0); }

void KeyPress(uint32_t vk) {
  Key(vk, true);
  Key(vk, false);
}

void TypeText(const std::string& utf8) {
  // DecodeUtf8 moves the index past each character, which is why the loop has no step of its own.
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, i);
    // A packet key carries the character itself.
    DeviceKey(0xE7, 0, true, false, cp);
    DeviceKey(0xE7, 0, false, false, 0);
  }
}

void Touch(const std::vector<TPoint>& points, uint32_t touchFlags) {
  std::vector<TTouchInput> contacts;
  uint32_t id = 1;
  for (const TPoint& p : points) {
    TTouchInput t;
    // Contact positions are in hundredths of a pixel: 12 becomes 1200.
    t.X = p.X * 100;
    t.Y = p.Y * 100;
    // Ids follow the order of the points from 1, so a finger keeps its id across calls only if it
    // keeps its place in the list.
    t.Id = id++;
    t.Flags = touchFlags | (contacts.empty() ? TOUCHEVENTF_PRIMARY : 0);
    contacts.push_back(t);
  }
  DeviceTouch(contacts);
}

void Gesture(uint32_t id, int32_t x, int32_t y, uint64_t arguments, uint32_t flags) {
  TGestureInfo g;
  g.Id = id;
  // The position is cut to 16 bits, so it must lie between -32768 and 32767.
  g.X = int16_t(x);
  g.Y = int16_t(y);
  g.Arguments = arguments;
  g.Flags = flags;
  DeviceGesture(g);
}

void DropFiles(int32_t x, int32_t y, const std::vector<std::string>& files) { DeviceDropFiles({x, y}, files); }

void Script(std::function<void()> step) {
  {
    auto& s = Scripts();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Steps.push_back(std::move(step));
  }
  // A queued step must run even where the backend was never installed (a test whose fixture
  // hosts the main window): a modal loop would otherwise wait for it for ever.
  SetMessageIdleHook(&RunScriptStep);
}

// A step being run has already left the queue and isn't counted.
size_t ScriptLeft() {
  auto& s = Scripts();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Steps.size();
}

void ClearScript() {
  auto& s = Scripts();
  std::lock_guard<std::mutex> g(s.Lock);
  s.Steps.clear();
}

TCursorReport Cursor() { return CursorReport(); }
void ResetCursorWarps() { ResetCursorReport(); }

}  // namespace kw::headless
