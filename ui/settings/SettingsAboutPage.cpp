// The Settings dialog's About page: the program's name, number and version fade in and the
// credits scroll by themselves while the page shows (a left click on them stops or resumes it).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "core/HostGlobals.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/LayeredControl.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/controls/VectorSheet.h"
#include "song/SongClock.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

// The credits when the text file is missing.
constexpr const char* kBuiltInCredits =
    "Veldane\rA music production engine and its windows.\r\rFree software under the GNU General Public "
    "License, version 3 or later.";
// The labels' ends of fading in (ms after the start) and how far they slide into place.
constexpr int32_t kLabelEnds[] = {1000, 1150, 1100};
constexpr float kLabelSlide = 40;
// The credits start after the labels and scroll by this many pixels a second.
constexpr int32_t kCreditsStart = 1000;
constexpr double kCreditsSpeed = 24;
// The start-up sound plays this far into the animation.
constexpr int32_t kAboutSoundAt = 750;
// The logo circles its place at this angle speed (radians per ms) and radius (pixels at 100 %).
constexpr double kLogoAngleSpeed = 0.00154, kLogoRadius = 3.6;
// Where the logo floats, at 100 %: this far left of the page's right edge and below its top.
constexpr int32_t kLogoFromRight = 152, kLogoTop = 28;
// The wheels beside the labels: left, top and size at 100 %; the first three turn in by these
// ends (ms), the fourth spins at this speed (radians per ms).
constexpr struct {
  int32_t Left, Top, Size;
} kWheelPlaces[4] = {{380, 24, 56}, {446, 44, 40}, {496, 30, 30}, {540, 64, 24}};
constexpr int32_t kWheelEnds[3] = {1900, 2050, 2200};
constexpr double kSpinSpeed = 0.0025;

// A wheel: a rim lit towards its edge, a hub and six spokes, turned by the angle.
void PaintWheel(TDIB& dib, float size, float angle, int32_t opacity) {
  if (opacity <= 0) return;
  const float c = size / 2, rim = c - 1, op = float(std::min(opacity, 256)) / 256.0f;
  constexpr uint32_t kRim = 0xFFB8C4D0u, kSpoke = 0xFF8C98A4u;
  dib.FillRingAA(kRim, false, c, c, rim * 0.78f, rim, op);
  for (int32_t k = 0; k < 6; ++k) {
    const float a = angle + float(k) * float(std::numbers::pi) / 3.0f;
    dib.DrawThickLineAA(kSpoke, 0, c + std::cos(a) * rim * 0.2f, c + std::sin(a) * rim * 0.2f,
                        c + std::cos(a) * rim * 0.8f, c + std::sin(a) * rim * 0.8f, std::max(1.0f, size / 28), op);
  }
  dib.FillEllipseAA(kRim, c, c, rim * 0.22f, rim * 0.22f, op);
}

std::string ReadCreditsText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return kBuiltInCredits;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text;
  // Tabs go; any line break becomes the memo's.
  for (char c : buffer.str()) {
    if (c == '\t') continue;
    if (c == '\n') {
      if (text.empty() || text.back() != '\r') text += '\r';
      continue;
    }
    text += c;
  }
  return text;
}

}  // namespace

// The floating logo: the skin's picture in a small layered window of its own, above the dialog.
class TAboutLogo : public TLightweightLayeredControl {
 public:
  TAboutLogo() : TLightweightLayeredControl(nullptr) {}
  bool Make() { return Handle() || CreateLayeredWindow(); }
};

float AboutFadeIn(double elapsed, int32_t end) {
  const double t = std::clamp((double(end) - elapsed) / 1000.0, 0.0, 1.0);
  return float(1.0 - t * t);
}

std::string AboutCreditsFile() { return ProgramFolders.Program + "System/Texts/About/AboutTxt.txt"; }

