// The equalizer ("Equalize..." in the tools menu) on sox noise and sines, its curve kept in Hz,
// its hints and its comb of harmonics; the spectral mask of "&Paste mix (spectral)..."
// (Ctrl+Alt+V) and of "Undo mix (spectral)"; the clean-up items that stay hidden and silent.
// Spectra are measured by numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/MMap.h"
#include "audio/WAVSample.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "ui/sampleeditor/AudioEditorFixture.h"
#include "ui/sampleeditor/tools/MEEQToolForm.h"

namespace kw {
namespace {

// Runs the equalizer and spectral mask dialogs the way a user would, through menu clicks and key
// presses scripted into their modal loop, and judges them by the audio they leave behind. A test
// loads or fills the sample, copies channel 0 with Frames, lets a scripted dialog change the curve
// or mix, then compares the new frames with the copy, by bytes, by energy or by frequency band.
// The curve maps are static in the form and outlive a dialog, so the fixture frees them before and
// after each test. Expected gains rest on a curve value of 0.5 meaning no change and 1.0 meaning
// four times.
constexpr uint32_t kVkCtrl = 0x11, kVkAlt = 0x12;

class EQTool : public test::TAudioEditorFixture {
 protected:
  void SetUp() override {
    TAudioEditorFixture::SetUp();
    // Every test starts from the default curves the build wrote.
    TMEEQToolForm::FreeModeMaps();
  }
  // Erases the settings sections under both dialog names, so a mix or box set in one test is not
  // found by the next. The store may be null, hence the check inside the loop.
  void TearDown() override {
    for (const char* f : {"MEEQToolForm", "MEMaskToolForm"})
      if (SettingsStore) SettingsStore->EraseSection(std::string("Articulator\\Tools\\") + f);
    TMEEQToolForm::FreeModeMaps();
    TAudioEditorFixture::TearDown();
  }
  // The words in synth follow sox's synth effect, so the first is the length in seconds. The file
  // is 32-bit float, which keeps 16-bit rounding out of the comparisons. False means that either
  // sox wrote nothing or the window refused the file.
  bool LoadSox(const std::vector<std::string>& synth) {
    std::vector<std::string> effects = {"synth"};
    effects.insert(effects.end(), synth.begin(), synth.end());
    const std::string file = SoxFile("in.wav", {"-b", "32", "-e", "floating-point", "-c", "1"}, effects);
    return !file.empty() && Form->OpenFile(file);
  }
  // Returns a copy rather than a view, so it still holds the old audio after the sample has been
  // edited in place.
  static std::vector<float> Frames(const TWAVSample& s) {
    std::vector<float> v(size_t(s.Length));
    for (int32_t i = 0; i < s.Length; ++i) v[size_t(i)] = s.GetValue(i, 0);
    return v;
  }
  // "Equalize..." picked from the tools menu the menu button opens; the dialog set and
  // accepted with Enter.
  void Equalize(const std::function<void(TMEEQToolForm&)>& set) {
    headless::ClearScript();
    ClickMenuPath({"&Tools", "Equalize..."}, [&] {
      // Two steps are queued: the first changes the dialog, the second presses Enter. A failed
      // ASSERT_NE returns from its own lambda alone, so the Enter still comes and the modal loop
      // is not left waiting.
      headless::Script([&] {
        auto* t = dynamic_cast<TMEEQToolForm*>(ActiveToolForm);
        ASSERT_NE(t, nullptr);
        set(*t);
      });
      headless::Script([] { headless::KeyPress(VK_RETURN); });
    });
    // The menu click returns after the modal loop has ended, so a form that is still active here
    // means Enter did not close it.
    EXPECT_EQ(ActiveToolForm, nullptr);
    headless::ClearScript();
  }
  // The curve as value over frequency: the points at those frequencies (axis form).
  static void SetCurve(TMEQMap& map, const std::vector<std::pair<double, float>>& points) {
    map.Points.clear();
    // A negative frequency stands for the right end of the axis, position 1.0, so a curve can be
    // closed without knowing the sample rate. Points are given as {Hz, value}, and {-1, 0} puts
    // silence at the end.
    for (const auto& [hz, v] : points) map.AddPointAt(hz < 0 ? 1.0 : map.HzToAxis(hz), v, 0);
    // The points were replaced behind the map's back, so it has to be recalculated before the
    // dialog uses the curve.
    map.Recalculate();
  }
  // Energy in dB of channel 0's frames first..last in each band [lo, hi) Hz (numpy, Hann).
  std::vector<double> BandsDB(const std::vector<float>& v, double rate, const std::vector<std::pair<double, double>>& bands) {
    // The frames go to numpy as raw floats in a scratch file, which each call overwrites. The
    // result is empty if the file cannot be written or Python fails, so callers check the size
    // before indexing.
    const std::string raw = Dir.File("bands.f32");
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (!f) return {};
    std::fwrite(v.data(), sizeof(float), v.size(), f);
    std::fclose(f);
    std::string spec;
    for (const auto& [lo, hi] : bands) spec += std::to_string(lo) + ":" + std::to_string(hi) + ",";
    // Drops the comma after the last band, which Python would otherwise split into an empty entry
    // and fail on. There must be at least one band, since pop_back needs a non-empty string.
    spec.pop_back();
    // The sums are not scaled by length or window, so a level means something only as a difference
    // between two signals of equal length. The 1e-30 turns a band without energy into -300 dB
    // instead of minus infinity.
    const std::string script =
        "import sys, numpy as np\n"
        "x = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)\n"
        "rate = float(sys.argv[2])\n"
        "m = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2\n"
        "f = np.arange(len(m)) * rate / len(x)\n"
        "for band in sys.argv[3].split(','):\n"
        "    lo, hi = map(float, band.split(':'))\n"
        "    print(10 * np.log10(np.sum(m[(f >= lo) & (f < hi)]) + 1e-30))\n";
    int code = -1;
    const std::string out = test::RunPython(script, {raw, std::to_string(rate), spec}, &code);
    std::vector<double> db;
    if (code != 0) return db;
    for (const char* p = out.c_str(); *p;) {
      char* end = nullptr;
      const double d = std::strtod(p, &end);
      // strtod skips leading white space but consumes nothing when no number follows. At the
      // newline after the last value end equals p, and without this break the loop would never
      // finish.
      if (end == p) break;
      db.push_back(d);
      p = end;
    }
    return db;
  }
  // Covers frames from up to but not including to. The range must not be empty, because the sum is
  // divided by its length.
  static double RMS(const std::vector<float>& v, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to; ++i) e += double(v[i]) * v[i];
    return std::sqrt(e / double(to - from));
  }
};

TEST_F(EQTool, AFlatCurveLeavesNoiseAsItWasAndMixZeroLeavesItExactly) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(LoadSox({"1", "whitenoise", "vol", "0.5"}));
  const std::vector<float> before = Frames(Form->Sample());
  // The first case runs the filter at a mix of 256 and allows a rounding error 90 dB below the
  // noise. The second, at mix 0, must return the same bytes.
  const struct {
    int32_t Mix;
    double LimitDB;  // the difference's level against the noise; below -1000: bit for bit
  } kCases[] = {{256, -90}, {0, -10000}};
  for (const auto& c : kCases) {
    Equalize([&](TMEEQToolForm& t) {
      EXPECT_EQ(t.Caption(), "Equalizer");
      ASSERT_NE(t.Map(), nullptr);
      // Starts at 0 so that the 0.5 checked below can only have come from IsConstant.
      float flat = 0;
      EXPECT_TRUE(t.Map()->IsConstant(flat));
      EXPECT_EQ(flat, 0.5f);
      t.MixWheel->SetValue(c.Mix, true);
    });
    EXPECT_EQ(Ed->UndoItemAt(0)->Description, "equalize");
    const std::vector<float> after = Frames(Form->Sample());
    ASSERT_EQ(after.size(), before.size());
    if (c.LimitDB < -1000) {
      EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(float)), 0) << c.Mix;
    } else {
      double d = 0, e = 0;
      for (size_t i = 0; i < before.size(); ++i) {
        d += double(after[i] - before[i]) * (after[i] - before[i]);
        e += double(before[i]) * before[i];
      }
      // Ratio of the error's energy to the noise's energy. The 1e-300 keeps log10 finite when
      // nothing differs, which gives about -3000 dB and passes.
      EXPECT_LT(10 * std::log10(d / e + 1e-300), c.LimitDB) << c.Mix;
    }
    // Undoes the edit so the next case starts from the noise held in before, which is read once
    // ahead of the loop.
    Keys({kVkCtrl}, 'Z');
  }
}

