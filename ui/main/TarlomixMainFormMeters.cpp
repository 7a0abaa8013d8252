// The control tool bar's MIDI lights: made left of the info box, the input light set from
// the MIDI input's state when the input asks for a repaint, the sync light from the output's
// sync beat at every refresh tick. The CPU panel's gauges, history chart and voice count,
// shown once every meter period, and its menu.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/controls/QuickGauge.h"
#include "gui/controls/QuickPaintBox.h"

#include "engine/MIDIThread.h"
#include "engine/MixerThreading.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/QuickLabel.h"
#include "midi/MIDIInDevice.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "ui/main/MIDILights.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {

// Sizes come from the bar: at height 30 and width 400, h is 10 and right is 96, so the sync light
// is 20 by 5 at x 76 and the input light 10 by 10 at x 62, each centred vertically.
void TTarlomixMainForm::MakeMIDILights() {
  // Between the main menu bar and the caption label; LayoutControlToolBar places them again
  // once the menu bar's width is known.
  const int32_t barHeight = ControlToolBar->Height();
  const int32_t h = std::max(barHeight / 3, 8);
  const int32_t syncWidth = 2 * h, gap = 4;
  const int32_t right = ControlToolBar->Width() / 4 - gap;
  MIDISyncLED = new TMIDISyncLED(this);
  MIDISyncLED->SetName("MIDISyncLED");
  MIDISyncLED->SetHint("MIDI / audio output sync beat");
  MIDISyncLED->SetBounds(right - syncWidth, (barHeight - h / 2) / 2, syncWidth, h / 2);
  MIDISyncLED->SetParent(ControlToolBar);
  MIDIInputLED = new TMIDIInputLED(this);
  MIDIInputLED->SetName("MIDIInputLED");
  MIDIInputLED->SetHint("Green = unhandled|MIDI input activity");
  MIDIInputLED->SetBounds(right - syncWidth - gap - h, (barHeight - h) / 2, h, h);
  MIDIInputLED->SetParent(ControlToolBar);
}

// A relaxed load is enough because only this one value is read; nothing else here depends on what
// its writer stored before it.
void TTarlomixMainForm::ShowMIDISyncBeat() {
  if (MIDISyncLED) MIDISyncLED->SetState(SyncBeatPhase.load(std::memory_order_relaxed));
}

// Does nothing while the main form or its input light has not been made.
void TWindowHooks::RepaintMIDIInLED() {
  if (MainForm && MainForm->MIDIInputLED) MainForm->MIDIInputLED->SetState(MIDIInLED.Tag);
}

void TTarlomixMainForm::MakeCPUMeterMenu() {
  CPUMeterMenu = new TQuickPopupMenu(this);
  CPUMeterMenu->SetName("CPUMeterMenu");
  CPUMeterMenu->OnPopup = MakeNotify<&TTarlomixMainForm::CPUMeterMenuPopup>(this);
  TMenuItem* items = CPUMeterMenu->Items();
  AddQuickMenuItem(items, -1, "-Refresh", TNotifyEvent());
  struct TSpeed {
    const char* Caption;
    int32_t Tag;
  };
  // The tag is the value the click handler stores and the popup compares with the setting. It must
  // stay above zero, since CPUMeterSpeedMenuClick ignores other tags.
  for (const TSpeed s : {TSpeed{"Slow", 20}, TSpeed{"Medium", 10}, TSpeed{"Fast", 2}}) {
    TQuickMenuItem* item =
        AddQuickMenuItem(items, -1, s.Caption, MakeNotify<&TTarlomixMainForm::CPUMeterSpeedMenuClick>(this));
    item->Tag = s.Tag;
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
  }
  AddQuickMenuItem(items, -1, "-Memory usage", TNotifyEvent());
  for (const TSpeed m : {TSpeed{"Show available", 1}, TSpeed{"Show used", 0}}) {
    TQuickMenuItem* item =
        AddQuickMenuItem(items, -1, m.Caption, MakeNotify<&TTarlomixMainForm::MemoryModeMenuClick>(this));
    item->Tag = m.Tag;
    item->SetRadioItem(true);
    // A group of its own, apart from the speeds' group 1, so that one speed and one memory mode
    // can be checked together.
    item->SetGroupIndex(2);
  }
  // Both captions are only prefixes here; CPUMeterMenuPopup fills in the figures each time the
  // menu opens, which is why the items are kept in fields.
  CPUThreadsMenu = AddQuickMenuItem(items, -1, "-Threads: ", TNotifyEvent());
  CPUFontsMenu = AddQuickMenuItem(items, -1, "-Fonts: ", TNotifyEvent());
  CPUToolBar->SetPopupMenu(CPUMeterMenu);
  CPUToolBar->OnVisibleChanged = MakeNotify<&TTarlomixMainForm::CPUToolBarVisibleChanged>(this);
}

