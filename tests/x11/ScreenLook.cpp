#include "x11/ScreenLook.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/PngCodec.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"

namespace kw::test {

namespace {

// One connection for the whole run: opening one per picture costs more than the picture.
::Display* gGrabDisplay = nullptr;
std::string gGrabName;

int MaskShift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

double Linear(uint32_t channel) {
  const double c = double(channel) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::vector<uint32_t> TRootPixels::Crop(const TRect& r) const {
  std::vector<uint32_t> out;
  for (int y = std::max(r.Top, Area.Top); y < std::min(r.Bottom, Area.Bottom); ++y)
    for (int x = std::max(r.Left, Area.Left); x < std::min(r.Right, Area.Right); ++x) out.push_back(At(x, y));
  return out;
}

namespace {

::Display* GrabDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name) return nullptr;
  if (gGrabDisplay && gGrabName != name) CloseGrabDisplay();
  if (!gGrabDisplay) {
    gGrabDisplay = XOpenDisplay(name);
    if (gGrabDisplay) gGrabName = name;
  }
  return gGrabDisplay;
}

}  // namespace

TPoint RootSize() {
  ::Display* dpy = GrabDisplay();
  if (!dpy) return {0, 0};
  return {DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
}

bool GrabRoot(TRootPixels& shot, const TRect& area) {
  ::Display* dpy = GrabDisplay();
  if (!dpy) return false;
  const TPoint size = RootSize();
  const TRect r{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, size.X), std::min(area.Bottom, size.Y)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return false;
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), r.Left, r.Top, unsigned(r.Right - r.Left),
                            unsigned(r.Bottom - r.Top), AllPlanes, ZPixmap);
  if (!image) return false;
  const int rs = MaskShift(image->red_mask), gs = MaskShift(image->green_mask), bs = MaskShift(image->blue_mask);
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  shot.Area = r;
  shot.Px.resize(size_t(w) * size_t(h));
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
    for (int x = 0; x < w; ++x) {
      const unsigned long p = direct ? row[x] : XGetPixel(image, x, y);
      shot.Px[size_t(y) * size_t(w) + size_t(x)] = uint32_t(((p & image->red_mask) >> rs) << 16 |
                                                            ((p & image->green_mask) >> gs) << 8 |
                                                            ((p & image->blue_mask) >> bs));
    }
  }
  XDestroyImage(image);
  return true;
}

void CloseGrabDisplay() {
  if (gGrabDisplay) XCloseDisplay(gGrabDisplay);
  gGrabDisplay = nullptr;
  gGrabName.clear();
}