TEST_F(EQTool, AFullCurveRaisesASineByTwelveDecibels) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(LoadSox({"1", "sine", "1000", "vol", "0.1"}));
  const std::vector<float> before = Frames(Form->Sample());
  // A value of 1.0 from one end of the axis to the other is a gain of 4, and 20 * log10(4) is
  // 12.04 dB.
  Equalize([](TMEEQToolForm& t) { SetCurve(*t.Map(), {{0, 1.0f}, {-1, 1.0f}}); });
  const std::vector<float> after = Frames(Form->Sample());
  ASSERT_EQ(after.size(), before.size());
  // Leaves out 4410 frames at either end of the second, where the filter meets the edge of the
  // sample.
  const double gain = 20 * std::log10(RMS(after, 4410, 39690) / RMS(before, 4410, 39690));
  EXPECT_NEAR(gain, 12.04, 0.1);
}

TEST_F(EQTool, ALowPassCurveTakesTheNoiseAboveThreeKilohertzFortyDecibelsDown) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  if (test::FindProgram("python3").empty()) GTEST_SKIP() << "python3 is not installed";
  ASSERT_TRUE(LoadSox({"2", "whitenoise", "vol", "0.5"}));
  const std::vector<float> before = Frames(Form->Sample());
  // Unity up to 1000 Hz, falling to silence at 2000 Hz and staying there to the end of the axis.
  Equalize([](TMEEQToolForm& t) { SetCurve(*t.Map(), {{0, 0.5f}, {1000, 0.5f}, {2000, 0}, {-1, 0}}); });
  const std::vector<float> after = Frames(Form->Sample());
  // Both bands keep clear of the slope between 1000 and 2000 Hz, so one measures pure stop band
  // and the other pure pass band.
  const std::vector<std::pair<double, double>> bands = {{3000, 22050}, {100, 900}};
  const std::vector<double> a = BandsDB(before, 44100, bands), b = BandsDB(after, 44100, bands);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_LT(b[0] - a[0], -40);
  EXPECT_NEAR(b[1] - a[1], 0, 0.5);
}