void TTarlomixMainForm::CPUMeterMenuPopup(TObject*) {
  TMenuItem* items = CPUMeterMenu->Items();
  for (int32_t i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    // Items are told apart by their handler, not their position, so the list can be reordered
    // freely. The headings have an empty handler and match neither case.
    if (item->OnClick == MakeNotify<&TTarlomixMainForm::CPUMeterSpeedMenuClick>(this))
      item->SetChecked(item->Tag == MainSwitches.CPUMeterSpeed);
    else if (item->OnClick == MakeNotify<&TTarlomixMainForm::MemoryModeMenuClick>(this))
      item->SetChecked((item->Tag != 0) == MainSwitches.ShowAvailMem);
  }
  // The bank's size is set when the engine starts and stops; the GUI thread does both.
  const int32_t workers = WorkerRendererCount();
  CPUThreadsMenu->SetCaption("-Threads: " + std::to_string(workers));
  CPUThreadsMenu->SetVisible(workers > 0);
  uint32_t fonts[4];
  GetFontCacheStats(fonts);
  CPUFontsMenu->SetCaption("-Fonts: " + std::to_string(fonts[0]) + " / " + std::to_string(fonts[1]) + " (released) / " +
                           std::to_string(fonts[2] / 1024) + "Kb");
}

void TTarlomixMainForm::CPUMeterSpeedMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag <= 0) return;
  MainSwitches.CPUMeterSpeed = item->Tag;
  // The next tick measures, then the new period runs.
  Tick.MeterCountdown = 0;
}

void TTarlomixMainForm::MemoryModeMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) MainSwitches.ShowAvailMem = item->Tag != 0;
}

namespace {

constexpr uint32_t kGaugeBase = 0xECE8E0, kGaugeAlarm = 0x6080FF;
// The history's segments (pixel colour).
constexpr uint32_t kChartColour = 0xFFD0D8DC;

}  // namespace

// The blend weight is 0 up to a load of 0.8, then rises to 256 at 1.0: a load of 0.9 gives 1152 -
// 1024 = 128. Lower loads would give a negative weight, which is cut to 0.
uint32_t CPULoadColour(double load) {
  return ColorBlend(kGaugeAlarm, kGaugeBase, std::max(0, int32_t(std::lround(load * 1280 - 1024))));
}

// The weight leaves 0 at two thirds of the memory and reaches 256 when all is used: 12000 of 16000
// MB gives 576 - 512 = 64. The product is taken in double so it cannot overflow 32 bits, and an
// unknown total returns the base colour before the division.
uint32_t MemoryUseColour(int32_t usedMB, int32_t totalMB) {
  if (totalMB <= 0) return kGaugeBase;
  return ColorBlend(kGaugeAlarm, kGaugeBase, std::max(0, int32_t(std::lround(double(usedMB) * 768 / totalMB - 512))));
}

