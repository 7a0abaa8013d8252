// The audio editor's spectrum and waveform display settings picked from the view menu or by
// their keys: what each does to the scope's analysis and to the picture, and that they come
// back in the next window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/FreqScale.h"
#include "audio/WAVSample.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVScope.h"
#include "core/QuickRegIniFile.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "support/ScopeExit.h"
#include "ui/sampleeditor/AudioEditorFixture.h"

namespace kw {
namespace {

// The view's pixels kept after a paint.
struct TPicture {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t GetPixel(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
  int32_t GetWidth() const { return Width; }
  int32_t GetHeight() const { return Height; }
};

class AudioEditorScope : public test::TAudioEditorFixture {
 protected:
  // A mono sample of n frames from f(frame).
  void MakeSample(int32_t frames, const std::function<double(int32_t)>& f) {
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(frames, true);
    s.SampleRate = 44100;
    for (int32_t i = 0; i < frames; ++i) s.SetValue(i, 0, float(f(i)));
    Ed->RefreshMetrics();
    Ed->ZoomAll();
  }
  TPicture Paint() {
    TDIB dib;
    dib.SetSizeAndDepth(Ed->EnvVisual->Width(), Ed->EnvVisual->Height(), 32);
    Ed->PaintView(dib);
    TPicture p{dib.GetWidth(), dib.GetHeight(), {}};
    for (int32_t y = 0; y < p.Height; ++y)
      for (int32_t x = 0; x < p.Width; ++x) p.Pixels.push_back(dib.GetPixel(x, y) & 0xFFFFFF);
    return p;
  }
  static int32_t Brightness(uint32_t p) { return int32_t((p >> 16) & 255) + int32_t((p >> 8) & 255) + int32_t(p & 255); }
  // The view row showing a frequency on the spectrum's axis.
  int32_t RowOf(double hz) const {
    const int32_t top = int32_t(Ed->LevelToY(1)) + 1, rows = Ed->SpectrumRows();
    const double position = HzToFreqScale(Ed->SpecAxis, hz);
    return top + int32_t(std::lround((rows - 1) * (1 - position)));
  }
  // Brightness summed over a column range of one row.
  int64_t RowBrightness(const TPicture& dib, int32_t y, int32_t x0, int32_t x1) const {
    int64_t sum = 0;
    for (int32_t x = x0; x < x1; ++x) sum += Brightness(dib.GetPixel(x, y));
    return sum;
  }
  // Brightness summed over the rows within two of y: the tone's own row and its neighbours.
  int64_t BandBrightness(const TPicture& dib, int32_t y, int32_t x0, int32_t x1) const {
    int64_t sum = 0;
    for (int32_t r = y - 2; r <= y + 2; ++r) sum += RowBrightness(dib, r, x0, x1);
    return sum;
  }
  // Rows of a column range brighter on average than `threshold` per pixel.
  int32_t BrightRows(const TPicture& dib, int32_t x0, int32_t x1, int32_t threshold) const {
    int32_t count = 0;
    for (int32_t y = int32_t(Ed->LevelToY(1)) + 1; y < dib.GetHeight(); ++y)
      if (RowBrightness(dib, y, x0, x1) > int64_t(threshold) * (x1 - x0)) ++count;
    return count;
  }
  // The picture with the item picked (its setting changed), then picked again (back as it was).
  std::pair<TPicture, TPicture> PaintWithAndWithout(const std::string& caption) {
    ClickMenuPath({"&View", caption});
    TPicture first = Paint();
    ClickMenuPath({"&View", caption});
    return {std::move(first), Paint()};
  }
};

TEST_F(AudioEditorScope, TheSpectrumItemsAndKeysSetTheAnalysisAndShowTheSpectrum) {
  MakeSample(44100, [](int32_t i) { return 0.5 * std::sin(2 * M_PI * 1000 * i / 44100.0); });
  struct TCase {
    const char* Item;
    uint32_t Key;  // 0: none
    std::function<bool()> Setting;
    std::function<bool()> Scope;  // what the scope was given, read beside the setting
  };
  THQWAVScope* scope = Ed->Scope();
  ASSERT_NE(scope, nullptr);
  const TCase cases[] = {
      {"Natural weighting", 'W', [&] { return Ed->SpecNatWeight; }, [&] { return scope->Tilt; }},
      {"Enhanced frequency", 'F', [&] { return Ed->SpecEnhancedFreq; }, [&] { return scope->FreqTracking; }},
      {"Enhanced time", 'T', [&] { return Ed->SpecEnhancedTime; },
       [&] { return scope->FFTSmallest < scope->FFTSize; }},
      {"Draft", 0, [&] { return Ed->SpecQuality == 0; }, [&] { return scope->MaxSpread == 1024; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    Ed->SetViewMode(0);
    const bool before = c.Setting();
    ClickMenuPath({"&View", c.Item});
    EXPECT_EQ(Ed->ViewMode, 1) << "chosen from the waveform, the spectrum shows";
    EXPECT_NE(c.Setting(), before);
    EXPECT_EQ(c.Scope(), c.Setting());
    ASSERT_NE(scope->FFTBank, nullptr);
    EXPECT_EQ(int32_t(scope->BandTable.size()), Ed->SpectrumRows());
    EXPECT_EQ(scope->BandCurve, &Ed->SpecAxis);
    Ed->WAVOptionsMenuPopup(nullptr);
    TMenuItem* item = Ed->ViewMenu->Find(c.Item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Checked(), c.Setting());
    if (c.Key) Keys({}, c.Key);
    else ClickMenuPath({"&View", c.Item});
    EXPECT_EQ(c.Setting(), before);
    EXPECT_EQ(c.Scope(), c.Setting());
  }
  // Defaults: weighted, tracked, full quality; full quality sums up to 16384 frames a column.
  EXPECT_TRUE(Ed->SpecNatWeight);
  EXPECT_TRUE(Ed->SpecEnhancedFreq);
  EXPECT_FALSE(Ed->SpecEnhancedTime);
  EXPECT_EQ(scope->MaxSpread, 16384);

  // The band items: radio items at indexes 8 to 15; the analysis size is the bands, at most
  // one and a half times the view's height without the natural scale, the bands with it.
  const int32_t cap = (Ed->EnvVisual->Height() * 3 + 3) / 2;
  ASSERT_LT(cap, 8192);
  struct TBands {
    const char* Item;
    int32_t Bands;
    bool Natural;
    int32_t Size;
  } bands[] = {{"64 bands", 64, false, 64}, {"8192 bands", 8192, false, cap}, {"2048 bands", 2048, true, 2048},
               {"1024 bands", 1024, false, std::min(1024, cap)}};
  for (const TBands& b : bands) {
    SCOPED_TRACE(b.Item);
    Ed->SetViewMode(0);
    if (Ed->SpecNaturalScale != b.Natural) Keys({}, 'N');
    ClickMenuPath({"&View", b.Item});
    EXPECT_EQ(Ed->ViewMode, 1);
    EXPECT_EQ(Ed->SpecBands, b.Bands);
    EXPECT_EQ(scope->FFTSize, b.Size);
    Ed->WAVOptionsMenuPopup(nullptr);
    for (int32_t i = 0; i < 8; ++i) {
      TMenuItem* item = Ed->ViewMenu->Items(8 + i);
      EXPECT_EQ(item, Ed->SpecBandMenus[i]);
      EXPECT_EQ(item->Checked(), (64 << i) == b.Bands) << i;
    }
  }
  EXPECT_EQ(Ed->ViewMenu->Items(Ed->ScopeChannels + 3), Ed->ScopeChanMenus[Ed->ScopeChannels]);
  // A view being moved is analysed in small sizes and draft quality, half again with tracking.
  ClickMenuPath({"&View", "8192 bands"});
  Ed->FastDrawing = true;
  Ed->UpdateScopeSettings(0);
  EXPECT_EQ(scope->FFTSize, std::min(cap, 512));
  EXPECT_EQ(scope->MaxSpread, 1024);
  Ed->FastDrawing = false;
  Ed->UpdateScopeSettings(0);
  EXPECT_EQ(scope->FFTSize, cap);
  EXPECT_EQ(scope->MaxSpread, 16384);
}

TEST_F(AudioEditorScope, NaturalWeightingBrightensTheHighBandsAndDimsTheLowOnes) {
  MakeSample(44100, [](int32_t i) {
    return 0.2 * std::sin(2 * M_PI * 200 * i / 44100.0) + 0.2 * std::sin(2 * M_PI * 12000 * i / 44100.0);
  });
  Keys({}, 'S');
  ASSERT_EQ(Ed->ViewMode, 1);
  ASSERT_TRUE(Ed->SpecNatWeight);
  const int32_t x0 = Ed->EnvVisual->Width() / 4, x1 = Ed->EnvVisual->Width() * 3 / 4;
  const int32_t low = RowOf(200), high = RowOf(12000);
  ASSERT_GT(low, high + 20);
  const auto [flat, weighted] = PaintWithAndWithout("Natural weighting");
  EXPECT_TRUE(Ed->SpecNatWeight);
  // A column has one value per row: the tone rows compared with and without the weighting.
  EXPECT_GT(BandBrightness(flat, low, x0, x1), BandBrightness(weighted, low, x0, x1));
  EXPECT_GT(BandBrightness(weighted, high, x0, x1), BandBrightness(flat, high, x0, x1));
}

TEST_F(AudioEditorScope, EnhancedFrequencyNarrowsAToneAndFewerBandsWidenIt) {
  MakeSample(44100, [](int32_t i) { return 0.5 * std::sin(2 * M_PI * 5000.5 * i / 44100.0); });
  Keys({}, 'S');
  const int32_t x0 = Ed->EnvVisual->Width() / 4, x1 = Ed->EnvVisual->Width() * 3 / 4;
  const int32_t tone = RowOf(5000.5);
  ASSERT_TRUE(Ed->SpecEnhancedFreq);
  const auto [plain, tracked] = PaintWithAndWithout("Enhanced frequency");
  const int32_t back = Brightness(plain.GetPixel(x0, int32_t(Ed->LevelToY(1)) + 2)) + 60;
  const int32_t narrow = BrightRows(tracked, x0, x1, back), wide = BrightRows(plain, x0, x1, back);
  EXPECT_GT(BandBrightness(tracked, tone, x0, x1), int64_t(back) * (x1 - x0));
  EXPECT_GE(narrow, 1);
  EXPECT_LT(narrow, wide);
  // Untracked, 64 bands analyse in 65 bins: each spans several rows, and so does the tone.
  Keys({}, 'F');
  ASSERT_FALSE(Ed->SpecEnhancedFreq);
  ClickMenuPath({"&View", "64 bands"});
  const int32_t coarse = BrightRows(Paint(), x0, x1, back);
  EXPECT_GT(coarse, wide);
  ClickMenuPath({"&View", "1024 bands"});
}

TEST_F(AudioEditorScope, EnhancedTimeSharpensAClickInTheHighBands) {
  // A click in silence, zoomed in to 4096 frames so a long analysis smears it over columns.
  MakeSample(44100, [](int32_t i) { return i >= 22050 && i < 22054 ? 0.9 : 0.0; });
  Keys({}, 'S');
  ClickMenuPath({"&View", "2048 bands"});
  Keys({}, 'N');  // the natural scale: every band of the size, not one per row
  Ed->ZoomTime(Ed->FramesToTime(22050 - 2048), Ed->FramesToTime(22050 + 2048));
  ASSERT_FALSE(Ed->SpecEnhancedTime);
  const int32_t y = RowOf(15000);
  const int32_t threshold = Brightness(Paint().GetPixel(2, y)) + 60;
  const auto columns = [&](const TPicture& dib) {
    int32_t n = 0;
    for (int32_t x = 0; x < dib.GetWidth(); ++x) n += Brightness(dib.GetPixel(x, y)) > threshold;
    return n;
  };
  const auto [sharp, smeared] = PaintWithAndWithout("Enhanced time");
  EXPECT_GE(columns(sharp), 1);
  EXPECT_LT(columns(sharp), columns(smeared));
}

TEST_F(AudioEditorScope, DraftQualityAnalysesFewerFramesAColumn) {
  // Noise over 10 s: a full-quality column sums several analyses and varies less.
  uint32_t seed = 12345;
  MakeSample(441000, [&](int32_t) {
    seed = seed * 1664525u + 1013904223u;
    return 0.5 * (double(seed >> 8) / double(1u << 24) * 2 - 1);
  });
  Keys({}, 'S');
  const int32_t y = RowOf(8000), x0 = 10, x1 = Ed->EnvVisual->Width() - 10;
  const auto roughness = [&](const TPicture& dib) {
    int64_t sum = 0;
    for (int32_t x = x0; x < x1; ++x) sum += std::abs(Brightness(dib.GetPixel(x + 1, y)) - Brightness(dib.GetPixel(x, y)));
    return sum;
  };
  const auto [draft, full] = PaintWithAndWithout("Draft");
  EXPECT_EQ(Ed->SpecQuality, 1);
  EXPECT_GT(roughness(draft), roughness(full));
}

TEST_F(AudioEditorScope, FancyModeShowsTheWaveformInHalfPixelSteps) {
  MakeSample(441000, [](int32_t i) { return 0.8 * std::sin(2 * M_PI * 3 * i / 44100.0) * std::sin(i * 0.37); });
  Keys({}, 'S');
  ASSERT_EQ(Ed->ViewMode, 1);
  ASSERT_TRUE(Ed->ScopeFancy);
  ClickMenuPath({"&View", "Fancy mode"});
  EXPECT_EQ(Ed->ViewMode, 0) << "chosen over the spectrum, the waveform shows";
  EXPECT_FALSE(Ed->ScopeFancy);
  EXPECT_FALSE(Ed->Scope()->HalfSteps);
  const TPicture plain = Paint();
  ClickMenuPath({"&View", "Fancy mode"});
  EXPECT_TRUE(Ed->Scope()->HalfSteps);
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_TRUE(Ed->ScopeFancyMenu->Checked());
  const TPicture fancy = Paint();
  int32_t differing = 0;
  for (int32_t y = 0; y < fancy.GetHeight(); ++y)
    for (int32_t x = 0; x < fancy.GetWidth(); ++x) differing += fancy.GetPixel(x, y) != plain.GetPixel(x, y);
  EXPECT_GT(differing, 100);
}

TEST_F(AudioEditorScope, DisplaySettingsComeBackInTheNextWindow) {
  MakeSample(4410, [](int32_t i) { return std::sin(i * 0.1); });
  ClickMenuPath({"&View", "Fancy mode"});
  ClickMenuPath({"&View", "256 bands"});
  Keys({}, 'W');
  Keys({}, 'F');
  Keys({}, 'T');
  ClickMenuPath({"&View", "Draft"});
  delete AudioEditor;
  const std::string section = "Articulator\\Environment";
  EXPECT_FALSE(SettingsStore->ReadBool(section, "ScopeFancy", true));
  EXPECT_EQ(SettingsStore->ReadInteger(section, "SpecMaxBands", 0), 256);
  EXPECT_EQ(SettingsStore->ReadInteger(section, "SpecHQ", 1), 0);
  Form = ShowAudioEditor(nullptr, false);
  ASSERT_NE(Form, nullptr);
  Ed = Form->Editor;
  EXPECT_FALSE(Ed->ScopeFancy);
  EXPECT_EQ(Ed->SpecBands, 256);
  EXPECT_FALSE(Ed->SpecNatWeight);
  EXPECT_FALSE(Ed->SpecEnhancedFreq);
  EXPECT_TRUE(Ed->SpecEnhancedTime);
  EXPECT_EQ(Ed->SpecQuality, 0);
  EXPECT_EQ(Ed->ViewMode, 1);
  // A stored size the menu does not offer reads as the nearest one it does.
  SettingsStore->WriteInteger(section, "SpecMaxBands", 300);
  Ed->LoadSaveSettings(false);
  EXPECT_EQ(Ed->SpecBands, 256);
}

// A 24-bit bitmap one row high of the colours (0xRRGGBB), as a paint program writes it.
void WriteBitmapRow(const std::string& file, const std::vector<uint32_t>& colours) {
  const uint32_t width = uint32_t(colours.size()), row = (width * 3 + 3) & ~3u, size = 54 + row;
  std::vector<uint8_t> b(size, 0);
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, 1, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, row, 4);
  for (uint32_t x = 0; x < width; ++x) put(54 + 3 * x, colours[x], 3);  // blue, green, red
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(size));
}

TEST_F(AudioEditorScope, AGradientFromTheDataFolderColoursTheSpectrumAndIsKept) {
  const std::string folder = Dir.File("Spectrum gradients");
  std::filesystem::create_directories(folder);
  WriteBitmapRow(folder + "/Green.BMP", std::vector<uint32_t>(64, 0x00FF00));
  WriteBitmapRow(folder + "/Blue.bmp", std::vector<uint32_t>(64, 0x0000FF));
  std::ofstream(folder + "/notes.txt") << "x";
  test::TScopeExit restore([this, kept = EditorDataFolder()] { Ed->SetEditorDataFolder(kept); });
  Ed->SetEditorDataFolder(Dir.Path() + "/");
  Ed->BuildGradientMenu();
  ASSERT_EQ(Ed->GradientMenus.size(), 3u);
  EXPECT_EQ(Ed->GradientMenus[0]->Caption(), "-Spectrum gradient");
  EXPECT_EQ(Ed->GradientMenus[1]->Caption(), "Blue");
  EXPECT_EQ(Ed->GradientMenus[2]->Caption(), "Green");
  MakeSample(44100, [](int32_t i) { return 0.5 * std::sin(2 * M_PI * 2000 * i / 44100.0); });
  ASSERT_EQ(Ed->ViewMode, 0);
  const int32_t x = Ed->EnvVisual->Width() / 2, y = RowOf(2000);
  struct TCase {
    const char* Name;
    uint32_t Colour;
  } cases[] = {{"Green", 0x00FF00}, {"Blue", 0x0000FF}};
  for (const TCase& c : cases) {
    ClickMenuPath({"&View", c.Name});
    EXPECT_EQ(Ed->SpecGradient, c.Name);
    EXPECT_EQ(Ed->ViewMode, 1) << "the spectrum is shown";
    ASSERT_FALSE(Ed->Scope()->Palette.empty());
    EXPECT_EQ(Ed->Scope()->Palette.front() & 0xFFFFFF, c.Colour);
    // The tone's row is painted in the gradient's colour (grid lines aside).
    const TPicture picture = Paint();
    int32_t coloured = 0;
    for (int32_t k = x / 2; k < x * 3 / 2; ++k) coloured += picture.GetPixel(k, y) == c.Colour ? 1 : 0;
    EXPECT_GT(coloured, x * 8 / 10) << c.Name << " " << std::hex << picture.GetPixel(x, y);
    Ed->WAVOptionsMenuPopup(nullptr);
    for (size_t i = 1; i < Ed->GradientMenus.size(); ++i)
      EXPECT_EQ(Ed->GradientMenus[i]->Checked(), Ed->GradientMenus[i]->Caption() == c.Name);
  }
  // Stored with the view settings, and read back with its colours.
  const std::string section = "Articulator\\Environment";
  Ed->LoadSaveSettings(true);
  EXPECT_EQ(SettingsStore->ReadString(section, "SpecGradient", ""), "Blue");
  SettingsStore->WriteString(section, "SpecGradient", "Green");
  Ed->LoadSaveSettings(false);
  EXPECT_EQ(Ed->SpecGradient, "Green");
  EXPECT_EQ(Ed->Scope()->Palette.front() & 0xFFFFFF, 0x00FF00u);
}

TEST_F(AudioEditorScope, WithNoGradientStoredTheFurnaceGradientColoursTheSpectrum) {
  const std::string folder = Dir.File("Spectrum gradients");
  std::filesystem::create_directories(folder);
  WriteBitmapRow(folder + "/Blue.bmp", std::vector<uint32_t>(64, 0x0000FF));
  WriteBitmapRow(folder + "/Furnace.bmp", std::vector<uint32_t>(64, 0xFF8000));
  test::TScopeExit restore([this, kept = EditorDataFolder()] { Ed->SetEditorDataFolder(kept); });
  Ed->SetEditorDataFolder(Dir.Path() + "/");
  ASSERT_EQ(SettingsStore->ReadString("Articulator\\Environment", "SpecGradient", "none"), "none");
  MakeSample(44100, [](int32_t i) { return 0.5 * std::sin(2 * M_PI * 2000 * i / 44100.0); });
  // The view settings read with none stored.
  Ed->BuildGradientMenu();
  Ed->LoadSaveSettings(false);
  EXPECT_EQ(Ed->SpecGradient, "Furnace");
  ASSERT_FALSE(Ed->Scope()->Palette.empty());
  EXPECT_EQ(Ed->Scope()->Palette.front() & 0xFFFFFF, 0xFF8000u);
  Ed->WAVOptionsMenuPopup(nullptr);
  ASSERT_EQ(Ed->GradientMenus.size(), 3u);
  for (size_t i = 1; i < Ed->GradientMenus.size(); ++i)
    EXPECT_EQ(Ed->GradientMenus[i]->Checked(), Ed->GradientMenus[i]->Caption() == "Furnace");
}

TEST_F(AudioEditorScope, DragsDrawTheSpectrumFastUntilTheMouseComesUp) {
  MakeSample(4 * 44100, [](int32_t i) { return 0.5 * std::sin(i * 0.05); });
  Form->Sample().AddRegion("", 44100, 2 * 44100 - 1);
  Keys({}, 'S');
  ASSERT_EQ(Ed->ViewMode, 1);
  ASSERT_EQ(Ed->Scope()->MaxSpread, 16384);
  constexpr uint32_t kVkCtrl = 0x11;
  struct TStep {
    TPoint From, To;
    bool Ctrl;
  };
  // A Ctrl drag on the time scroller zooms to the dragged range; a region's end handle drag.
  TQuickScroller* bar = Ed->TimeScroller;
  const TStep scroller{bar->ClientToScreen({bar->Width() / 4, bar->Height() / 2}),
                       bar->ClientToScreen({bar->Width() / 2, bar->Height() / 2}), true};
  Ed->InvalidateViews();
  Pump();
  TPoint handle{-1, -1};
  for (const auto& v : Ed->VisRegions)
    if (v.Index == 0) handle = {(v.End.Left + v.End.Right) / 2, (v.End.Top + v.End.Bottom) / 2};
  ASSERT_GE(handle.X, 0);
  const TStep edge{Ed->EnvVisual->ClientToScreen(handle), Ed->EnvVisual->ClientToScreen({handle.X + 40, handle.Y}),
                   false};
  for (const TStep& step : {edge, scroller}) {
    const double page = bar->SelLength();
    if (step.Ctrl) headless::Key(kVkCtrl, true);
    headless::MouseMove(step.From.X, step.From.Y);
    headless::MouseButton(0, true);
    Pump();
    headless::MouseMove((step.From.X + step.To.X) / 2, step.To.Y);
    Pump();
    headless::MouseMove(step.To.X, step.To.Y);
    Pump();
    EXPECT_TRUE(Ed->FastDrawing) << step.Ctrl;
    EXPECT_EQ(Ed->Scope()->MaxSpread, 1024) << step.Ctrl;
    headless::MouseButton(0, false);
    if (step.Ctrl) headless::Key(kVkCtrl, false);
    Pump();
    EXPECT_FALSE(Ed->FastDrawing) << step.Ctrl;
    EXPECT_EQ(Ed->Scope()->MaxSpread, 16384) << step.Ctrl;
    if (step.Ctrl) EXPECT_LT(bar->SelLength(), page * 0.5);
  }
  EXPECT_NE(Form->Sample().Regions[0].RegionEnd, 2 * 44100 - 1) << "the edge moved";
}

TEST_F(AudioEditorScope, ALongAnalysisFillsTheSpectrumInAfterThePaintThatAskedForIt) {
  MakeSample(4 * 44100, [](int32_t i) { return 0.5 * std::sin(2 * M_PI * 440 * i / 44100.0); });
  THQWAVScope* scope = Ed->Scope();
  ASSERT_NE(scope, nullptr);
  EXPECT_GT(scope->DeferAbove, 0) << "the editor leaves long analyses to the scope's timer";
  ClickMenuPath({"&View", "Dual view"});
  ASSERT_TRUE(Ed->DualView);
  const auto settle = [&] {
    int32_t steps = 0;
    for (; scope->SpectrumPending() && steps < 10000; ++steps) {
      AdvanceFakeClockMs(5);
      Pump();
    }
    return steps;
  };
  settle();
  // Any column to measure counts as long here, and a timer step measures a few columns.
  scope->DeferAbove = 1;
  scope->DeferBatch = 20 * scope->FFTLength;
  const TPoint origin = Ed->EnvVisual->ClientToScreen({0, 0});
  const TRect area{origin.X, origin.Y, origin.X + Ed->EnvVisual->Width(), origin.Y + Ed->EnvVisual->Height()};
  const int32_t tone = RowOf(440);  // view rows are the area's rows
  // The tone's rows, summed across the view, as the screen shows them.
  const auto toneBrightness = [&](const std::vector<uint32_t>& screen) {
    int64_t sum = 0;
    const int32_t w = area.Right - area.Left;
    for (int32_t y = tone - 2; y <= tone + 2; ++y)
      for (int32_t x = 0; x < w; ++x) sum += Brightness(screen[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF);
    return sum;
  };
  constexpr uint32_t kVkPrior = 0x21;
  Keys({}, kVkPrior);  // "Zoom in"
  EXPECT_TRUE(scope->SpectrumPending()) << "the paint after the zoom measured nothing";
  const std::vector<uint32_t> first = headless::ComposeScreen(area);
  const int32_t steps = settle();
  EXPECT_FALSE(scope->SpectrumPending());
  EXPECT_GT(steps, 2) << "measured a few columns a step";
  const std::vector<uint32_t> filled = headless::ComposeScreen(area);
  EXPECT_GT(toneBrightness(filled), toneBrightness(first) + int64_t(area.Right - area.Left) * 5)
      << "the tone shows once its columns are in";
  // The same picture as a paint that measures every column itself.
  scope->DeferAbove = 0;
  scope->SetBandCurve(int32_t(scope->BandTable.size()), &Ed->SpecAxis);  // the kept columns go
  Ed->InvalidateViews();
  Pump();
  EXPECT_FALSE(scope->SpectrumPending());
  EXPECT_EQ(headless::ComposeScreen(area), filled);
}

}  // namespace
}  // namespace kw