TEST_F(EQTool, HintsBinsAndTheCombOfHarmonicsOnRootSixty) {
  TWAVSample& s = Form->Sample();
  s.SetFormatInfo(1, kSampleFloat32);
  s.SetLength(44100, true);
  s.RootNote = 60;
  Ed->RefreshMetrics();
  // The expected exponents agree with the smallest power of two that holds twice the argument:
  // 88200 fits into 2^17 = 131072 and 16000 into 2^14 = 16384. An argument of 1 still gets 2^4, so
  // there is a lower limit.
  EXPECT_EQ(TMEEQToolForm::BinsExponent(44100), 17);
  EXPECT_EQ(TMEEQToolForm::BinsExponent(48000), 17);
  EXPECT_EQ(TMEEQToolForm::BinsExponent(8000), 14);
  EXPECT_EQ(TMEEQToolForm::BinsExponent(1), 4);
  EXPECT_NEAR(TMEEQToolForm::EQGain(1.0), 4.0, 1e-12);
  EXPECT_EQ(TMEEQToolForm::EQGain(0.5), 1.0);
  EXPECT_EQ(TMEEQToolForm::EQGain(0.0), 0.0);
  RunToolDialog<TMEEQToolForm>(
      [](TMEEQToolForm& t) {
        // Zero and negative entries skip HzToAxis and are negated into axis positions, so -0.0 is
        // the left end and -1.0 the right end. 440 Hz lies on a note and shows its name, while 20
        // Hz shows the frequency alone.
        const struct {
          double Hz;  // below 0: the axis position itself
          const char* Text;
        } kHints[] = {{-0.0, "DC"}, {-1.0, "Above Nyquist"}, {440, "A4 / 440Hz"}, {20, "20Hz"}};
        for (const auto& h : kHints) {
          std::string text;
          t.GetValueHint(nullptr, h.Hz <= 0 ? -h.Hz : t.Map()->HzToAxis(h.Hz), 0, text);
          EXPECT_EQ(text, h.Text) << h.Hz;
        }
        std::string gain;
        t.GetValueHint(nullptr, 1.0, 1, gain);
        // rfind with position 0 tests for a prefix, so the hint may carry more text after the
        // gain.
        EXPECT_EQ(gain.rfind("12.04dB", 0), 0u) << gain;
        // The comb from the options button's menu.
        TMenuItem* normal = nullptr;
        for (int32_t i = 0; i < t.OptionsMenu->Items()->Count(); ++i)
          if (t.OptionsMenu->Items()->Items(i)->Caption() == "Filter unharmonics - normal")
            normal = t.OptionsMenu->Items()->Items(i);
        ASSERT_NE(normal, nullptr);
        normal->Click();
        EXPECT_EQ(t.ScaleWheel->Value(), 0);
        EXPECT_FALSE(t.SmoothBox->Checked());
        const TMEQMap& m = *t.Map();
        // Two end points plus four for each tooth. The fundamental is 523.25 Hz, and 22050 /
        // 523.25 is 42.1, so 42 harmonics fit below Nyquist.
        ASSERT_EQ(m.Points.size(), 2u + 4 * 42);
        const double f0 = 440 * std::pow(2.0, 3 / 12.0);
        for (int32_t k = 1; k <= 42; ++k) {
          // Point 0 is the left end of the axis, so tooth k owns points 1 + 4(k - 1) to 4k. The
          // outer two sit 0.3 of the fundamental to either side of the harmonic: for k = 1 that is
          // about 366 and 680 Hz.
          const int32_t i = 1 + 4 * (k - 1);
          const double lo = m.AxisToHz(m.GetPointTime(i)), hi = m.AxisToHz(m.GetPointTime(i + 3));
          // The last tooth's outer point stops at the axis' end.
          if (k < 42) {
            EXPECT_NEAR((lo + hi) / 2, k * f0, 0.01) << k;
            EXPECT_NEAR(hi - lo, 2 * 0.3 * f0, 0.01) << k;
          } else {
            // Harmonic 42 lies near 21976 Hz, and its upper edge would fall at about 22133 Hz,
            // beyond the 22050 Hz the axis can show.
            EXPECT_NEAR(hi, 22050, 0.1);
          }
          EXPECT_EQ(m.Points[size_t(i)].Value, 0.0f);
          EXPECT_EQ(m.Points[size_t(i + 1)].Value, 0.5f);
        }
      },
      [&] {
        Ed->WAVOptionsMenuPopup(nullptr);
        Ed->EQMenu->Click();
      });
}

