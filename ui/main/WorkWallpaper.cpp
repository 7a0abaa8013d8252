#include "ui/main/WorkWallpaper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/WPControl.h"
#include "gui/base/WinTools.h"
#include "gui/controls/OpenDialog.h"
#include "gui/vcl/Application.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

TWallpaperSettings WallpaperSettings;
TDrawnBackground DrawnBackground;

namespace {

// The caption's colours follow the background's first colour unless the file names them.
void DefaultCaptionColours(TDrawnBackground& v) {
  v.Caption1 = ColorAdd(v.Background1, -40) | 0xFF000000u;
  v.Caption2 = ColorAdd(v.Background1, 24) | 0xFF000000u;
}

// A colour number as written in the file: decimal, "0x" or "$" hexadecimal.
bool ParseColour(const std::string& text, uint32_t& colour) {
  std::string t = text;
  t.erase(0, t.find_first_not_of(" \t"));
  if (t.empty()) return false;
  const bool dollar = t[0] == '$';
  char* end = nullptr;
  const char* start = t.c_str() + (dollar ? 1 : 0);
  const unsigned long long v = std::strtoull(start, &end, dollar ? 16 : 0);
  if (end == start) return false;
  colour = uint32_t(v);
  return true;
}

bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    items.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return items;
}

// "Nearest integer to x": halves go up.
int32_t RoundHalfUp(double x) { return int32_t(std::floor(x + 0.5)); }

// The two-colour radial gradient: colour 1 at the centre, colour 2 from the radius on; the
// ramp is bent a little (0.2) towards colour 2 so the light stays in the middle.
// A pixel's colour depends on its distance from the centre alone, so a row's right half is its
// left half mirrored about cx (the panel's middle) and, when the centre lies on a whole or half
// pixel row, a row is the one mirrored about cy: each distance is computed once, for the same
// picture as pixel by pixel (the work panel is drawn again at every resize).
void FillRadialGradient(TDIB& dib, int32_t width, int32_t height, double cx, double cy, double radius, uint32_t c1,
                        uint32_t c2) {
  constexpr double kBend = 0.2;
  double from[4], to[4];
  for (int32_t i = 0; i < 4; ++i) {
    from[i] = (c1 >> (8 * i)) & 0xFF;
    to[i] = (c2 >> (8 * i)) & 0xFF;
  }
  const double twiceX = 2 * cx, twiceY = 2 * cy;
  const bool columnsMirror = twiceX == std::floor(twiceX) && twiceX < 1e9;
  const bool rowsMirror = twiceY == std::floor(twiceY) && std::abs(twiceY) < 1e9;
  const int64_t mirrorX = columnsMirror ? int64_t(twiceX) : -1, mirrorY = rowsMirror ? int64_t(twiceY) : -1;
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(dib.GetScanLine(y));
    const int64_t twin = mirrorY - y;
    if (rowsMirror && twin >= 0 && twin < y) {
      std::memcpy(row, dib.GetScanLine(int32_t(twin)), size_t(width) * 4);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      const int64_t mirrored = mirrorX - x;
      if (columnsMirror && mirrored >= 0 && mirrored < x) {
        row[x] = row[mirrored];
        continue;
      }
      const double t = std::min(1.0, std::hypot(x - cx, y - cy) / radius);
      const double ramp = t * (1.0 + kBend * (1.0 - t));
      // Each channel from colour 1 to colour 2, rounded half up: with the ramp within 0..1 it lies
      // between the two colours' own, never below 0, where truncating x + 0.5 is the floor.
      uint32_t pixel = 0;
      for (int32_t i = 0; i < 4; ++i)
        pixel |= uint32_t(std::min(int32_t(from[i] + (to[i] - from[i]) * ramp + 0.5), 255)) << (8 * i);
      row[x] = pixel;
    }
  }
}

