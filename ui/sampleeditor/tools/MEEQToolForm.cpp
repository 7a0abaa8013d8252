/*
 * Turns a curve drawn over a frequency axis into a response of magnitudes and phases and filters a
 * stretch of audio with it. Init borrows one of two program-wide curves and converts it from Hz to
 * axis positions; the destructor converts it back, because the next form may use another sample
 * rate. A scale change makes the same round trip and then repaints the spectrogram behind the
 * curve. Process and ApplyMask both end in Filter, which reads the curve bin by bin. The mode must
 * be set before Init, and Filter does nothing until Init has supplied a curve with a sample rate.
 */
#include "ui/sampleeditor/tools/MEEQToolForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/DSP_FFT.h"
#include "audio/DSP_FFTFilter.h"
#include "audio/MMap.h"
#include "audio/SoundProcs.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/UserQuestions.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Menus.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Indexed by mode and filled on first use by ModeMap. An open form keeps a bare pointer to its
// entry and still uses it in its destructor, so FreeModeMaps may run only when such forms are
// gone.
std::unique_ptr<TMEQMap> gModeMaps[2];

// What the spectrum's bins hold: gains (or phases), the mask, or the mask inverted.
enum : int32_t { kFilterEQ = 0, kFilterMask = 1, kFilterMaskInverted = 2 };

constexpr int32_t kSpectrogramOrder = 10;  // 1024-point spectra
constexpr int32_t kBackMargin = 15;
constexpr uint32_t kBackLineColour = 0xFF899297;

// The spectrogram's 256 colours from the editor's "Artwork/EQ.bmp" (one row of 24-bit
// pixels), or grey steps when it cannot be read.
std::vector<uint32_t> SpectrogramPalette() {
  std::vector<uint32_t> p(256);
  // The grey steps go in first, so each early return below hands back a complete palette.
  for (uint32_t i = 0; i < 256; ++i) p[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
  std::ifstream f(EditorDataFolder() + "Artwork/EQ.bmp", std::ios::binary);
  uint8_t head[54] = {};
  if (!f.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != 'B' || head[1] != 'M') return p;
  const auto u32 = [&](int at) { return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 | uint32_t(head[at + 3]) << 24; };
  const uint32_t offset = u32(10), width = u32(18);
  const uint16_t bits = uint16_t(head[28] | head[29] << 8);
  if (bits != 24 || width < 2 || width > 4096) return p;
  std::vector<uint8_t> row(size_t(width) * 3);
  f.seekg(offset);
  if (!f.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()))) return p;
  for (uint32_t i = 0; i < 256; ++i) {
    // Spreads the 256 entries over the row from its first pixel to its last: with 511 pixels entry
    // 1 takes pixel 2 and entry 255 takes pixel 510. The division comes before the factor 3 so
    // that k lands on the start of a pixel, whose bytes are blue, green, red.
    const size_t k = size_t(i) * (width - 1) / 255 * 3;
    p[i] = 0xFF000000u | uint32_t(row[k + 2]) << 16 | uint32_t(row[k + 1]) << 8 | row[k];
  }
  return p;
}

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

std::string TMEEQToolForm::DefaultCurveFile(int32_t mode) {
  return EditorDataFolder() + (mode == 1 ? "Maps/Spectral mask - default.ziv" : "Maps/EQ - default.ziv");
}

TMEQMap& TMEEQToolForm::ModeMap(int32_t mode) {
  mode = std::clamp(mode, 0, 1);
  if (!gModeMaps[mode]) {
    gModeMaps[mode] = std::make_unique<TMEQMap>();
    SaveLoadEnvelopeFile(*gModeMaps[mode], DefaultCurveFile(mode), false);
    gModeMaps[mode]->Recalculate();
  }
  return *gModeMaps[mode];
}

void TMEEQToolForm::FreeModeMaps() {
  for (auto& m : gModeMaps) m.reset();
}

double TMEEQToolForm::EQGain(double v) {
  // The exponent runs from 0 to 2: a value of 0.25 gives (sqrt(3) - 1) / 2, about 0.37, and 1
  // gives (9 - 1) / 2 = 4. The separate case for 1 keeps unity free of rounding.
  const double g = 2 * v;
  return g == 1 ? 1.0 : (std::pow(3.0, g) - 1) / 2;
}