TEST_F(EQTool, PasteMixSpectralKeepsThePastedLowsAndTheHighsThatWereThere) {
  if (test::FindProgram("python3").empty()) GTEST_SKIP() << "python3 is not installed";
  const int32_t n = 44100;
  TWAVSample clip(1, kSampleFloat32, n, true);
  for (int32_t i = 0; i < n; ++i) clip.SetValue(i, 0, float(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0)));
  clip.CopyToClipboard(0, n - 1);
  TWAVSample& s = Form->Sample();
  s.SetFormatInfo(1, kSampleFloat32);
  s.SetLength(2 * n, true);
  for (int32_t i = 0; i < 2 * n; ++i)
    s.SetValue(i, 0, float(0.3 * std::sin(2 * M_PI * 200 * i / 44100.0) + 0.3 * std::sin(2 * M_PI * 3000 * i / 44100.0)));
  Ed->RefreshMetrics();
  const std::vector<float> before = Frames(s);
  // The selection is 22050 frames long, half the clip. Its start places the paste, but its end
  // does not shorten it, as the selection checked afterwards shows.
  Ed->SetSelection(Ed->FramesToTime(n / 2), Ed->FramesToTime(n));
  RunToolDialog<TMEEQToolForm>(
      [](TMEEQToolForm& t) {
        EXPECT_EQ(t.Caption(), "Spectral mask");
        EXPECT_FALSE(t.PrevBtn->Enabled());
        EXPECT_FALSE(t.MixWheel->Visible());
        EXPECT_FALSE(t.PhasesBox->Visible());
        // Where the mask is 1 the clip is heard, and where it is 0 the old audio stays. With the
        // change between 900 and 1100 Hz, 440 Hz comes from the clip, 200 Hz is replaced and 3000
        // Hz survives.
        SetCurve(*t.Map(), {{0, 1}, {900, 1}, {1100, 0}, {-1, 0}});
      },
      [&] { Keys({kVkCtrl, kVkAlt}, 'V'); });
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "paste mix (spectral)");
  // The clip is mixed over existing frames and not inserted, so the length must not change.
  ASSERT_EQ(s.Length, 2 * n);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(Ed->GetSelectionFrames(first, last));
  EXPECT_EQ(first, n / 2);
  EXPECT_EQ(last, n / 2 + n - 1);
  const std::vector<float> after = Frames(s);
  // Both excerpts cover the same frames, 4410 in from either end of the mixed range, so their
  // lengths match and their band levels can be subtracted.
  const std::vector<float> mixed(after.begin() + n / 2 + 4410, after.begin() + n / 2 + n - 4410);
  const std::vector<float> was(before.begin() + n / 2 + 4410, before.begin() + n / 2 + n - 4410);
  const std::vector<std::pair<double, double>> bands = {{190, 210}, {430, 450}, {2990, 3010}};
  const std::vector<double> a = BandsDB(was, 44100, bands), b = BandsDB(mixed, 44100, bands);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_LT(b[0] - a[0], -40);             // the 200 Hz that was there is gone
  EXPECT_GT(b[1] - a[1], 40);              // the pasted 440 Hz is in
  EXPECT_NEAR(b[2] - a[2], 0, 0.5);        // the 3 kHz that was there stays
  // Outside the mixed range nothing changed.
  EXPECT_EQ(after[100], before[100]);
}