void DrawGrid(TDIB& dib, int32_t width, int32_t height, double scale, const TDrawnBackground& v) {
  const double c = v.Grid[0] * scale;
  if (!(c > 0)) return;
  const double h = width / 2.0, vv = height / 2.0;
  const double colPitch = 2.075 * c * v.Grid[4], rowPitch = 1.8 * c * v.Grid[5];
  if (!(colPitch > 0) || !(rowPitch > 0)) return;
  const int32_t m = RoundHalfUp((vv - RoundHalfUp(30 * scale - 0.5)) / rowPitch - 0.5);
  const int32_t n = RoundHalfUp(h / colPitch + 0.5);
  const double g = std::min(h, vv), big = std::max(h, vv);
  if (!(g > 0) || !(v.Grid[3] != 0)) return;
  for (int pass = 0; pass < 2; ++pass) {
    dib.SetDrawMode(pass == 0 ? DrawModeAdd : DrawModeSubtract);
    const double k = pass == 0 ? v.Grid[1] : v.Grid[2];
    for (int32_t i = -m; i <= m; ++i)
      for (int32_t j = -n; j <= n; ++j) {
        double x = h + (j + ((i & 1) ? 0.5 : 0.0)) * colPitch, y = vv + i * rowPitch;
        const double d = std::hypot(x - h, y - vv);
        const double s = k * (1 - std::sqrt(2.0) * d / (g * v.Grid[3]));
        if (!(s > 0)) continue;
        const double level = std::min(255.0, s * 254 + (((i ^ j) & 1) ? 0.5 : 0.0));
        const uint32_t grey = uint32_t(std::clamp(RoundHalfUp(level), 0, 255)) * 0x010101u;
        if (pass == 0) {
          // Lit discs lean away from the middle, a little more further out.
          const double t = std::cbrt(d / big);
          double a = std::atan2(-(y - vv), x - h) + 3 * M_PI / 2;
          a = std::fmod(a, 2 * M_PI);
          x += std::cos(a) * t;
          y = y - std::sin(a) * t + 0.1;
        }
        dib.FillDiscAA(grey, float(x), float(y), 0, float(c), 1.0f);
      }
  }
  dib.SetDrawMode(DrawModeBlend);
}

}  // namespace

TDrawnBackground::TDrawnBackground() { DefaultCaptionColours(*this); }

std::string DefaultWallpaperText() { return ProgramFolders.Program + "Artwork/Wallpapers/Default.txt"; }

void ReadDrawnBackground(const std::string& fileName, TDrawnBackground& v) {
  v = TDrawnBackground();
  std::ifstream file;
  if (fileName.empty() || !OpenTextFileRead(file, fileName)) return;
  std::string line, key, value;
  while (ReadTextLine(file, line)) {
    SplitKeyValue(line, key, value);
    const std::vector<std::string> items = SplitList(value);
    key = UpperCaseAscii(key);
    if (key == "BACKGROUND") {
      if (items.size() > 0 && ParseColour(items[0], v.Background1)) {
        v.Background2 = v.Background1 - 0x141818;
        DefaultCaptionColours(v);
      }
      if (items.size() > 1) ParseColour(items[1], v.Background2);
    } else if (key == "CAPTION") {
      double size = 0;
      if (items.size() > 0) v.CaptionText = items[0];
      if (items.size() > 1 && ParseNumber(items[1], size)) v.CaptionSize = int32_t(size);
      if (items.size() > 2) ParseColour(items[2], v.Caption1);
      if (items.size() > 3) ParseColour(items[3], v.Caption2);
    } else if (key == "GRID") {
      for (size_t i = 0; i < 6 && i < items.size(); ++i) {
        ParseNumber(items[i], v.Grid[i]);
        // The third value follows the second unless the line gives it.
        if (i == 1 && items.size() < 3) v.Grid[2] = 2 * v.Grid[1];
      }
    }
  }
}