int32_t TMEEQToolForm::BinsExponent(double rate) {
  const double want = std::round(2 * rate);
  // At 44100 Hz the target is 88200; 2^16 = 65536 falls short, so k becomes 17. A rate of 0 leaves
  // k at 1, which the clamp lifts to 4, and at very high rates the limit of 20 wins over the
  // target.
  int32_t k = 1;
  while (k < 20 && double(int64_t(1) << k) < want) ++k;
  return std::clamp(k, 4, 20);
}

TMEEQToolForm::TMEEQToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEEQToolForm");
  SetCaption("Equalizer");
  AddLabel("Envelope", 0, 0, 100);
  MixLabel = AddLabel("Mix", 0, 28, 70);
  MixWheel = AddSlider("MixWheel", 0, 256, 256, 70, 28, 170);
  MixWheel->Tag = 2;
  MixWheel->SetHint("|Mix");
  MixWheel->OnChange = MakeNotify<&TMEEQToolForm::CFWheelRelease>(this);
  AddLabel("Freq scale", 250, 28, 80);
  ScaleWheel = AddSlider("ScaleWheel", 0, 256, 256, 330, 28, 170);
  ScaleWheel->SetHint("|Frequency curve");
  ScaleWheel->OnChange = MakeNotify<&TMEEQToolForm::ScaleWheelChange>(this);
  SmoothBox = AddCheck("SmoothBox", "Smooth", 0, 56, 120);
  SmoothBox->SetHint("|Smooth up final envelope to reduce ringing");
  SmoothBox->SetChecked(true);
  PhasesBox = AddCheck("PhasesBox", "Phases", 130, 56, 120);
  PhasesBox->SetHint("|Edit phases instead of magnitudes");
  PhasesBox->OnClick = MakeNotify<&TMEEQToolForm::PhasesBoxClick>(this);
  OptionsBtn = AddButton("OptionsBtn", "...", 470, 56, 30);
  OptionsBtn->SetHint("|Set");
  OptionsMenu = new TQuickPopupMenu(this);
  OptionsBtn->SetPopupMenu(OptionsMenu);
  OptionsBtn->PopupAlign = TPopupAlign::Popup_Bottom;
  OptionsBtn->PopupButton = TMouseButton::mbLeft;
  // The tag doubles as the width handed to FilterUnharmonics; a negative one makes a heading
  // without a click handler.
  const auto item = [this](const std::string& caption, int32_t tag) {
    auto* i = new TMenuItem(OptionsMenu);
    i->SetCaption(caption);
    i->Tag = tag;
    if (tag >= 0) {
      i->Hint = "|Filter unharmonics (based on middle note)";
      i->OnClick = MakeNotify<&TMEEQToolForm::OptionsMenuClick>(this);
    }
    OptionsMenu->Items()->Add(i);
  };
  item("-Filter unharmonics", -1);
  item("Filter unharmonics - narrow", 0);
  item("Filter unharmonics - normal", 1);
  item("Filter unharmonics - wide", 2);
  EnvEditor = new TMEnvEditor(this);
  EnvEditor->SetName("EnvEditor");
  EnvEditor->SetParent(this);
  EnvEditor->OnShowHint = HintBarShowHint();
  EnvEditor->SetBounds(8, 26 + 8 + 84, 500, 260);
  EnvEditor->SetStyle(TMEStyle::MES_Alone);
  EnvEditor->AlternateColours = true;
  EnvEditor->ApplyCurveColourSet();
  EnvEditor->SetViewSetting("ViewGradient", false);
  EnvEditor->SlideBtn->SetDown(false);
  EnvEditor->SnapBtn->SetDown(false);
  EnvEditor->OnGetValueHint = MakeEvent<&TMEEQToolForm::GetValueHint>(this);
  EnvEditor->OnViewResize = MakeNotify<&TMEEQToolForm::PaintBackground>(this);
  AddButtonRow(true);
  SetContentSize(500, 350);
}

