#include "ui/settings/SettingsAboutPage.h"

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
#include "gui/vcl/Form.h"
#include "song/SongClock.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"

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

// A wheel's box: the page shows through around the wheel, which paints only itself.
class TAboutWheelBox : public TQuickPaintBox {
 public:
  explicit TAboutWheelBox(TComponent* owner) : TQuickPaintBox(owner) {
    ControlStyle &= ~csOpaque;
    SetTransparent(true);
  }
};

float AboutFadeIn(double elapsed, int32_t end) {
  const double t = std::clamp((double(end) - elapsed) / 1000.0, 0.0, 1.0);
  return float(1.0 - t * t);
}

std::string AboutCreditsFile() { return ProgramFolders.Program + "System/Texts/About/AboutTxt.txt"; }

TSettingsAboutPage::TSettingsAboutPage(TComponent* owner, TVectorSheet* sheet) : fSheet(sheet) {
  TVectorSheet* page = sheet;
  auto label = [&](const char* name, const std::string& caption, int32_t y, int32_t height, float size) {
    auto* l = new TQuickLabel(owner);
    l->SetName(name);
    l->SetCaption(caption);
    l->SetParent(page);
    l->QuickFont().SetSize(size);
    l->SetBounds(40, y, 600, height);
    return l;
  };
  std::string number = KW_VERSION_TEXT;
  number = number.substr(0, number.find('.'));
  Labels[0] = label("AboutTitleLabel", "Veldane", 20, 56, 30);
  Labels[1] = label("AboutNumberLabel", number, 76, 40, 20);
  Labels[2] = label("AboutVersionLabel", "Version " KW_VERSION_TEXT, 118, 26, 10);
  for (size_t i = 0; i < Wheels.size(); ++i) {
    auto* w = new TAboutWheelBox(owner);
    w->SetName("AboutWheel" + std::to_string(i + 1));
    w->SetParent(page);
    w->SetBounds(kWheelPlaces[i].Left, kWheelPlaces[i].Top, kWheelPlaces[i].Size, kWheelPlaces[i].Size);
    w->Tag = int32_t(i);
    w->OnPaint = MakeNotify<&TSettingsAboutPage::WheelPaint>(this);
    Wheels[i] = w;
  }
  CreditsMemo = new TQuickMemo(owner);
  CreditsMemo->SetName("CreditsMemo");
  CreditsMemo->SetParent(page);
  CreditsMemo->SetAccessMode(TQuickMemoAccessMode::qmViewOnly);
  CreditsMemo->SetBounds(40, 160, 790, 340);
  CreditsMemo->OnClick = MakeNotify<&TSettingsAboutPage::CreditsMemoClick>(this);
}

bool TSettingsAboutPage::LogoShown() const { return fLogo && fLogo->Visible(); }

TRect TSettingsAboutPage::LogoRect() const { return fLogo ? fLogo->Rect() : TRect{}; }

TSettingsAboutPage::~TSettingsAboutPage() {
  AnimTimerRemove(MakeProc<&TSettingsAboutPage::Step>(this));
  FreeLogo();
}

void TSettingsAboutPage::ShowLogo() {
  if (!fLogo) {
    TDIB picture;
    try {
      picture.LoadPNG(FindSkinFile("AboutLogo.png"));
    } catch (const std::exception&) {
      return;  // a skin without a logo shows none
    }
    if (picture.GetWidth() < 1 || picture.GetHeight() < 1) return;
    picture.SetBitCount(32);
    const float scale = ControlDispMetrics(GetParentForm(fSheet)).Scale;
    const int32_t w = std::max(1, int32_t(std::lround(picture.GetWidth() * scale)));
    const int32_t h = std::max(1, int32_t(std::lround(picture.GetHeight() * scale)));
    fLogo = new TAboutLogo();
    fLogo->SetBounds({0, 0, w, h}, false);
    fLogo->Bitmap()->FillRect(fLogo->Bitmap()->GetBoundsRect(), 0, 256);
    picture.ResizeTo(*fLogo->Bitmap(), picture.GetBoundsRect(), {0, 0, w, h}, 1);
  }
  MoveLogo();
  if (!fLogo->Make()) return;
  fLogo->SetVisible(true);
  KeepLogoAboveDialog();
}

void TSettingsAboutPage::KeepLogoAboveDialog() {
  // Just above the dialog rather than above every window. A first show maps and raises the
  // dialog after the page has started, so each step puts the logo back above it (a no-op
  // while it is there).
  if (!LogoShown()) return;
  if (TCustomForm* dialog = GetParentForm(fSheet)) fLogo->SetInsertAfter(dialog->Handle());
}

void TSettingsAboutPage::HideLogo() {
  if (fLogo) fLogo->SetVisible(false);
}

void TSettingsAboutPage::FreeLogo() {
  if (!fLogo) return;
  // Freed at once on the GUI thread, never from its own window's messages: no posted release
  // is left for a queue that may not run again.
  TAboutLogo* logo = fLogo;
  fLogo = nullptr;
  delete logo;
}

