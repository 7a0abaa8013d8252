// The Settings dialog's General page beyond its stored boxes: the display scalings and the
// display's true density (read by the next start), the animations and the input device, all
// kept under the shared key the maker's programs read at their start.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/AllTools.h"
#include "core/ShellTools.h"
#include "platform/CommandLine.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/SysBtn.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorSlider.h"
#include "platform/Registry.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/StepSeqForm.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/settings/SettingsAboutPage.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

constexpr const char* kGenSharedKey = "Software\\Quillmark\\Shared\\General";
constexpr const char* kGenScalings = "100%|125%|150%|175%|200%|250%|300%|350%|400%";
// The third column of the page, beside the stored boxes' two.
constexpr int32_t kGenX = 10 + 2 * kSettingsColumn, kGenRow = 25, kGenLabelWidth = 110, kGenBoxWidth = 160;
// The small-text mark the label's parenthesis starts with.
constexpr char32_t kGenSmallTextMark = 0xE5A0;

int32_t ReadSharedGeneral(const char* name, int32_t def) {
  try {
    TRegistry reg(TRegRoot::CurrentUser);
    if (!reg.OpenKeyReadOnly(kGenSharedKey) || !reg.ValueExists(name)) return def;
    return reg.ReadInteger(name);
  } catch (const std::exception&) {
    return def;  // a value of another type reads as not set
  }
}

// The row of a stored density: 0 ("System" or "Main") unless it is one of the steps.
int32_t GenScalingRow(int32_t ppi) {
  for (int32_t i = 1; i < 10; ++i)
    if (kScalingDensities[i] == ppi) return i;
  return 0;
}

constexpr struct {
  const char* Extension;
  const char* TypeName;
  const char* Description;
} kGenFileTypes[] = {{".KWP", "KwPFile", "Veldane project file"},
                     {".TST", "TSTFile", "Veldane channel state file"},
                     {".TSC", "TSCFile", "Veldane score file"}};

}  // namespace

void RegisterProjectFileTypes(const std::string& launcher) {
  for (const auto& t : kGenFileTypes) RegisterFileType(t.Extension, launcher, t.TypeName, true, t.Description);
}

void UnregisterProjectFileTypes() {
  for (const auto& t : kGenFileTypes) DeleteClassesKey(t.Extension);
}

bool ProjectFileTypesRegistered(const std::string& launcher) {
  for (const auto& t : kGenFileTypes)
    if (!IsFileTypeOurs(t.Extension, launcher)) return false;
  return true;
}

void WriteSharedGeneralValue(const char* name, int32_t value) {
  try {
    TRegistry reg(TRegRoot::CurrentUser);
    if (reg.OpenKey(kGenSharedKey, true)) reg.WriteInteger(name, value);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old value.
  }
}

int32_t AdvisedScalingPercent(int32_t ppi) {
  int32_t best = kScalingDensities[1];
  for (int32_t i = 2; i < 10; ++i)
    if (std::abs(ppi - kScalingDensities[i]) < std::abs(ppi - best)) best = kScalingDensities[i];
  return int32_t(std::lround(best * 100.0 / 96.0));
}

std::string TruePPIText(int32_t ppi) {
  std::string text = "Define 1 inch / 2.54 cm or set display's PPI ";
  AppendCodePoint(text, kGenSmallTextMark);
  return text + "(" + std::to_string(ppi) + "PPI / advised scaling: " + std::to_string(AdvisedScalingPercent(ppi)) +
         "%)";
}