// HandleSize is negative while the bars are locked, so it is raised to 0 before the left edge is
// taken from it. At the smallest room of 40 the gauges and the chart get 16 each, leaving 4 for
// the label, which is then widened to 8.
void TTarlomixMainForm::MakeCPUPanel() {
  // After the grip: the two gauges stacked, the history chart, the voice count.
  const int32_t left = std::max(CPUToolBar->HandleSize, 0) + 2, h = CPUToolBar->Height() - 4;
  const int32_t room = std::max(CPUToolBar->Width() - left - 2, 40);
  const int32_t gaugeWidth = room * 2 / 5, chartWidth = room * 2 / 5, labelWidth = room - gaugeWidth - chartWidth - 4;
  auto gauge = [&](const char* name, const char* hint, int32_t top) {
    auto* g = new TQuickGauge(this);
    g->SetName(name);
    g->SetHint(hint);
    g->SetStyle(TQuickGaugeStyle::QGS_FlatMeter);
    g->SetColor(TColor(kGaugeBase));
    g->SetBounds(left, top, gaugeWidth, h / 2 - 1);
    g->SetParent(CPUToolBar);
    return g;
  };
  CPUGauge = gauge("CPUGauge", "CPU load", 2);
  // A full scale of 1000 lets the bar move in tenths of a percent; ShowMeters scales by Max(), so
  // the two stay in step.
  CPUGauge->SetMax(1000);
  CPUGauge->SetValueAndText(0, "0");
  MemGauge = gauge("MemGauge", "Memory", 2 + h / 2 + 1);
  CPUChartBox = new TQuickPaintBox(this);
  CPUChartBox->SetName("CPUChartBox");
  CPUChartBox->SetHint("CPU load history");
  CPUChartBox->SetBounds(left + gaugeWidth + 2, 2, chartWidth, h);
  CPUChartBox->OnPaint = MakeNotify<&TTarlomixMainForm::CPUChartBoxPaint>(this);
  CPUChartBox->SetParent(CPUToolBar);
  PolyDigiLabel = new TQuickLabel(this);
  PolyDigiLabel->SetName("PolyDigiLabel");
  PolyDigiLabel->SetHint("Voices playing");
  PolyDigiLabel->SetOptions(loVCenter | loTransparent);
  PolyDigiLabel->QuickFont().SetName("P_NormalBold");
  PolyDigiLabel->QuickFont().SetColor(TColor(kGaugeBase));
  PolyDigiLabel->SetBounds(CPUChartBox->Left() + chartWidth + 2, 2, std::max(labelWidth, 8), h);
  PolyDigiLabel->SetCaption("0");
  PolyDigiLabel->SetParent(CPUToolBar);
  // The ring is at least two values longer than the chart is wide at this point, so each column
  // reads a different entry. The zeros it starts with draw nothing.
  CPUHistory.assign(size_t(std::max(CPUChartBox->Width() + 2, 16)), 0.0f);
  CPUHistoryIndex = 0;
}

void TTarlomixMainForm::CPUChartBoxPaint(TObject*) {
  TDIB* dib = CPUChartBox->Canvas().DIB;
  if (!dib || CPUHistory.empty()) return;
  const int32_t w = CPUChartBox->Width(), h = CPUChartBox->Height();
  const int32_t n = int32_t(CPUHistory.size());
  // Oldest at the left: the newest w values end just before the write index.
  for (int32_t x = 0; x < w; ++x) {
    // The remainder of a negative number is negative in C++, hence the second n. With w 50, n 52
    // and the index at 3, column 0 gives -47 and so entry 5, while column 49 gives entry 2, the
    // newest.
    const int32_t i = ((CPUHistoryIndex - w + x) % n + n) % n;
    const int32_t top = h - int32_t(std::lround(std::clamp(CPUHistory[size_t(i)], 0.0f, 1.0f) * float(h)));
    // A value that rounds to no height has top equal to h and is skipped.
    if (top < h) dib->FillRect({x, top, x + 1, h}, kChartColour, 256);
  }
}

// The CPU gauge stands for the whole panel in the first test, as MakeCPUPanel creates all the
// controls together. The bar and the history stop at full load but the text does not: a load of
// 1.2 fills the bar and reads 120.
void TTarlomixMainForm::ShowMeters() {
  if (!CPUGauge) return;
  const double load = Tick.Load;
  CPUGauge->SetValueAndText(int32_t(std::lround(CPUGauge->Max() * std::min(load, 1.0))),
                            std::to_string(std::lround(load * 100)));
  CPUGauge->SetColor(TColor(CPULoadColour(load)));
  if (!CPUHistory.empty()) {
    CPUHistory[size_t(CPUHistoryIndex)] = float(std::min(load, 1.0));
    // After the step the index points at the oldest value, which the next call overwrites;
    // CPUChartBoxPaint relies on this.
    CPUHistoryIndex = (CPUHistoryIndex + 1) % int32_t(CPUHistory.size());
    CPUChartBox->Invalidate();
  }
  PolyDigiLabel->SetCaption(std::to_string(Tick.PlayingVoices));
  // Without a known total the memory gauge keeps what it last showed. The maximum is set before
  // the value so that the value is measured against the current total.
  if (Tick.MemTotalMB > 0) {
    MemGauge->SetMax(Tick.MemTotalMB);
    MemGauge->SetValueAndText(Tick.MemUsedMB, Tick.MemText);
    MemGauge->SetColor(TColor(MemoryUseColour(Tick.MemUsedMB, Tick.MemTotalMB)));
  }
}

// Showing the bar sets the countdown to 0, as a change of speed does, so fresh figures come at the
// next tick instead of after a whole period.
void TTarlomixMainForm::CPUToolBarVisibleChanged(TObject*) {
  // Nothing is measured while the panel is hidden.
  Tick.MeterCountdown = CPUToolBar->Visible() ? 0 : -1;
}

}  // namespace kw