void TMIDIForm::BuildAboutPage() {
  TVectorSheet* page = Pages[spAbout];
  auto label = [&](const char* name, const std::string& caption, int32_t y, int32_t height, float size) {
    auto* l = new TQuickLabel(this);
    l->SetName(name);
    l->SetCaption(caption);
    l->SetParent(page);
    l->QuickFont().SetSize(size);
    l->SetBounds(40, y, 600, height);
    return l;
  };
  std::string number = KW_VERSION_TEXT;
  number = number.substr(0, number.find('.'));
  AboutLabels[0] = label("AboutTitleLabel", "Veldane", 20, 56, 30);
  AboutLabels[1] = label("AboutNumberLabel", number, 76, 40, 20);
  AboutLabels[2] = label("AboutVersionLabel", "Version " KW_VERSION_TEXT, 118, 26, 10);
  for (size_t i = 0; i < AboutWheels.size(); ++i) {
    auto* w = new TQuickPaintBox(this);
    w->SetName("AboutWheel" + std::to_string(i + 1));
    w->SetParent(page);
    w->SetBounds(kWheelPlaces[i].Left, kWheelPlaces[i].Top, kWheelPlaces[i].Size, kWheelPlaces[i].Size);
    w->Tag = int32_t(i);
    w->OnPaint = MakeNotify<&TMIDIForm::AboutWheelPaint>(this);
    AboutWheels[i] = w;
  }
  CreditsMemo = new TQuickMemo(this);
  CreditsMemo->SetName("CreditsMemo");
  CreditsMemo->SetParent(page);
  CreditsMemo->SetAccessMode(TQuickMemoAccessMode::qmViewOnly);
  CreditsMemo->SetBounds(40, 160, 790, 340);
  CreditsMemo->OnClick = MakeNotify<&TMIDIForm::CreditsMemoClick>(this);
}

bool TMIDIForm::AboutLogoShown() const { return fAboutLogo && fAboutLogo->Visible(); }

TRect TMIDIForm::AboutLogoRect() const { return fAboutLogo ? fAboutLogo->Rect() : TRect{}; }

void TMIDIForm::ShowAboutLogo() {
  if (!fAboutLogo) {
    TDIB picture;
    try {
      picture.LoadPNG(FindSkinFile("AboutLogo.png"));
    } catch (const std::exception&) {
      return;  // a skin without a logo shows none
    }
    if (picture.GetWidth() < 1 || picture.GetHeight() < 1) return;
    picture.SetBitCount(32);
    const float scale = ControlDispMetrics(this).Scale;
    const int32_t w = std::max(1, int32_t(std::lround(picture.GetWidth() * scale)));
    const int32_t h = std::max(1, int32_t(std::lround(picture.GetHeight() * scale)));
    fAboutLogo = new TAboutLogo();
    fAboutLogo->SetBounds({0, 0, w, h}, false);
    fAboutLogo->Bitmap()->FillRect(fAboutLogo->Bitmap()->GetBoundsRect(), 0, 256);
    picture.ResizeTo(*fAboutLogo->Bitmap(), picture.GetBoundsRect(), {0, 0, w, h}, 1);
  }
  MoveAboutLogo();
  if (!fAboutLogo->Make()) return;
  fAboutLogo->SetVisible(true);
  // Kept just above the dialog rather than above every window.
  fAboutLogo->SetInsertAfter(Handle());
}

void TMIDIForm::HideAboutLogo() {
  if (fAboutLogo) fAboutLogo->SetVisible(false);
}

void TMIDIForm::FreeAboutLogo() {
  if (!fAboutLogo) return;
  // Freed at once on the GUI thread, never from its own window's messages: no posted release
  // is left for a queue that may not run again.
  TAboutLogo* logo = fAboutLogo;
  fAboutLogo = nullptr;
  delete logo;
}

void TMIDIForm::MoveAboutLogo() {
  if (!fAboutLogo) return;
  TVectorSheet* page = Pages[spAbout];
  const float scale = ControlDispMetrics(this).Scale;
  const TPoint origin = page->ClientToScreen({page->ClientWidth() - int32_t(std::lround(kLogoFromRight * scale)),
                                               int32_t(std::lround(kLogoTop * scale))});
  const double angle = AboutElapsed * kLogoAngleSpeed;
  const int32_t x = origin.X + int32_t(std::lround(std::cos(angle) * kLogoRadius * scale));
  const int32_t y = origin.Y + int32_t(std::lround(std::sin(angle) * kLogoRadius * scale));
  const TRect& r = fAboutLogo->Rect();
  fAboutLogo->SetBounds({x, y, x + r.Width(), y + r.Height()}, false);
  // While the song plays the logo beats with it: brightest on the beat, fading to the next.
  if (PlayState == 1 && SongPPQ > 0) {
    const double phase = std::fmod(std::max(GetSongPosF(), 0.0), double(SongPPQ)) / SongPPQ;
    fAboutLogo->Alpha = 255 - int32_t(std::lround(96 * phase));
  } else {
    fAboutLogo->Alpha = 255;
  }
  fAboutLogo->UpdateLayered();
}