void PaintDrawnBackground(TDIB& dib, int32_t width, int32_t height, double scale, const TDrawnBackground& v,
                          bool active, const std::string& versionText) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Every pixel is drawn anew: the old picture goes first, so that the new one can take its
  // memory (a panel laid out again at each resize then touches no fresh pages).
  if (dib.GetWidth() != width || dib.GetHeight() != height || dib.BitCount() != 32) dib.Clear();
  dib.SetSizeAndDepth(width, height, 32);
  dib.ResetClipRect();
  dib.SetDrawMode(DrawModeBlend);
  const double cx = width / 2.0, cy = height / 2.0 + 18 * scale;
  const double r = std::sqrt(2.0) * std::max(cx, cy);
  if (r > 5000) dib.FillRect(dib.GetBoundsRect(), v.Background1, 256);
  else FillRadialGradient(dib, width, height, cx, cy, r, v.Background1, v.Background2);
  DrawGrid(dib, width, height, scale, v);
  // The inner shadow: rings darker towards the edge.
  const int32_t q = int32_t(std::floor(3 * scale));
  dib.SetDrawMode(DrawModeSubtract);
  for (int32_t i = 0; i < q; ++i) {
    const double f = 1.0 - double(i) / q;
    const uint32_t level = uint32_t(std::clamp(RoundHalfUp(f * f * 12), 0, 255));
    if (level > 0) dib.FrameRect({i, i, width - i, height - i}, level * 0x010101u, 256, 1);
  }
  dib.SetDrawMode(DrawModeBlend);
  const bool grid = v.Grid[0] * scale > 0;
  if (!v.CaptionText.empty()) {
    TQuickFont font;
    font.SetName("P_QmGlyphs");
    font.SetHeight(float(std::clamp(int32_t(std::floor(v.CaptionSize * scale)), 1, 1000)));
    TRect rect = dib.GetBoundsRect();
    if (active || grid) {
      if (v.Caption2 != 0) {
        if (grid) {
          font.SetFilter(5);
          font.SetSharpness(float(3 * scale));
        }
        dib.DrawText(font, v.CaptionText, rect, 26, v.Caption2, 256);
        font.SetFilter(1);
        font.SetSharpness(1.0f);
      }
    } else {
      font.SetFilter(5);
      font.SetSharpness(float(8 * scale));
    }
    rect = dib.GetBoundsRect();
    rect.Top -= 1;
    rect.Bottom -= 1;
    dib.DrawText(font, v.CaptionText, rect, 26, v.Caption1, 256);
  }
  if (!versionText.empty()) {
    TQuickFont font;
    font.SetName("P_NormalBold");
    font.SetHeight(float(std::clamp(int32_t(std::floor(18 * scale)), 1, 1000)));
    font.SetWeight(font.Weight() - 0.2f);
    font.XSpacing = 0;
    TRect rect = dib.GetBoundsRect();
    rect.Bottom -= int32_t(std::floor(3 * scale));
    dib.DrawText(font, versionText, rect, 18, ColorAdd(v.Background2, -32) | 0xFF000000u, 256);
  }
}

TPoint WallpaperTileOrigin(int32_t panelWidth, int32_t panelHeight, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return {0, 0};
  // Kept positive before the remainder, so that a picture larger than the panel centres too.
  return {((panelWidth - w) / 2 + 256 * w) % w - w, ((panelHeight - h) / 2 + 256 * h) % h - h};
}

namespace {

double GuiScale() { return MainDispMetrics ? double(MainDispMetrics->Scale) : 1.0; }

bool DrawnMode() { return WallpaperSettings.Mode != 0; }

}  // namespace

void DrawWallpaper() {
  if (!MainForm || !MainForm->WorkPanel || !DrawnMode() || !MainForm->Visible()) return;
  TWPControl* panel = MainForm->WorkPanel;
  const bool active = Application ? Application->Active() : true;
  PaintDrawnBackground(panel->WallPaper(), panel->Width(), panel->Height(), GuiScale(), DrawnBackground, active,
                       std::string("Veldane 12 v") + KW_VERSION_TEXT);
  panel->Invalidate();
}

void WorkPanelResized() {
  if (!MainForm || !MainForm->WorkPanel) return;
  TWPControl* panel = MainForm->WorkPanel;
  DrawWallpaper();
  TDIB& bitmap = panel->WallPaper();
  if (!bitmap.GetEmpty()) {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    TPoint origin = WallpaperTileOrigin(panel->Width(), panel->Height(), w, h);
    // The painter starts with the tile at the origin: one a whole tile further left or up
    // would draw nothing there, the next one stands in its place.
    if (origin.X <= -w) origin.X += w;
    if (origin.Y <= -h) origin.Y += h;
    panel->WallpaperRecord().Offset = origin;
  }
  panel->Invalidate();
}