double RelativeLuminance(uint32_t rgb) {
  return 0.2126 * Linear((rgb >> 16) & 0xFF) + 0.7152 * Linear((rgb >> 8) & 0xFF) + 0.0722 * Linear(rgb & 0xFF);
}

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool WritePng(const TRootPixels& shot, const TRect& r, const std::string& path) {
  const TRect c{std::max(r.Left, shot.Area.Left), std::max(r.Top, shot.Area.Top), std::min(r.Right, shot.Area.Right),
                std::min(r.Bottom, shot.Area.Bottom)};
  if (c.Right <= c.Left || c.Bottom <= c.Top) return false;
  TPngPicture pic;
  pic.Width = c.Right - c.Left;
  pic.Height = c.Bottom - c.Top;
  for (int y = c.Top; y < c.Bottom; ++y)
    for (int x = c.Left; x < c.Right; ++x) {
      const uint32_t p = shot.At(x, y);
      pic.Pixels.insert(pic.Pixels.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  std::vector<uint8_t> data;
  if (!PngEncode(pic, 6, data)) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(out);
}

namespace {

// The margin OcrPicture puts around the picture.
constexpr int kOcrBorder = 20;

// The picture tesseract reads best made from a rectangle of the shot at path: false when it
// could not be made.
bool OcrPicture(const TRootPixels& shot, const TRect& r, const std::string& path, int scale) {
  if (FindProgram("tesseract").empty() || FindProgram("convert").empty()) return false;
  const std::string raw = path + ".raw.png";
  if (!WritePng(shot, r, raw)) return false;
  // Dark text on a light ground is what the reader is trained on.
  double sum = 0;
  const std::vector<uint32_t> px = shot.Crop(r);
  for (uint32_t p : px) sum += RelativeLuminance(p);
  const bool dark = !px.empty() && sum / double(px.size()) < 0.35;
  // Light text on a dark ground is taken by its brightest channel: a coloured word (the active
  // tab's blue) stays as light as a reader sees it, where its grey would fall to the ground's.
  std::vector<std::string> convert{"convert", raw};
  if (dark) convert.insert(convert.end(), {"-separate", "-evaluate-sequence", "max"});
  else convert.insert(convert.end(), {"-colorspace", "Gray"});
  convert.insert(convert.end(), {"-filter", "Catrom", "-resize", std::to_string(scale * 100) + "%"});
  if (dark) convert.push_back("-negate");
  // Black text on white with a margin: the frames and shades of the controls around the words
  // otherwise read as noise. The cut at half the range drops the controls' mid greys (a check
  // box's ring beside its word read "OGG" as "ose") and keeps the strokes of light text whole.
  convert.insert(convert.end(), {"-threshold", "50%", "-bordercolor", "white", "-border", std::to_string(kOcrBorder), path});
  int code = -1;
  ToolOutput(convert, &code);
  return code == 0;
}

}  // namespace

std::string ReadWithOcr(const TRootPixels& shot, const TRect& r, const std::string& path, int scale) {
  if (!OcrPicture(shot, r, path, scale)) return {};
  int code = -1;
  // One block of text in lines (page segmentation 6); the language data Debian installs.
  // One thread: its parallel passes spin for minutes on a machine whose cores are busy.
  const std::string out = ToolOutput({"env", "OMP_THREAD_LIMIT=1", "tesseract", path, "stdout", "--psm", "6"}, &code, false);
  return code == 0 ? out : std::string();
}

TPoint TextOnScreen(const std::string& text, const TRect& area, const std::string& path) {
  constexpr int kScale = 2;
  TRootPixels shot;
  if (!GrabRoot(shot, area) || !OcrPicture(shot, area, path, kScale)) return {-1, -1};
  int code = -1;
  const std::string tsv =
      ToolOutput({"env", "OMP_THREAD_LIMIT=1", "tesseract", path, "stdout", "tsv"}, &code, false);
  if (code != 0) return {-1, -1};
  std::vector<std::string> wanted;
  std::istringstream words(text);
  for (std::string w; words >> w;) wanted.push_back(w);
  // Rows: level page block par line word left top width height conf text.
  struct TWord {
    std::string Text;
    int Line = 0, Left = 0, Top = 0, Width = 0, Height = 0;
  };
  std::vector<TWord> found;
  std::istringstream lines(tsv);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
    if (f.size() < 12 || f[0] != "5") continue;
    found.push_back({f[11], std::atoi(f[2].c_str()) * 10000 + std::atoi(f[3].c_str()) * 100 + std::atoi(f[4].c_str()),
                     std::atoi(f[6].c_str()), std::atoi(f[7].c_str()), std::atoi(f[8].c_str()), std::atoi(f[9].c_str())});
  }
  for (size_t i = 0; i + wanted.size() <= found.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < wanted.size() && match; ++k) {
      // An icon just before the first word reads as a letter or two stuck to it.
      const std::string& t = found[i + k].Text;
      const bool same = k == 0 ? t.size() >= wanted[k].size() && t.size() <= wanted[k].size() + 2 &&
                                     t.compare(t.size() - wanted[k].size(), std::string::npos, wanted[k]) == 0
                               : t == wanted[k];
      match = same && found[i + k].Line == found[i].Line;
    }
    if (!match) continue;
    const TWord& a = found[i];
    const TWord& b = found[i + wanted.size() - 1];
    const int x = (a.Left + b.Left + b.Width) / 2, y = a.Top + a.Height / 2;
    return {area.Left + (x - kOcrBorder) / kScale, area.Top + (y - kOcrBorder) / kScale};
  }
  return {-1, -1};
}

}  // namespace kw::test