TMEEQToolForm::~TMEEQToolForm() {
  // The editor's background points into fBack, which dies with this form, and a resize would
  // repaint it. Both ties are cut, and the curve detached, before the curve is converted below.
  EnvEditor->BackPicture = nullptr;
  EnvEditor->OnViewResize = TNotifyEvent();
  EnvEditor->SetEnvelope(nullptr);
  // The program's curve outlives the sample: back to Hz, without a rate.
  if (fMap) {
    fMap->ToHz();
    fMap->SampleRate = 0;
  }
  if (Frame) Frame->PreviewSample(nullptr);
}

void TMEEQToolForm::SetMode(int32_t mode) {
  Mode = std::clamp(mode, 0, 1);
  if (Mode == 1) {
    // Init builds the embedded editor's settings section from this name, so the two modes keep
    // their settings apart.
    SetName("MEMaskToolForm");
    SetCaption("Spectral mask");
  }
  MixWheel->SetVisible(Mode == 0);
  MixLabel->SetVisible(Mode == 0);
  PhasesBox->SetVisible(Mode == 0);
}

void TMEEQToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  EnvEditor->OnShowHint = frame->OnShowHint;
  EnvEditor->SettingsSection = frame->SettingsSection + "\\" + Name();
  fMap = &ModeMap(Mode);
  fMap->ToHz();
  fMap->SampleRate = frame->Sample() ? frame->Sample()->SampleRate : 0;
  fMap->SetupAxis(ScaleWheel->Value() / 256.0);
  fMap->ToAxis(true);
  EnvEditor->SetEnvelope(fMap);
  // The mix of a spectral paste is judged after it, not auditioned.
  if (Mode == 1 && PrevBtn) PrevBtn->SetEnabled(false);
  // Loading the settings can move the scale wheel and the phases box, so the phase mode and the
  // axis are taken from them afterwards. The last call also paints the first background.
  StoreSettings(false);
  PhaseMode = Mode == 0 && PhasesBox->Checked();
  ScaleWheelChange(nullptr);
}

void TMEEQToolForm::ScaleWheelChange(TObject*) {
  if (!fMap) return;
  // The curve keeps its frequencies while the axis bends.
  EnvEditor->BeginUpdate(MEUpdate_All);
  // ToHz must run while the old axis is still set up; after SetupAxis the positions would be read
  // as other frequencies.
  fMap->ToHz();
  fMap->SetupAxis(ScaleWheel->Value() / 256.0);
  fMap->ToAxis(true);
  EnvEditor->ReattachAndEndUpdate();
  // The spectrogram's columns follow the axis, so it has to be redrawn after each bend.
  PaintBackground();
}