void LoadWallpaper() {
  if (!MainForm || !MainForm->WorkPanel) return;
  TWPControl* panel = MainForm->WorkPanel;
  TWallpaperSettings& s = WallpaperSettings;
  panel->WallPaper().Clear();
  if (s.Mode == 0) {
    std::error_code ec;
    if (!s.PicFileName.empty() && std::filesystem::is_regular_file(s.PicFileName, ec)) {
      try {
        TDIB picture;
        picture.LoadFromFile(s.PicFileName);
        if (picture.BitCount() != 32) picture.SetBitCount(32);
        panel->SetWallPaper(&picture);
      } catch (const std::exception&) {
        panel->WallPaper().Clear();
      }
    }
    if (panel->WallPaper().GetWidth() <= 1) {
      s.HTMLFileName = DefaultWallpaperText();
      s.Mode = 2;
    }
  }
  if (s.Mode != 0) {
    // Without a web view here a page is shown as the default drawn background.
    ReadDrawnBackground(s.Mode == 1 ? DefaultWallpaperText() : s.HTMLFileName, DrawnBackground);
  }
  WorkPanelResized();
}

bool ChooseWallpaperFile(bool picture) {
  if (!MainForm) return false;
  auto* dialog = dynamic_cast<TOpenDialog*>(MainForm->FindComponent("WallpaperDialog"));
  if (!dialog) {
    dialog = new TOpenDialog(MainForm);
    dialog->SetName("WallpaperDialog");
  }
  dialog->Options = ofFileMustExist;
  TWallpaperSettings& s = WallpaperSettings;
  std::error_code ec;
  if (picture) {
    GetGraphicFilter(dialog->Filter);
    dialog->FilterIndex = 1;
    dialog->FileName = s.PicFileName;
  } else {
    dialog->Filter =
        "HTML files (*.htm;*.html)|*.htm;*.html|Dynamic background files (*.txt)|*.txt|All files "
        "(*.htm;*.html;*.txt)|*.htm;*.html;*.txt";
    dialog->FilterIndex = 3;
    // Without a current file the dialog opens in the program's wallpaper folder.
    dialog->FileName = std::filesystem::is_regular_file(s.HTMLFileName, ec) ? s.HTMLFileName : std::string();
  }
  dialog->InitialDir = !picture && dialog->FileName.empty()
                           ? ProgramFolders.Program + "Artwork/Wallpapers/"
                           : std::filesystem::path(dialog->FileName).parent_path().string();
  if (!dialog->Execute()) return false;
  if (picture) {
    s.PicFileName = dialog->FileName;
    s.Mode = 0;
  } else {
    s.HTMLFileName = dialog->FileName;
    const std::string ext = LowerCaseAscii(std::filesystem::path(dialog->FileName).extension().string());
    s.Mode = ext == ".txt" ? 2 : 1;
  }
  LoadWallpaper();
  return true;
}

void LoadWallpaperSettings() {
  if (!SettingsStore) return;
  TWallpaperSettings& s = WallpaperSettings;
  try {
    s.PicFileName = SettingsStore->ReadString("General", "BackPicFileName", s.PicFileName);
  } catch (const std::exception&) {
  }
  try {
    s.HTMLFileName = SettingsStore->ReadString("General", "BackHTMLFileName", DefaultWallpaperText());
  } catch (const std::exception&) {
    s.HTMLFileName = DefaultWallpaperText();
  }
  s.Mode = ReadSettingInt("General", "BackMode", 2);
}

void SaveWallpaperSettings() {
  if (!SettingsStore) return;
  try {
    SettingsStore->WriteString("General", "BackPicFileName", WallpaperSettings.PicFileName);
    SettingsStore->WriteString("General", "BackHTMLFileName", WallpaperSettings.HTMLFileName);
    SettingsStore->WriteInteger("General", "BackMode", WallpaperSettings.Mode);
  } catch (const std::exception&) {
  }
}

}  // namespace kw