void TSettingsAboutPage::MoveLogo() {
  if (!fLogo) return;
  TVectorSheet* page = fSheet;
  const float scale = ControlDispMetrics(GetParentForm(page)).Scale;
  const TPoint origin = page->ClientToScreen({page->ClientWidth() - int32_t(std::lround(kLogoFromRight * scale)),
                                               int32_t(std::lround(kLogoTop * scale))});
  const double angle = Elapsed * kLogoAngleSpeed;
  const int32_t x = origin.X + int32_t(std::lround(std::cos(angle) * kLogoRadius * scale));
  const int32_t y = origin.Y + int32_t(std::lround(std::sin(angle) * kLogoRadius * scale));
  const TRect& r = fLogo->Rect();
  fLogo->SetBounds({x, y, x + r.Width(), y + r.Height()}, false);
  // While the song plays the logo beats with it: brightest on the beat, fading to the next.
  if (PlayState == 1 && SongPPQ > 0) {
    const double phase = std::fmod(std::max(GetSongPosF(), 0.0), double(SongPPQ)) / SongPPQ;
    fLogo->Alpha = 255 - int32_t(std::lround(96 * phase));
  } else {
    fLogo->Alpha = 255;
  }
  fLogo->UpdateLayered();
}

void TSettingsAboutPage::WheelPaint(TObject* sender) {
  auto* box = dynamic_cast<TQuickPaintBox*>(sender);
  if (!box || box->Tag < 0 || box->Tag >= int32_t(Wheels.size())) return;
  if (TDIB* dib = box->Canvas().DIB) {
    const TWheelState& w = WheelStates[size_t(box->Tag)];
    PaintWheel(*dib, float(std::min(box->Width(), box->Height())), float(w.Angle), w.Opacity);
  }
}

void TSettingsAboutPage::StepWheels(double ms) {
  for (size_t i = 0; i < WheelStates.size(); ++i) {
    TWheelState& w = WheelStates[i];
    if (i == 3) {
      // The fourth always spins.
      w.Opacity = 256;
      w.Angle = std::fmod(w.Angle + ms * kSpinSpeed, 2 * std::numbers::pi);
    } else if (FancyAnimationsLevel >= 2) {
      // Rolled in: turning while it fades in, still once it is whole.
      const float shown = AboutFadeIn(Elapsed, kWheelEnds[i]);
      w.Opacity = int32_t(shown * 256);
      w.Angle = (1.0 - shown) * -2 * std::numbers::pi;
    } else {
      w.Opacity = 256;
      w.Angle = 0;
    }
    if (Wheels[i]) Wheels[i]->Invalidate();
  }
}

void TSettingsAboutPage::StartAnimation() {
  if (!CreditsMemo->Text().empty()) return;
  Elapsed = 0;
  ShowLogo();
  CreditsMemo->SetText(ReadCreditsText(AboutCreditsFile()));
  CreditsMemo->SetScrollPos(1, 0, 0);
  Elapsed = 0;
  fCreditsScroll = 0;
  ManualReading = false;
  for (TQuickLabel* l : Labels) l->TextOpacity = 0;
  for (TWheelState& w : WheelStates) w = TWheelState();
  StepWheels(0);
  SetControlOpacity(CreditsMemo, 0);
  AnimTimerAdd(true, MakeProc<&TSettingsAboutPage::Step>(this));
}

void TSettingsAboutPage::StopAnimation() {
  AnimTimerRemove(MakeProc<&TSettingsAboutPage::Step>(this));
  HideLogo();
  if (!CreditsMemo) return;
  CreditsMemo->SetText(std::string());
  SetControlOpacity(CreditsMemo, 256);
  for (TQuickLabel* l : Labels) {
    l->TextOpacity = 272;
    l->SetTextOffset(0);
  }
  for (size_t i = 0; i < Wheels.size(); ++i) {
    WheelStates[i] = TWheelState();
    if (Wheels[i]) Wheels[i]->Invalidate();
  }
}

void TSettingsAboutPage::Step() {
  const double before = Elapsed;
  Elapsed += double(std::max(AnimTimerInterval, 1)) * std::max(AnimTimerPendingSteps(), 1);
  // The skin's start-up sound, unless the song is playing.
  if (before < kAboutSoundAt && Elapsed >= kAboutSoundAt && PlayState == 0) {
    PlayStartSound();
    ++SoundsPlayed;
  }
  MoveLogo();
  KeepLogoAboveDialog();
  StepWheels(Elapsed - before);
  // The labels fade in and slide into place, each by its own end.
  for (size_t i = 0; i < Labels.size(); ++i) {
    const float shown = AboutFadeIn(Elapsed, kLabelEnds[i]);
    Labels[i]->TextOpacity = int32_t(shown * 256);
    Labels[i]->SetTextOffset((1 - shown) * kLabelSlide);
    Labels[i]->Invalidate();
  }
  if (Elapsed < kCreditsStart) return;
  // The credits fade in after the labels, with the square of the time.
  const double f = std::clamp((Elapsed - kCreditsStart) / 1000.0, 0.0, 1.0);
  SetControlOpacity(CreditsMemo, int32_t(f * f * 256));
  if (ManualReading) return;
  fCreditsScroll += (Elapsed - std::max(before, double(kCreditsStart))) * kCreditsSpeed / 1000.0;
  const int32_t want = int32_t(fCreditsScroll);
  if (want <= CreditsMemo->VPos()) return;
  CreditsMemo->SetScrollPos(1, want, 0);
  // The end reached: the reader takes over.
  if (CreditsMemo->VPos() < want) ManualReading = true;
}

void TSettingsAboutPage::CreditsMemoClick(TObject*) {
  ManualReading = !ManualReading;
  fCreditsScroll = CreditsMemo->VPos();
}

}  // namespace kw