void TMEEQToolForm::PaintBackground(TObject*) {
  const int32_t w = EnvEditor->EnvVisual->Width(), h = EnvEditor->EnvVisual->Height();
  TWAVSample* s = Frame ? Frame->Sample() : nullptr;
  // A height of at least 32 leaves two or more rows between the margins, so the division by rows
  // below cannot be by zero.
  if (w < 1 || h < 2 * kBackMargin + 2 || !fMap || fMap->SampleRate <= 0 || !s || s->IsEmpty()) {
    EnvEditor->BackPicture = nullptr;
    return;
  }
  if (!fBack) fBack = std::make_unique<TDIB>();
  TDIB& b = *fBack;
  b.SetSizeAndDepth(w, h, 32);
  const uint32_t edge = SwapRBOpaque(EnvEditor->Background);
  b.FillRect({0, 0, w, h}, edge, 256);
  int32_t first = 0, last = -1;
  Frame->GetSelectionFrames(first, last);
  const int32_t n = 1 << kSpectrogramOrder;
  TFFT fft;
  // When the audio cannot be loaded, the selection is empty or the FFT fails, only the spectrogram
  // is left out; the lines below are still drawn.
  if (s->LoadMappedData() && last >= first && fft.Init(kSpectrogramOrder, kFFTSingle, 1, kFFTNoScaling)) {
    fft.SetWorkBufferSize(fft.GetWorkSize());
    const std::vector<uint32_t> palette = SpectrogramPalette();
    const size_t count = static_cast<size_t>(n);
    std::vector<float> in(count), out(count), window(count);
    for (int32_t i = 0; i < n; ++i) window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    // Each column's FFT bin on the curve's frequency axis.
    std::vector<int32_t> bins(static_cast<size_t>(w));
    // At 44100 Hz a bin is about 43 Hz wide: a column at 1000 Hz takes bin 23, and low columns can
    // share a bin.
    for (int32_t x = 0; x < w; ++x)
      bins[size_t(x)] = std::clamp(int32_t(std::lround(fMap->AxisToHz((x + 0.5) / w) / s->SampleRate * n)), 0, n / 2);
    const int32_t rows = h - 2 * kBackMargin;
    for (int32_t y = 0; y < rows; ++y) {
      // Centres the window on the row's frame, with a 64-bit product against overflow in long
      // selections. Windows at the ends reach past the selection into neighbouring audio, and past
      // the sample they read zeros.
      const int32_t at = first + int32_t(int64_t(last - first + 1) * y / rows) - n / 2;
      for (int32_t i = 0; i < n; ++i) {
        const int32_t f = at + i;
        float v = 0;
        if (f >= 0 && f < s->Length)
          for (int c = 0; c < s->Channels; ++c) v += s->GetValue(f, c);
        in[size_t(i)] = v * window[size_t(i)] / float(std::max<int>(s->Channels, 1));
      }
      fft.Forward(in.data(), out.data());
      for (int32_t x = 0; x < w; ++x) {
        const int32_t k = bins[size_t(x)];
        // The transform packs its output as the real DC term, then pairs of real and imaginary
        // parts, then the real Nyquist term in the last slot.
        const double re = k == 0 ? out[0] : k == n / 2 ? out[size_t(n - 1)] : out[size_t(2 * k - 1)];
        const double im = k == 0 || k == n / 2 ? 0 : out[size_t(2 * k)];
        // 0 dB at a full-scale sine, 120 dB of range over the palette.
        const double db = 10 * std::log10((re * re + im * im) / (double(n) * n / 16) + 1e-30);
        // For example, -40 dB gives 80 * 255 / 120 = entry 170; -120 dB and below take entry 0.
        const int32_t index = std::clamp(int32_t(std::lround((db + 120) * 255 / 120)), 0, 255);
        b.SetPixel(x, kBackMargin + y, palette[size_t(index)]);
      }
    }
  }
  // The margins' inner edges and the line of unity gain (or of a half-open mask).
  b.FillRect({0, kBackMargin - 1, w, kBackMargin}, kBackLineColour, 144);
  b.FillRect({0, h - kBackMargin, w, h - kBackMargin + 1}, kBackLineColour, 144);
  b.FillRect({0, h / 2, w, h / 2 + 1}, kBackLineColour, 144);
  EnvEditor->BackPicture = fBack.get();
  EnvEditor->InvalidateViews();
}

void TMEEQToolForm::CFWheelRelease(TObject* sender) {
  if (!Frame || !sender) return;
  Frame->DoShowHint(std::to_string(static_cast<TVectorSlider*>(sender)->Value() * 100 / 256) + "%");
}

// Only the reading changes: the points stay where they are, and Filter and GetValueHint take their
// heights as phases from -pi to pi.
void TMEEQToolForm::PhasesBoxClick(TObject*) { PhaseMode = PhasesBox->Checked(); }

void TMEEQToolForm::GetValueHint(TObject*, double value, int32_t valueType, std::string& text) {
  if (!fMap) return;
  char buf[96];
  // Type 0 is a position along the frequency axis; other types are heights of the curve, read
  // according to the mode.
  if (valueType != 0) {
    if (Mode == 1) {
      text = GainToDBText(value);
    } else if (PhaseMode) {
      // A height of 0.75 gives pi / 2, shown as 1.57rad and 90 degrees; 0.5 is no phase shift.
      const double phase = (2 * value - 1) * std::numbers::pi;
      std::snprintf(buf, sizeof buf, "%.2frad  %ld\u00B0", phase, std::lround(phase * 180 / std::numbers::pi));
      text = buf;
    } else {
      text = GainToDBText(EQGain(value));
    }
    return;
  }
  const double nyquist = fMap->SampleRate / 2;
  const double f = fMap->AxisToHz(value);
  if (f <= 0) {
    text = "DC";
    return;
  }
  // The axis' end computes a hair below half the rate.
  if (f >= nyquist * (1 - 1e-9)) {
    text = "Above Nyquist";
    return;
  }
  text.clear();
  // 440 Hz gives 57, shown as "A4" since 57 = 4 * 12 + 9. Numbers up to 11, below about 32 Hz, get
  // no note name, which also keeps negative numbers out of the table index.
  const long n = std::lround(12 * std::log2(f / 440) + 57);
  if (n > 11) text = std::string(kNoteNames[n % 12]) + std::to_string(n / 12) + " / ";
  text += std::to_string(std::lround(f)) + "Hz";
}