void TMIDIForm::BuildGeneralPage() {
  TVectorSheet* page = Pages[spGeneral];
  int32_t row = 0;
  auto label = [&](const char* caption) {
    auto* l = new TQuickLabel(this);
    l->SetCaption(caption);
    l->SetParent(page);
    l->SetBounds(kGenX, 10 + row * kGenRow, kGenLabelWidth, kGenRow - 3);
  };
  auto combo = [&](const char* name, const char* caption, const std::string& items, TNotifyEvent change) {
    label(caption);
    auto* c = new TQuickCombo(this);
    c->SetName(name);
    for (size_t pos = 0; pos != std::string::npos;) {
      const size_t bar = items.find('|', pos);
      c->Items().Add(items.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
      pos = bar == std::string::npos ? std::string::npos : bar + 1;
    }
    c->SetParent(page);
    c->SetBounds(kGenX + kGenLabelWidth, 10 + row * kGenRow, kGenBoxWidth, kGenRow - 3);
    c->OnChange = change;
    ++row;
    return c;
  };
  const TNotifyEvent scaling = MakeNotify<&TMIDIForm::ScalingBoxChange>(this);
  MainScalingBox = combo("MainScalingBox", "Main scaling", std::string("System|") + kGenScalings, scaling);
  PopupScalingBox = combo("PopupScalingBox", "Popups", std::string("Main|") + kGenScalings, scaling);
  ToolbarScalingBox = combo("ToolbarScalingBox", "Toolbars", std::string("Main|") + kGenScalings, scaling);
  CursorScalingBox = combo("CursorScalingBox", "Cursors", std::string("System|") + kGenScalings, scaling);
  RoundedScalingBox = combo("RoundedScalingBox", "Rounded", "Main|100%|200%|300%|400%", scaling);

  ThickPixelsBox = new TVectorCheckBox(this);
  ThickPixelsBox->SetName("ThickPixelsBox");
  ThickPixelsBox->SetCaption("Thick lines");
  ThickPixelsBox->SetParent(page);
  ThickPixelsBox->SetBounds(kGenX, 10 + row++ * kGenRow, kGenLabelWidth + kGenBoxWidth, kGenRow - 3);
  ThickPixelsBox->OnClick = MakeNotify<&TMIDIForm::ThickPixelsBoxClick>(this);

  TruePPISlider = new TVectorSlider(this);
  TruePPISlider->SetName("TruePPISlider");
  TruePPISlider->SetMin(0);
  TruePPISlider->SetMax(400);
  TruePPISlider->SetDefaultValue(96);
  TruePPISlider->SetValue(96, false);
  TruePPISlider->SetParent(page);
  TruePPISlider->SetBounds(kGenX, 10 + row++ * kGenRow, kGenLabelWidth + kGenBoxWidth, kGenRow - 3);
  TruePPISlider->OnChange = MakeNotify<&TMIDIForm::TruePPISliderChange>(this);
  TruePPILabel = new TQuickLabel(this);
  TruePPILabel->SetName("TruePPILabel");
  TruePPILabel->SetParent(page);
  TruePPILabel->SetOptions((TruePPILabel->Options() & ~(loAutoSize | loAutoWidth)) | loWordWrap);
  TruePPILabel->SetBounds(kGenX, 10 + row * kGenRow, kGenLabelWidth + kGenBoxWidth, 2 * kGenRow - 3);
  row += 2;

  FancyAnimBox = combo("FancyAnimBox", "Animations", "Don't distract me|Keep it sober|Make it pretty|Entertain me",
                       MakeNotify<&TMIDIForm::FancyAnimBoxChange>(this));
  label("Smoothing");
  SmoothFactorSlider = new TVectorSlider(this);
  SmoothFactorSlider->SetName("SmoothFactorSlider");
  SmoothFactorSlider->SetMin(0);
  SmoothFactorSlider->SetMax(512);
  SmoothFactorSlider->SetDefaultValue(256);
  SmoothFactorSlider->SetParent(page);
  SmoothFactorSlider->SetBounds(kGenX + kGenLabelWidth, 10 + row++ * kGenRow, kGenBoxWidth, kGenRow - 3);
  // Applied when the slider is let go: every step on the way would reset the animations.
  SmoothFactorSlider->OnRelease = MakeNotify<&TMIDIForm::FancyAnimBoxChange>(this);

  InputDeviceTypeBox = combo("InputDeviceTypeBox", "Optimize for", "Multi-button mouse|Pencil|Multi-touch monitor",
                             MakeNotify<&TMIDIForm::InputDeviceTypeBoxChange>(this));
  StylesBox = combo("StylesBox", "Theme", "", MakeNotify<&TMIDIForm::StylesBoxChange>(this));
  RegisterExtButton = new TVectorCheckBox(this);
  RegisterExtButton->SetName("RegisterExtButton");
  RegisterExtButton->SetCaption("Associate project files with application");
  RegisterExtButton->SetParent(page);
  RegisterExtButton->SetBounds(kGenX, 10 + row++ * kGenRow, kGenLabelWidth + kGenBoxWidth, kGenRow - 3);
  RegisterExtButton->OnClick = MakeNotify<&TMIDIForm::RegisterExtButtonClick>(this);
  ShowGeneralValues();
}

void TMIDIForm::ShowGeneralValues() {
  MainScalingBox->SetItemIndex(GenScalingRow(ReadSharedGeneral("Main PPI", 0)));
  PopupScalingBox->SetItemIndex(GenScalingRow(ReadSharedGeneral("Popups PPI", 0)));
  ToolbarScalingBox->SetItemIndex(GenScalingRow(ReadSharedGeneral("Toolbars PPI", 0)));
  CursorScalingBox->SetItemIndex(GenScalingRow(ReadSharedGeneral("Cursors PPI", 0)));
  RoundedScalingBox->SetItemIndex(std::clamp(ReadSharedGeneral("Rounded PPI", 0) / 96, 0, 4));
  ThickPixelsBox->SetValue(ReadSharedGeneral("PPI flags", 1) & 1, false);
  const int32_t truePPI = ReadSharedGeneral("True PPI", 96);
  TruePPISlider->SetValue(truePPI, false);
  TruePPILabel->SetCaption(TruePPIText(std::max(truePPI, 72)));
  FancyAnimBox->SetItemIndex(std::clamp(FancyAnimationsLevel, 0, 3));
  SmoothFactorSlider->SetValue(SmoothingFactor, false);
  InputDeviceTypeBox->SetItemIndex(std::clamp(InputDeviceType, 0, 2));
  FillStylesBox();
  ScalingBoxChange(nullptr);
}

void TMIDIForm::FillStylesBox() {
  // The skins the start found; made before that (or without one), the folder is read now.
  const std::vector<std::string> names = Skin.Names.empty() ? ListSkinNames() : Skin.Names;
  StylesBox->OnChange = TNotifyEvent();
  StylesBox->Items().Clear();
  int32_t chosen = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    StylesBox->Items().Add(names[i]);
    if (names[i] == Skin.Name) chosen = int32_t(i);
  }
  StylesBox->SetItemIndex(chosen);
  StylesBox->OnChange = MakeNotify<&TMIDIForm::StylesBoxChange>(this);
}

