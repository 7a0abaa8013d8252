// The Settings dialog's About page: the program's name, number and version fade in and the
// credits scroll by themselves while the page shows (a left click on them stops or resumes it).
// The page knows only its sheet; the dialog owns it and starts and stops its animation.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Geometry.h"

namespace kw {

class TComponent;
class TObject;
class TQuickLabel;
class TQuickMemo;
class TQuickPaintBox;
class TVectorSheet;
class TAboutLogo;

// How far a label has faded in (0..1) at that time (ms) for a fade ending then.
float AboutFadeIn(double elapsed, int32_t end);
// The credits' text file in the program folder.
std::string AboutCreditsFile();

class TSettingsAboutPage {
 public:
  // The controls go on the sheet and belong to owner, as the dialog's other controls do.
  TSettingsAboutPage(TComponent* owner, TVectorSheet* sheet);
  ~TSettingsAboutPage();
  TSettingsAboutPage(const TSettingsAboutPage&) = delete;
  TSettingsAboutPage& operator=(const TSettingsAboutPage&) = delete;

  // The name, number and version labels and the credits.
  std::array<TQuickLabel*, 3> Labels{};
  TQuickMemo* CreditsMemo = nullptr;
  double Elapsed = 0;          // ms since the animation started
  bool ManualReading = false;  // the credits stay where the reader put them
  void StartAnimation();
  void StopAnimation();
  // The logo floating over the page's top right while the page shows, circling its place.
  bool LogoShown() const;
  TRect LogoRect() const;
  // The logo is the skin's picture: freed when the skin changes, made again when next shown.
  void FreeLogo();
  // Three wheels that roll in (at the animation level 2 and above) and a fourth that spins.
  struct TWheelState {
    double Angle = 0;     // radians
    int32_t Opacity = 0;  // 0..256
  };
  std::array<TQuickPaintBox*, 4> Wheels{};
  std::array<TWheelState, 4> WheelStates{};
  void WheelPaint(TObject* sender);
  void StepWheels(double ms);
  // How often the page played the skin's start-up sound.
  int32_t SoundsPlayed = 0;
  // One animation step, as the shared timer runs it.
  void Step();
  void CreditsMemoClick(TObject* sender);

 private:
  TVectorSheet* fSheet;
  double fCreditsScroll = 0;
  TAboutLogo* fLogo = nullptr;
  void ShowLogo();
  void HideLogo();
  void MoveLogo();
  void KeepLogoAboveDialog();
};

}  // namespace kw