// A missing curve, an unset rate or an empty range leaves the audio untouched. The flag own
// requires a Frame, which Process checks before passing true.
void TMEEQToolForm::Filter(TWAVSample& sample, int32_t first, int32_t last, int32_t kind, double wet, bool own) {
  if (sample.IsEmpty() || !fMap || fMap->SampleRate <= 0 || last < first) return;
  TFFTFilter filter;
  filter.SetTarget(&sample);
  DoProgressText(this, "Computing impulse...", 0, 0);
  const int32_t m = 1 << BinsExponent(fMap->SampleRate);
  // Channel 0 holds magnitudes and channel 1 phases in radians; m + 1 frames cover both DC and the
  // top frequency.
  TWAVSample spectrum(2, kSampleFloat32, m + 1, true);
  spectrum.SetSampleRate(0, sample.SampleRate);
  // One render state walks the bins upwards: each bin's frequency at its place on the axis.
  TMEnvPlayState state;
  fMap->InitRenderState(state);
  const double top = fMap->FreqAxis.FreqTop;
  double previous = 0;
  for (int32_t u = 0; u <= m; ++u) {
    const double p = HzToFreqScale(fMap->FreqAxis, double(u) / m * top);
    // The state advances by a distance, not to a position, so bins must be visited in rising order
    // and previous updated each time.
    fMap->AdvanceState(state, p - previous);
    previous = p;
    const double v = std::clamp<double>(state.Value, 0.0, 1.0);
    float magnitude = 0, phase = 0;
    switch (kind) {
      case kFilterMask: magnitude = float(v); break;
      case kFilterMaskInverted: magnitude = float(1 - v); break;
      default:
        if (PhaseMode) {
          magnitude = 1;
          phase = float((2 * v - 1) * std::numbers::pi);
        } else {
          magnitude = float(EQGain(v));
        }
        break;
    }
    spectrum.SetValue(u, 0, magnitude);
    spectrum.SetValue(u, 1, phase);
  }
  filter.SetResponse(spectrum, SmoothBox->Checked());
  // The two levels add up to 1: a mix wheel at 64 gives 0.25 wet and 0.75 dry.
  filter.WetLevel = float(wet);
  filter.DryLevel = float(1 - wet);
  // Edge treatment brackets the filtering and applies only to the frame's own sample; ApplyMask
  // and other sample objects go without it.
  if (own) Frame->ClickFreeEdges(0xE41, &sample, first, last);
  filter.Process(first, last);
  filter.Mix(first, last);
  if (own) Frame->ClickFreeEdges(0x740, &sample, first, last);
}

void TMEEQToolForm::Process(TWAVSample& sample, int32_t first, int32_t last) {
  if (sample.IsEmpty()) return;
  TWaitCursorScope wait;
  Filter(sample, first, last, kFilterEQ, Mode == 0 ? MixWheel->Value() / 256.0 : 1.0,
         Frame && &sample == Frame->Sample());
  if (Frame) Frame->DoShowHint("");
}

// The flag sits between the two frame numbers, and bool and int32_t convert silently, so swapped
// arguments would still compile. For one curve the plain and inverted magnitudes add up to 1 in
// each bin.
void TMEEQToolForm::ApplyMask(TWAVSample& sample, int32_t first, bool invert, int32_t last) {
  Filter(sample, first, last, invert ? kFilterMaskInverted : kFilterMask, 1.0, false);
}

void TMEEQToolForm::Apply(bool process, bool saveUndo) {
  // The mask changes nothing itself: the frame's spectral paste applies it.
  if (Mode == 0) ProcessSelection("equalize", process, saveUndo);
}

void TMEEQToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  // The curve is not among the stored controls; it lives on in the shared map until FreeModeMaps.
  StoreControlList({ScaleWheel, MixWheel, SmoothBox, PhasesBox}, save, file);
}

// Smooth and Phases keep their state. Before Init there is no curve and only the wheels are reset.
void TMEEQToolForm::ResetBtnClick(TObject*) {
  ScaleWheel->ResetToDefault();
  MixWheel->ResetToDefault();
  if (!fMap) return;
  EnvEditor->SaveEnvelopeUndo("reset");
  EnvEditor->BeginUpdate(MEUpdate_All);
  const double rate = fMap->SampleRate;
  // The default file holds Hz: it is read without a rate, then put on the axis.
  fMap->ToHz();
  fMap->SampleRate = 0;
  fMap->Reset();
  SaveLoadEnvelopeFile(*fMap, DefaultCurveFile(Mode), false);
  fMap->SampleRate = rate;
  fMap->SetupAxis(ScaleWheel->Value() / 256.0);
  fMap->ToAxis(true);
  EnvEditor->ReattachAndEndUpdate();
}

void TMEEQToolForm::OptionsMenuClick(TObject* sender) {
  FilterUnharmonics(int32_t(static_cast<TMenuItem*>(sender)->Tag));
}

void TMEEQToolForm::FilterUnharmonics(int32_t width) {
  // The reset records its own undo step, so the comb adds a second one. It also happens when the
  // check below then gives up.
  ResetBtnClick(nullptr);
  // A linear axis and no smoothing: the comb's teeth stay where the harmonics are.
  ScaleWheel->SetValue(0, true);
  SmoothBox->SetChecked(false);
  if (!fMap || fMap->SampleRate <= 0 || !Frame || !Frame->Sample()) return;
  // Note 57 is 440 Hz, as in GetValueHint. The floor of 12, about 32.7 Hz, bounds the comb: at
  // 44100 Hz it has at most 674 teeth of four points.
  const int32_t root = std::max(Frame->Sample()->RootNote, 12);
  const double f0 = 440 * std::pow(2.0, (root - 57) / 12.0);
  const double x0 = f0 / (fMap->SampleRate / 2);
  static const struct {
    double Inner, Outer;
    float Tension;
  } kWidths[3] = {{0.0025, 0.005, -0.75f}, {0.05, 0.3, -0.5f}, {0.1, 0.45, -0.25f}};
  const auto& w = kWidths[std::clamp(width, 0, 2)];
  // Half-widths of a tooth's top and foot as fractions of the harmonic spacing. Even the widest
  // foot, 0.45, stays under half of it, so neighbouring teeth do not overlap. The offsets are in
  // linear axis units, which is why the scale was set to 0.
  const double l = w.Inner * x0, h = w.Outer * x0;
  // In the equalizer 0.5 is unity gain, so harmonics pass unchanged while 0 silences what lies
  // between them.
  const float u = PhaseMode ? 1.0f : 0.5f;
  EnvEditor->SaveEnvelopeUndo("filter unharmonics");
  EnvEditor->BeginUpdate(MEUpdate_Points);
  fMap->Reset();
  for (int32_t i = 0; i < std::min<int32_t>(2, int32_t(fMap->Points.size())); ++i) fMap->Points[size_t(i)].Value = 0;
  const double top = fMap->FreqAxis.FreqTop;
  // Root note 45 is 220 Hz; at 44100 Hz x0 is about 0.00998, which puts 100 harmonics below the
  // top.
  for (double x = x0; x < 1; x += x0) {
    const double p = HzToFreqScale(fMap->FreqAxis, x * top);
    const auto put = [&](double at, float value, uint8_t type, float tension) {
      // The insertion may yield no valid point, so the index is checked before the curve type is
      // written through it.
      const int32_t k = fMap->InsertPoint(at, value, tension);
      if (fMap->IsPoint(k)) fMap->Points[size_t(k)].CurveType = type;
    };
    put(p - h, 0, 2, 0);
    put(p - l, u, 1, w.Tension);
    put(p + l, u, 2, 0);
    put(p + h, 0, 1, w.Tension);
  }
  fMap->Recalculate();
  EnvEditor->ReattachAndEndUpdate();
}

}  // namespace kw