void TMIDIForm::StylesBoxChange(TObject*) {
  const int32_t row = StylesBox->GetItemIndex();
  if (row < 0 || row >= StylesBox->Items().Count()) return;
  const std::string name = StylesBox->Items()[row];
  if (!IsSkinName(name)) return;
  // The editors draw with the old skin's pictures: they go rather than mix two skins.
  CloseAllEventEditors();
  ThemeChanging = true;
  ApplySkin(name);
  ThemeChanging = false;
  // The About page's floating logo is the skin's picture: made again from the new skin.
  if (About) About->FreeLogo();
  SaveSkinSetting();
  RefreshChannelRack();
  ArrangeWindows(-1, 3);  // "&Realign"
  // The whole dialog again, in the new skin's colours.
  Invalidate();
  for (TVectorSheet* sheet : Pages)
    if (sheet) sheet->Invalidate();
  PlayStartSound();
}

void TMIDIForm::RegisterExtButtonClick(TObject*) {
  if (RegisterExtButton->Value()) RegisterProjectFileTypes(ParamStr(0));
  else UnregisterProjectFileTypes();
}

void TMIDIForm::ScalingBoxChange(TObject* sender) {
  // Lines a pixel thick are a choice only where a pixel is small enough: from "200%".
  ThickPixelsBox->SetEnabled(MainScalingBox->GetItemIndex() >= 5 || PopupScalingBox->GetItemIndex() >= 5 ||
                             ToolbarScalingBox->GetItemIndex() >= 5);
  if (!sender) return;
  // Taken at the next start: the densities of the open windows stay.
  const auto density = [](TQuickCombo* c) { return kScalingDensities[std::clamp(c->GetItemIndex(), 0, 9)]; };
  if (sender == MainScalingBox) WriteSharedGeneralValue("Main PPI", density(MainScalingBox));
  else if (sender == PopupScalingBox) WriteSharedGeneralValue("Popups PPI", density(PopupScalingBox));
  else if (sender == ToolbarScalingBox) WriteSharedGeneralValue("Toolbars PPI", density(ToolbarScalingBox));
  else if (sender == CursorScalingBox) WriteSharedGeneralValue("Cursors PPI", density(CursorScalingBox));
  else if (sender == RoundedScalingBox)
    WriteSharedGeneralValue("Rounded PPI", std::clamp(RoundedScalingBox->GetItemIndex(), 0, 4) * 96);
}

void TMIDIForm::ThickPixelsBoxClick(TObject*) {
  const int32_t flags = ReadSharedGeneral("PPI flags", 1);
  WriteSharedGeneralValue("PPI flags", ThickPixelsBox->Value() ? flags | 1 : flags & ~1);
}

void TMIDIForm::TruePPISliderChange(TObject*) {
  // No display is that coarse: below 72 is taken as 72.
  if (TruePPISlider->Value() < 72) TruePPISlider->SetValue(72, false);
  const int32_t ppi = TruePPISlider->Value();
  TruePPILabel->SetCaption(TruePPIText(ppi));
  WriteSharedGeneralValue("True PPI", ppi);
}

void TMIDIForm::FancyAnimBoxChange(TObject*) {
  SetAnimationLevel(FancyAnimBox->GetItemIndex());
  SetSmoothingFactor(SmoothFactorSlider->Value());
  WriteSharedGeneralValue("Fancy animations", FancyAnimationsLevel);
  WriteSharedGeneralValue("Smoothing factor", SmoothingFactor);
}

void TMIDIForm::InputDeviceTypeBoxChange(TObject*) {
  const int32_t type = std::clamp(InputDeviceTypeBox->GetItemIndex(), 0, 2);
  SetInputDeviceType(type, 0);
  WriteSharedGeneralValue("Input device type", type);
  // A finger needs a wider bar to take than a mouse: even, so its grip has a middle.
  if (MainForm && MainForm->WorkSplitter && MainDispMetrics)
    MainForm->WorkSplitter->SetWidth(MainDispMetrics->ScaleInt(type == 2 ? 10.0f : 8.0f) & ~1);
  // The playlist takes fingers in performance mode on the multi-touch monitor only.
  UpdateLiveTouch();
}

}  // namespace kw