void TMIDIForm::AboutWheelPaint(TObject* sender) {
  auto* box = dynamic_cast<TQuickPaintBox*>(sender);
  if (!box || box->Tag < 0 || box->Tag >= int32_t(AboutWheels.size())) return;
  if (TDIB* dib = box->Canvas().DIB) {
    const TAboutWheelState& w = AboutWheelStates[size_t(box->Tag)];
    PaintWheel(*dib, float(std::min(box->Width(), box->Height())), float(w.Angle), w.Opacity);
  }
}

void TMIDIForm::StepAboutWheels(double ms) {
  for (size_t i = 0; i < AboutWheelStates.size(); ++i) {
    TAboutWheelState& w = AboutWheelStates[i];
    if (i == 3) {
      // The fourth always spins.
      w.Opacity = 256;
      w.Angle = std::fmod(w.Angle + ms * kSpinSpeed, 2 * std::numbers::pi);
    } else if (FancyAnimationsLevel >= 2) {
      // Rolled in: turning while it fades in, still once it is whole.
      const float shown = AboutFadeIn(AboutElapsed, kWheelEnds[i]);
      w.Opacity = int32_t(shown * 256);
      w.Angle = (1.0 - shown) * -2 * std::numbers::pi;
    } else {
      w.Opacity = 256;
      w.Angle = 0;
    }
    if (AboutWheels[i]) AboutWheels[i]->Invalidate();
  }
}

void TMIDIForm::StartAboutAnimation() {
  if (!CreditsMemo->Text().empty()) return;
  AboutElapsed = 0;
  ShowAboutLogo();
  CreditsMemo->SetText(ReadCreditsText(AboutCreditsFile()));
  CreditsMemo->SetScrollPos(1, 0, 0);
  AboutElapsed = 0;
  fCreditsScroll = 0;
  AboutManualReading = false;
  for (TQuickLabel* l : AboutLabels) l->TextOpacity = 0;
  for (TAboutWheelState& w : AboutWheelStates) w = TAboutWheelState();
  StepAboutWheels(0);
  SetControlOpacity(CreditsMemo, 0);
  AnimTimerAdd(true, MakeProc<&TMIDIForm::AboutStep>(this));
}

void TMIDIForm::StopAboutAnimation() {
  AnimTimerRemove(MakeProc<&TMIDIForm::AboutStep>(this));
  HideAboutLogo();
  if (!CreditsMemo) return;
  CreditsMemo->SetText(std::string());
  SetControlOpacity(CreditsMemo, 256);
  for (TQuickLabel* l : AboutLabels) {
    l->TextOpacity = 272;
    l->SetTextOffset(0);
  }
  for (size_t i = 0; i < AboutWheels.size(); ++i) {
    AboutWheelStates[i] = TAboutWheelState();
    if (AboutWheels[i]) AboutWheels[i]->Invalidate();
  }
}

void TMIDIForm::AboutStep() {
  const double before = AboutElapsed;
  AboutElapsed += double(std::max(AnimTimerInterval, 1)) * std::max(AnimTimerPendingSteps(), 1);
  // The skin's start-up sound, unless the song is playing.
  if (before < kAboutSoundAt && AboutElapsed >= kAboutSoundAt && PlayState == 0) {
    PlayStartSound();
    ++AboutSoundsPlayed;
  }
  MoveAboutLogo();
  StepAboutWheels(AboutElapsed - before);
  // The labels fade in and slide into place, each by its own end.
  for (size_t i = 0; i < AboutLabels.size(); ++i) {
    const float shown = AboutFadeIn(AboutElapsed, kLabelEnds[i]);
    AboutLabels[i]->TextOpacity = int32_t(shown * 256);
    AboutLabels[i]->SetTextOffset((1 - shown) * kLabelSlide);
    AboutLabels[i]->Invalidate();
  }
  if (AboutElapsed < kCreditsStart) return;
  // The credits fade in after the labels, with the square of the time.
  const double f = std::clamp((AboutElapsed - kCreditsStart) / 1000.0, 0.0, 1.0);
  SetControlOpacity(CreditsMemo, int32_t(f * f * 256));
  if (AboutManualReading) return;
  fCreditsScroll += (AboutElapsed - std::max(before, double(kCreditsStart))) * kCreditsSpeed / 1000.0;
  const int32_t want = int32_t(fCreditsScroll);
  if (want <= CreditsMemo->VPos()) return;
  CreditsMemo->SetScrollPos(1, want, 0);
  // The end reached: the reader takes over.
  if (CreditsMemo->VPos() < want) AboutManualReading = true;
}

void TMIDIForm::CreditsMemoClick(TObject*) {
  AboutManualReading = !AboutManualReading;
  fCreditsScroll = CreditsMemo->VPos();
}

}  // namespace kw
