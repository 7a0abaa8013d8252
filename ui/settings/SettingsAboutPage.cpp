// The Settings dialog's About page: the program's name, number and version fade in and the
// credits scroll by themselves while the page shows (a left click on them stops or resumes it).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/HostGlobals.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorSheet.h"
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
  CreditsMemo = new TQuickMemo(this);
  CreditsMemo->SetName("CreditsMemo");
  CreditsMemo->SetParent(page);
  CreditsMemo->SetAccessMode(TQuickMemoAccessMode::qmViewOnly);
  CreditsMemo->SetBounds(40, 160, 790, 340);
  CreditsMemo->OnClick = MakeNotify<&TMIDIForm::CreditsMemoClick>(this);
}

void TMIDIForm::StartAboutAnimation() {
  if (!CreditsMemo->Text().empty()) return;
  CreditsMemo->SetText(ReadCreditsText(AboutCreditsFile()));
  CreditsMemo->SetScrollPos(1, 0, 0);
  AboutElapsed = 0;
  fCreditsScroll = 0;
  AboutManualReading = false;
  for (TQuickLabel* l : AboutLabels) l->TextOpacity = 0;
  SetControlOpacity(CreditsMemo, 0);
  AnimTimerAdd(true, MakeProc<&TMIDIForm::AboutStep>(this));
}

void TMIDIForm::StopAboutAnimation() {
  AnimTimerRemove(MakeProc<&TMIDIForm::AboutStep>(this));
  if (!CreditsMemo) return;
  CreditsMemo->SetText(std::string());
  SetControlOpacity(CreditsMemo, 256);
  for (TQuickLabel* l : AboutLabels) {
    l->TextOpacity = 272;
    l->SetTextOffset(0);
  }
}

void TMIDIForm::AboutStep() {
  const double before = AboutElapsed;
  AboutElapsed += double(std::max(AnimTimerInterval, 1)) * std::max(AnimTimerPendingSteps(), 1);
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