TEST_F(EQTool, UndoMixSpectralThroughAnOpenMaskBringsTheOldAudioBack) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string a = SoxFile("a.wav", {"-b", "16", "-c", "1"}, {"synth", "0.5", "sine", "440", "vol", "0.5"});
  const std::string b = SoxFile("b.wav", {"-b", "16", "-c", "1"}, {"synth", "0.5", "square", "100", "vol", "0.5"});
  ASSERT_TRUE(Form->OpenFile(a));
  const std::vector<float> old = Frames(Form->Sample());
  // Opening the second file over the first leaves an undo entry for the first, and that entry is
  // the source of the spectral mix below.
  ASSERT_TRUE(Form->OpenFile(b));
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_TRUE(Ed->UndoHistSMixMenu->Enabled());
  TMenuItem* load = nullptr;
  for (int32_t i = 0; i < Ed->UndoHistSMixMenu->Count(); ++i)
    if (Ed->UndoHistSMixMenu->Items(i)->Caption() == "Load a") load = Ed->UndoHistSMixMenu->Items(i);
  ASSERT_NE(load, nullptr);
  // The default mask is open: the old audio replaces the new in every band.
  RunToolDialog<TMEEQToolForm>([](TMEEQToolForm& t) { EXPECT_EQ(t.Caption(), "Spectral mask"); }, [&] { load->Click(); });
  bool enabled = false;
  // The second Undo belongs to the name of the edit. The mix is an entry of its own in the history
  // and can itself be taken back.
  EXPECT_EQ(Ed->UndoMenuCaption(enabled), "&Undo Undo mix (spectral)");
  const std::vector<float> now = Frames(Form->Sample());
  ASSERT_EQ(now.size(), old.size());
  double d = 0, e = 0;
  // Skips 2205 frames at either end, where the edges of the filtered audio may differ more than
  // the -60 dB allowed in between.
  for (size_t i = 2205; i < old.size() - 2205; ++i) {
    d += double(now[i] - old[i]) * (now[i] - old[i]);
    e += double(old[i]) * old[i];
  }
  EXPECT_LT(10 * std::log10(d / e + 1e-300), -60);
}

TEST_F(EQTool, TheCleanUpItemsStayHiddenAndCtrlUDoesNothing) {
  TWAVSample& s = Form->Sample();
  s.SetFormatInfo(1, kSampleFloat32);
  s.SetLength(4410, true);
  // A ramp repeating every 100 frames, so the sample is not silent and a clean-up that did run
  // would have something to alter.
  for (int32_t i = 0; i < s.Length; ++i) s.SetValue(i, 0, float(i % 100) / 200);
  Ed->RefreshMetrics();
  const std::vector<float> before = Frames(s);
  Ed->WAVOptionsMenuPopup(nullptr);
  for (TMenuItem* m : {Ed->DenoiseMenu, Ed->DenoisePrintMenu}) {
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Visible()) << m->Caption();
  }
  EXPECT_EQ(Ed->DenoiseMenu->Caption(), "Clean up (denoise)...");
  EXPECT_EQ(Ed->DenoisePrintMenu->Caption(), "Acquire noise profile");
  const TMEUndoItem* top = Ed->UndoItemAt(0);
  // Copies the text now, since the entry at the top could be another one after the key presses. An
  // empty history gives a null entry, which is compared as an empty description.
  const std::string description = top ? top->Description : std::string();
  // The key is tried with Ctrl and with Alt. Neither may open a dialog, touch the frames or add an
  // undo entry.
  for (uint32_t held : {kVkCtrl, kVkAlt}) {
    Keys({held}, 'U');
    EXPECT_EQ(ActiveToolForm, nullptr);
  }
  EXPECT_EQ(Frames(s), before);
  const TMEUndoItem* now = Ed->UndoItemAt(0);
  EXPECT_EQ(now ? now->Description : std::string(), description);
}

}  // namespace
}  // namespace kw
